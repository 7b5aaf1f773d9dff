#pragma once

#include "ChartGeometry.h"
#include "ChartSeries.h"

#include <QPointF>

#include <cstdint>
#include <vector>

// What a curve whose readings lie less than a device pixel apart is drawn from: each
// pixel column of the curve reduced to its first, highest, lowest and last reading (per
// run of joined readings), and the device-pixel cells that some reading's centre falls in.
// Found through the series' extremes by block, so the work follows the plot's size, not
// the reading count.
class CurveEnvelope
{
public:
    std::vector<std::vector<QPointF>> polylines;

    // Dot cells over the plot widened by what a dot can reach into it; empty without dots.
    long long cellX0 = 0;
    long long cellY0 = 0;
    long long cellsW = 0;
    long long cellsH = 0;
    bool cell(long long cx, long long cy) const { return m_cells[size_t(cx * cellsH + cy)] != 0; }
    bool hasCells() const { return !m_cells.empty(); }

    // dotReach: dot radius plus line width; dpr: device pixels per point.
    static CurveEnvelope build(const ChartGeometry &g, const ChartSeries &s, IndexRange range, bool dots,
                               double dotReach, double dpr);

    // y at which a value is drawn: far-off points (an over-range reading on a live scale
    // lies ~1e11 pt away) are pulled in so the rasteriser never sees huge coordinates, the
    // visible part of a line unchanged to well below a pixel; NaN lies below the plot.
    static double drawnY(const ChartGeometry &g, float v);

private:
    std::vector<uint8_t> m_cells;  // column by column
};
