/*
 * Puts the compared recordings on one scale and finds the chart range over them, next to a few
 * small helpers for the legend and the palette. The list-carrying prepare() turns each list into
 * columns and hands over to the other one. That one works in two passes: the first compares the
 * first readings' units, the second rewrites values where units differ and feeds every value to
 * Extremes. The second pass depends on the whole first pass, because one "°F" recording changes
 * how all the others are treated.
 */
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

// The exact float comparison works because 100000 has an exact float form and the test runs before
// any scaling.
bool isOverRange(float v)
{
    return v == Extremes::OverRange || v == -Extremes::OverRange;
}
} // namespace

float CompareData::unitChange(const std::optional<QString> &unit)
{
    if (!unit || unit->isEmpty())
        return 1.0f;
    // The match is case-sensitive and looks at the first character alone: 5 with unit "mV" becomes
    // 0.005, 5 with "MV" becomes 5000000, and "V" keeps its value.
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
    std::vector<ReadingColumns> readings(loaded.size());
    for (size_t i = 0; i < loaded.size(); ++i) {
        if (!loaded[i].historyDetailArray)
            continue;
        readings[i] = ReadingColumns::of(*loaded[i].historyDetailArray);
        // The list is dropped once its columns exist, so the readings aren't held twice and the
        // headers go on without them.
        loaded[i].historyDetailArray.reset();
    }
    return prepare(std::move(loaded), std::move(readings));
}

CompareData CompareData::prepare(std::vector<ZOVAHistoryModel> headers, std::vector<ReadingColumns> readings)
{
    CompareData d;
    // Gives every header an entry; a recording without columns gets an empty one, which both
    // passes skip over.
    readings.resize(headers.size());
    d.recordings = std::make_shared<std::vector<ZOVAHistoryModel>>(std::move(headers));
    bool anyFahrenheit = false;
    std::optional<QString> last;
    bool haveLast = false;
    // The loop runs on after a mismatch, since a later recording may still be in "°F". The
    // remembered unit stops moving then, so lastValueUnit holds the unit from before the mismatch.
    for (size_t i = 0; i < readings.size(); ++i) {
        if (readings[i].empty())
            continue;
        const std::optional<QString> unit = readings[i].unit(0);
        if (unit == kFahrenheit)
            anyFahrenheit = true;
        if (d.sameUnit) {
            if (i > 0 && (!haveLast || unit != last))
                d.sameUnit = false;
            last = unit;
            haveLast = true;
        }
    }
    d.lastValueUnit = last;
    qCDebug(lcCompare) << "same unit" << int(d.sameUnit);

    Extremes range;
    for (ReadingColumns &r : readings) {
        // A unit is looked at once per recording, not once per reading.
        struct Scale
        {
            float factor = 1.0f;
            bool fahrenheit = false;
        };
        QHash<uint32_t, Scale> scales;
        Scale scale;
        uint32_t lastKey = 0;
        for (size_t k = 0; k < r.size(); ++k) {
            float v = r.value(k);
            if (!d.sameUnit && !isOverRange(v)) {
                const uint32_t key = r.unitKey(k);
                // Neighbouring readings mostly share a key, so the hash is asked only when the key
                // changes. The isEmpty() test covers the first lookup, where a real key could
                // equal the initial 0.
                if (scales.isEmpty() || key != lastKey) {
                    lastKey = key;
                    auto it = scales.find(key);
                    if (it == scales.end()) {
                        const std::optional<QString> unit = r.unit(k);
                        it = scales.insert(key, Scale{unitChange(unit), unit == kFahrenheit});
                    }
                    scale = *it;
                }
                // With "°F" present the prefix factors are left out altogether: 212 °F becomes 5 *
                // 180 / 9 = 100, and other units pass unchanged.
                if (anyFahrenheit) {
                    if (scale.fahrenheit)
                        v = 5.0f * (v - 32.0f) / 9.0f;
                } else {
                    v *= scale.factor;
                }
                r.setValue(k, v);
            }
            // Takes the value after conversion, so the range matches what is stored back in the
            // columns.
            range.add(v);
        }
    }
    d.readings = std::make_shared<const std::vector<ReadingColumns>>(std::move(readings));
    d.hasChart = !range.empty;
    d.max = range.empty ? 0 : range.maxNotOL;
    d.min = range.empty ? 0 : range.minNotOL;
    return d;
}

QString CompareData::paletteColor(int index)
{
    return QString::fromLatin1(kPalette[qBound(0, index, PaletteSize - 1)]);
}

// Image names count from 1: index 0 gives "History_Contrast_Color1", and 9 or anything above gives
// "History_Contrast_Color10".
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

// A stored "2024-01-15 10:30:00" would show as "24-01-15 10:30".
QString CompareData::legendDate(const std::optional<QString> &recordDate)
{
    return recordDate ? recordDate->mid(2, 14) : QString();
}

// The first row takes 50 and each further one 26, so three rows give 26 * 2 + 50 = 102.
int CompareData::legendContentHeight(int rows)
{
    return rows <= 0 ? 50 : 26 * (rows - 1) + 50;
}
