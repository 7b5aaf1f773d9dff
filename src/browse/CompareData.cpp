#include "CompareData.h"

#include "Extremes.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCompare, "zova.browse.compare", QtInfoMsg)

namespace {
const QString kFahrenheit = QStringLiteral("\u00B0F");

const char *const kPalette[CompareData::PaletteSize] = {
    "38 190 255", "39 254 133", "254 207 37", "254 130 38", "253 69 40",
    "31 248 250", "31 167 251", "30 115 252", "126 0 254",  "175 0 254",
};

bool isOverRange(float v)
{
    return v == Extremes::OverRange || v == -Extremes::OverRange;
}
} // namespace

float CompareData::unitChange(const std::optional<QString> &unit)
{
    if (!unit || unit->isEmpty())
        return 1.0f;
    switch (unit->at(0).unicode()) {
    case u'n':
        return 0.000000001f;
    case u'u':
        return 0.000001f;
    case u'm':
        return 0.001f;
    case u'K':
        return 1000.0f;
    case u'M':
        return 1000000.0f;
    default:
        return 1.0f;
    }
}

CompareData CompareData::prepare(std::vector<ZOVAHistoryModel> loaded)
{
    CompareData d;
    d.recordings = std::make_shared<std::vector<ZOVAHistoryModel>>(std::move(loaded));
    bool anyFahrenheit = false;
    std::optional<QString> last;
    bool haveLast = false;
    int i = 0;
    for (const ZOVAHistoryModel &m : *d.recordings) {
        const bool hasReadings = m.historyDetailArray && !m.historyDetailArray->empty();
        if (hasReadings) {
            const std::optional<QString> &unit = m.historyDetailArray->front().valueUnit;
            if (unit == kFahrenheit)
                anyFahrenheit = true;
            if (d.sameUnit) {
                if (i > 0 && (!haveLast || unit != last))
                    d.sameUnit = false;
                last = unit;
                haveLast = true;
            }
        }
        ++i;
    }
    d.lastValueUnit = last;
    qCDebug(lcCompare) << "same unit" << int(d.sameUnit);

    Extremes range;
    for (ZOVAHistoryModel &m : *d.recordings) {
        if (!m.historyDetailArray)
            continue;
        for (ZOVAHistoryDetailModel &r : *m.historyDetailArray) {
            if (!d.sameUnit && !isOverRange(r.value)) {
                if (anyFahrenheit) {
                    if (r.valueUnit == kFahrenheit)
                        r.value = 5.0f * (r.value - 32.0f) / 9.0f;
                } else {
                    r.value *= unitChange(r.valueUnit);
                }
            }
            range.add(r.value);
        }
    }
    d.hasChart = !range.empty;
    d.max = range.empty ? 0 : range.maxNotOL;
    d.min = range.empty ? 0 : range.minNotOL;
    return d;
}

QString CompareData::paletteColor(int index)
{
    return QString::fromLatin1(kPalette[qBound(0, index, PaletteSize - 1)]);
}

QString CompareData::paletteImage(int index)
{
    return QStringLiteral("History_Contrast_Color%1").arg(qBound(0, index, PaletteSize - 1) + 1);
}

QStringList CompareData::initialColors()
{
    QStringList colors;
    for (int i = 0; i < 5; ++i)
        colors << paletteColor(i);
    return colors;
}

QString CompareData::legendDate(const std::optional<QString> &recordDate)
{
    return recordDate ? recordDate->mid(2, 14) : QString();
}

int CompareData::legendContentHeight(int rows)
{
    return rows <= 0 ? 50 : 26 * (rows - 1) + 50;
}
