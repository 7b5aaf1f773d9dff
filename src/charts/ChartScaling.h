#pragma once

#include "ChartGeometry.h"
#include "ZoomPanState.h"

#include <vector>

// The value-axis rules of the charts: how many samples and rows, the value of one row and
// where the middle of the data is placed. Pure functions over a geometry.
class ChartScaling
{
public:
    // Stored-record chart: max already carries the caller's 1.3 head-room; n readings.
    // Sets the zoom bounds, samples and rows, graduation, yOffset (and its default), and
    // adds 50 to xOffset when n is below 6.
    static void scaleStored(ChartGeometry &g, ZoomPanState &z, long long n, float max, float min);

    // Compare chart: max and min over every recording (no head-room), longest recording
    // maxChildNumber. With no readings at all the grid keeps 20 x 10.
    static void scaleCompare(ChartGeometry &g, ZoomPanState &z, long long maxChildNumber, float max, float min);

    // Live graph: the scaling run of one new reading. history = values already on the
    // graph (oldest first); over-range values never take part.
    static void scaleLive(ChartGeometry &g, const std::vector<float> &history, float newValue);

    // Smallest and largest value, over-range values skipped. False when none is left.
    static bool minMaxIgnoreOL(const std::vector<float> &values, float &min, float &max);

    static constexpr float kLiveInitialGraduation = 0.00001f;
};
