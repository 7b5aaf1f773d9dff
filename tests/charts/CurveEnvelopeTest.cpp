// The envelope found through block extremes against a plain walk over every reading (each
// pixel column's first, highest, lowest and last reading per joined run; each reading's dot
// cell): the same lines and the same dot cells on small charts where every reading can be
// checked.
#include "ChartScaling.h"
#include "CurveEnvelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>

namespace {

struct Walked
{
    std::vector<std::vector<QPointF>> polylines;
    std::set<std::pair<long long, long long>> cells;  // (cx, cy) from the envelope's origin
};

// The slow but plain reference for the envelope. The cell origin and grid size are handed in from
// the envelope under test, so both sets of cells count from the same corner.
Walked walk(const ChartGeometry &g, const ChartSeries &s, IndexRange range, double reach, double dpr,
            long long cellX0, long long cellY0, long long cellsW, long long cellsH)
{
    Walked w;
    // One line exists from the start, so even an empty range yields a single empty polyline.
    w.polylines.emplace_back();
    const QRectF area = g.plotRect().adjusted(-reach, -reach, reach, reach);
    long long col = 0;
    bool used = false;
    // The slots hold the first, highest, lowest and last reading of the column. Screen y grows
    // downwards, so the highest reading is the one with the smallest y.
    std::array<long long, 4> idx{};
    std::array<double, 4> ys{};
    auto flush = [&] {
        if (!used)
            return;
        // Points are put out in reading order, each once even if it fills several slots: slots 10,
        // 12, 10, 14 become 10, 12, 14.
        std::array<long long, 4> order = idx;
        std::sort(order.begin(), order.end());
        for (size_t k = 0; k < 4; ++k) {
            if (k > 0 && order[k] == order[k - 1])
                continue;
            const long long j = order[k];
            // The sort loses the slot, so it is looked up again; slots with the same index hold
            // the same y, and the first match will do.
            const size_t at = size_t(std::find(idx.begin(), idx.end(), j) - idx.begin());
            w.polylines.back().emplace_back(g.sampleX(j), ys[at]);
        }
        used = false;
    };
    for (long long j = range.first; j <= range.last; ++j) {
        const double x = g.sampleX(j);
        const double y = CurveEnvelope::drawnY(g, s.values[size_t(j)]);
        // The pending column is flushed before the new line starts, or its points would land in
        // the wrong run. A column cut by a break thus gives points to both lines.
        if (j > range.first && !s.joinPrev[size_t(j)]) {
            flush();
            w.polylines.emplace_back();
        }
        // Columns are device pixels, not points: x 10.6 at a ratio of 2 falls in column 21.
        const long long c = (long long)std::floor(x * dpr);
        if (used && c != col)
            flush();
        if (!used) {
            used = true;
            col = c;
            idx.fill(j);
            ys.fill(y);
        } else {
            // Strict comparisons keep the earliest of equal readings, so a flat column comes down
            // to its first and last.
            if (y < ys[1]) { idx[1] = j; ys[1] = y; }
            if (y > ys[2]) { idx[2] = j; ys[2] = y; }
            idx[3] = j;
            ys[3] = y;
        }
        // Every reading inside the widened plot marks its cell, not just the four kept for the
        // line; the set merges repeats.
        if (area.contains(x, y)) {
            const long long cx = c - cellX0, cy = (long long)std::floor(y * dpr) - cellY0;
            if (cx >= 0 && cy >= 0 && cx < cellsW && cy < cellsH)
                w.cells.insert({cx, cy});
        }
    }
    // No later reading closes the last column, so it is flushed here.
    flush();
    return w;
}

struct Fixture
{
    const char *name;
    int count;
    // Units alternate in blocks: with 37, readings 0 to 36 are V and 37 to 73 are mV.
    int unitEvery;      // a unit change every so many readings (0: never)
    int nanEvery;       // NaN every so many readings (0: never)
    int overEvery;      // +100000 every so many readings (0: never)
    double xOffset;     // panned
    float scale;
    double dpr;
    bool flat;
};
// The readings depend on the count as seed, so the first two cases draw the same walk at two
// device ratios.
const Fixture kFixtures[] = {
    {"walk", 3000, 0, 0, 0, 0, 1, 2, false},
    {"walk at 1x", 3000, 0, 0, 0, 0, 1, 1, false},
    {"unit changes", 2500, 37, 0, 0, 0, 1, 2, false},
    {"every reading its own unit", 1200, 1, 0, 0, 0, 1, 2, false},
    {"NaN and over range", 2800, 0, 53, 41, 0, 1, 2, false},
    {"panned and zoomed", 6000, 0, 0, 0, -300, 3, 2, false},
    {"flat", 2000, 0, 0, 0, 0, 1, 2, true},
};

ChartSeries series(const Fixture &f)
{
    ChartSeries s;
    uint32_t seed = uint32_t(f.count);
    float x = 0;
    for (int i = 0; i < f.count; ++i) {
        // Unsigned arithmetic wraps by definition, so each run makes the same readings.
        seed = seed * 1664525u + 1013904223u;
        // The top byte gives a step from -2 to just under 2.
        x += float(int(seed >> 24) - 128) / 64.0f;
        float v = f.flat ? 1.5f : x;
        if (f.nanEvery && i % f.nanEvery == 5)
            v = std::numeric_limits<float>::quiet_NaN();
        // Set after the NaN, so it wins where both fall on one reading, as at 1807 with 53 and 41.
        if (f.overEvery && i % f.overEvery == 3)
            v = ChartSeries::kOverRange;
        const bool other = f.unitEvery && (i / f.unitEvery) % 2 == 1;
        s.append(v, other ? QStringLiteral("mV") : QStringLiteral("V"));
    }
    return s;
}

TEST(CurveEnvelope, SameLinesAndDotCellsAsAWalkOverEveryReading)
{
    for (const Fixture &f : kFixtures) {
        SCOPED_TRACE(f.name);
        const ChartSeries s = series(f);
        // NaN is kept out of the values that set the scale.
        std::vector<float> finite;
        for (float v : s.values)
            if (std::isfinite(v))
                finite.push_back(v);
        ChartGeometry g;
        ZoomPanState z;
        float lo = 0, hi = 0;
        ChartScaling::minMaxIgnoreOL(finite, lo, hi);
        ChartScaling::scaleStored(g, z, s.size(), hi * 1.3f, lo);
        // Set after scaleStored, so that the fixture's own zoom and pan are what the chart ends up
        // with.
        g.scale = f.scale;
        g.xOffset = f.xOffset;
        // The middle reading in view is brought to the middle of the plot.
        const long long mid = g.firstIndexAtOrRightOf(g.plotRect().center().x(), s.size());
        // With no reading to the right of the middle, mid equals the size and must not be used as
        // an index; a NaN would spoil the offset.
        if (mid < s.size() && std::isfinite(s.values[size_t(mid)]))
            g.yOffset += g.plotRect().center().y() - g.valueY(s.values[size_t(mid)]);
        ASSERT_LT(g.spacing() * f.dpr, 1.0); // the chart is decimated
        const double reach = 3 + 2;
        const IndexRange range = g.visibleRange(s.size(), g.rightX - 10, reach);
        ASSERT_FALSE(range.empty());

        const CurveEnvelope env = CurveEnvelope::build(g, s, range, true, reach, f.dpr);
        const Walked w = walk(g, s, range, reach, f.dpr, env.cellX0, env.cellY0, env.cellsW, env.cellsH);
        // The counts must agree first, as the loop indexes both lists.
        ASSERT_EQ(env.polylines.size(), w.polylines.size());
        for (size_t k = 0; k < w.polylines.size(); ++k)
            ASSERT_EQ(env.polylines[k], w.polylines[k]) << "line " << k;
        ASSERT_TRUE(env.hasCells());
        std::set<std::pair<long long, long long>> cells;
        // The whole grid is read, so a cell marked too many fails as well as one missing.
        for (long long cx = 0; cx < env.cellsW; ++cx)
            for (long long cy = 0; cy < env.cellsH; ++cy)
                if (env.cell(cx, cy))
                    cells.insert({cx, cy});
        EXPECT_EQ(cells, w.cells);
        // Two empty sets would also be equal; this makes sure dots were compared.
        EXPECT_FALSE(cells.empty());
    }
}

TEST(CurveEnvelope, WithoutDotsNoCellsAndAnEmptyRangeNoLine)
{
    ChartSeries s;
    s.assignValues({1, 2, 3}, true);
    ChartGeometry g;
    const CurveEnvelope none = CurveEnvelope::build(g, s, IndexRange{0, 2}, false, 5, 2);
    EXPECT_FALSE(none.hasCells());
    // An empty range still gives one polyline, with no points in it.
    EXPECT_EQ(CurveEnvelope::build(g, s, IndexRange{}, true, 5, 2).polylines,
              std::vector<std::vector<QPointF>>(1));
    // Here the range names readings that the empty series does not have; the result is still a
    // single line.
    EXPECT_EQ(CurveEnvelope::build(g, ChartSeries(), IndexRange{0, 5}, true, 5, 2).polylines.size(), 1u);
}

} // namespace
