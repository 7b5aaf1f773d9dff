/*
 * Keeps running extremes, one value at a time, so callers can feed readings in any order without
 * storing them. The two bulk helpers just loop over add().
 */
#include "Extremes.h"

#include <algorithm>

void Extremes::add(float v)
{
    if (empty) {
        lowest = highest = v;
        maxNotOL = OverRange;
        minNotOL = -OverRange;
        empty = false;
    } else {
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    // The first value that counts replaces the preset instead of being compared with it: after
    // 100000 and then 5, std::max would stay at 100000, while the flag makes it 5. Each side has
    // its own flag, as 100000 still counts for the minimum and -100000 for the maximum.
    if (v != OverRange) {
        maxNotOL = m_anyNotMax ? std::max(maxNotOL, v) : v;
        m_anyNotMax = true;
    }
    if (v != -OverRange) {
        minNotOL = m_anyNotMin ? std::min(minNotOL, v) : v;
        m_anyNotMin = true;
    }
}

Extremes Extremes::of(const std::vector<ZOVAHistoryDetailModel> &readings)
{
    Extremes e;
    for (const ZOVAHistoryDetailModel &r : readings)
        e.add(r.value);
    return e;
}

Extremes Extremes::ofValues(const std::vector<float> &values)
{
    Extremes e;
    for (float v : values)
        e.add(v);
    return e;
}

QString Extremes::label(float value, const std::optional<QString> &unit)
{
    if (value == -OverRange)
        return QStringLiteral("-OL");
    if (value == OverRange)
        return QStringLiteral("OL");
    return QString::asprintf("%.4f ", double(value)) + unit.value_or(QStringLiteral("(null)"));
}
