/*
 * Holds values and join flags as two columns of equal length, with the last unit kept so that
 * append can decide whether to join the next reading. Calls that alter the columns end in
 * changed(), which takes a fresh generation number, while the pyramid is updated when asked for.
 */
#include "ChartSeries.h"

#include <atomic>

void ChartSeries::changed()
{
    // One counter shared by all series, atomic so that two threads cannot draw the same number.
    // Counting starts at 1, so 0 marks a series not yet changed.
    static std::atomic<quint64> last{0};
    m_generation = ++last;
}

void ChartSeries::clear()
{
    values.clear();
    joinPrev.clear();
    m_lastUnit.reset();
    m_pyramid.clear();
    changed();
}

void ChartSeries::reserve(size_t n)
{
    values.reserve(n);
    joinPrev.reserve(n);
}

void ChartSeries::append(float value, const std::optional<QString> &unit)
{
    const bool join = !values.empty() && m_lastUnit.has_value() && unit.has_value() && *m_lastUnit == *unit;
    values.push_back(value);
    joinPrev.push_back(join ? 1 : 0);
    m_lastUnit = unit;
    changed();
}

void ChartSeries::assign(const ReadingColumns &readings)
{
    clear();
    values = readings.values();
    joinPrev.resize(values.size());
    uint32_t last = 0;
    for (size_t j = 0; j < values.size(); ++j) {
        const uint32_t key = readings.unitKey(j);
        joinPrev[j] = j > 0 && key != 0 && key == last ? 1 : 0;
        last = key;
    }
    if (!readings.empty())
        m_lastUnit = readings.unit(readings.size() - 1);
    changed();
}

void ChartSeries::assignValues(const std::vector<float> &v, bool joinAll)
{
    clear();
    values = v;
    joinPrev.assign(v.size(), joinAll ? 1 : 0);
    if (!joinPrev.empty())
        joinPrev[0] = 0;
    if (joinAll)
        m_lastUnit = QString();
    changed();
}

const MinMaxPyramid &ChartSeries::pyramid() const
{
    m_pyramid.update(values);
    return m_pyramid;
}

