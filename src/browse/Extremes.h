#pragma once

#include "ZOVAHistoryDetailModel.h"

#include <QString>

#include <optional>
#include <vector>

// Lowest and highest reading and the chart's range, found in one pass. The chart range
// skips the over-range values: the largest value that is not 100000 (100000 when every
// value is), the smallest that is not -100000.
struct Extremes
{
    static constexpr float OverRange = 100000.0f;

    bool empty = true;
    float lowest = 0;
    float highest = 0;
    float maxNotOL = 0;
    float minNotOL = 0;

    void add(float v);
    static Extremes of(const std::vector<ZOVAHistoryDetailModel> &readings);
    static Extremes ofValues(const std::vector<float> &values);

    // "-OL", "OL" or "%.4f <unit>" (C locale).
    static QString label(float value, const std::optional<QString> &unit);

private:
    bool m_anyNotMax = false;
    bool m_anyNotMin = false;
};
