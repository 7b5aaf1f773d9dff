#pragma once

#include "ReadingColumns.h"
#include "ZOVAHistoryModel.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// The compare screen's preparation: the recordings put on one scale, the chart range and
// the palette. Runs on a worker over freshly loaded recordings.
class CompareData
{
public:
    static constexpr int PaletteSize = 10;

    // The recordings' headers, without reading lists.
    std::shared_ptr<std::vector<ZOVAHistoryModel>> recordings;
    // Each recording's readings in the same order, values on the common scale (texts and
    // units as stored).
    std::shared_ptr<const std::vector<ReadingColumns>> readings;
    bool sameUnit = true;
    std::optional<QString> lastValueUnit;
    float max = 0;
    float min = 0;
    // At least one recording has a reading (else the legend shows and no chart).
    bool hasChart = false;

    // Same-unit test on each recording's first reading, conversion when the units differ
    // (every "°F" reading to °C when any compared unit is "°F", else the prefix factors;
    // ±100000 never scaled), then max and min over every reading skipping ±100000.
    // readings[i] belongs to headers[i]; a recording that could not be read has none.
    static CompareData prepare(std::vector<ZOVAHistoryModel> headers, std::vector<ReadingColumns> readings);
    // Recordings that carry their readings as lists.
    static CompareData prepare(std::vector<ZOVAHistoryModel> loaded);

    // Factor of a unit's first character: n, u, m, K, M; 1 for anything else.
    static float unitChange(const std::optional<QString> &unit);
    // "r g b" colour text and button image of a palette index.
    static QString paletteColor(int index);
    static QString paletteImage(int index);
    // The five starting colours (recording i takes palette i).
    static QStringList initialColors();
    // The legend's date: 14 characters from index 2 of the stored date (fewer if short).
    static QString legendDate(const std::optional<QString> &recordDate);
    // Height of the legend's content for `rows` rows.
    static int legendContentHeight(int rows);
};
