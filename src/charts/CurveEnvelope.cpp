/*
 * Reduces a dense curve to a few points per device-pixel column. build() walks the range column by
 * column, finding each column's last reading by bisection, and splits the column where readings
 * are not joined. Every run adds at most four points to the current polyline, and with dots on,
 * the cells hit by reading centres are marked in a grid. Both parts ask the series' min/max
 * pyramid instead of visiting each reading, and both place values through drawnY(), so lines and
 * dots agree.
 */
#include "CurveEnvelope.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr double kFar = 100000.0;

} // namespace

// With topY 10 and bottomY 200, a y of 1e11 becomes 100200 and one of -1e11 becomes -99990. NaN is
// tested first because clamp would hand it on unchanged.
double CurveEnvelope::drawnY(const ChartGeometry &g, float v)
{
    const double y = g.valueY(v);
    if (std::isnan(y))
        return g.bottomY + kFar;
    return std::clamp(y, g.topY - kFar, g.bottomY + kFar);
}

CurveEnvelope CurveEnvelope::build(const ChartGeometry &g, const ChartSeries &s, IndexRange range, bool dots,
                                   double dotReach, double dpr)
{
    CurveEnvelope env;
    // addRun() writes to the last polyline, so there has to be one from the start. An empty range
    // therefore returns one empty polyline, not none.
    env.polylines.emplace_back();
    range.first = std::max<long long>(range.first, 0);
    range.last = std::min(range.last, s.size() - 1);
    if (range.empty())
        return env;
    const std::vector<float> &values = s.values;
    const MinMaxPyramid &pyramid = s.pyramid();
    const auto y = [&g, &values](long long j) { return drawnY(g, values[size_t(j)]); };
    const auto column = [&g, dpr](long long j) { return (long long)std::floor(g.sampleX(j) * dpr); };

    // Widened because a dot whose centre lies just outside the plot can still reach into it.
    const QRectF area = g.plotRect().adjusted(-dotReach, -dotReach, dotReach, dotReach);
    if (dots) {
        env.cellX0 = (long long)std::floor(area.left() * dpr);
        env.cellY0 = (long long)std::floor(area.top() * dpr);
        // The extra cell is for a centre exactly on the far edge: from 10 to 20 points at ratio 2
        // the cells run from 20 to 40, which is 21 and not 20.
        env.cellsW = (long long)std::ceil(area.right() * dpr) - env.cellX0 + 1;
        env.cellsH = (long long)std::ceil(area.bottom() * dpr) - env.cellY0 + 1;
        if (env.cellsW > 0 && env.cellsH > 0)
            env.m_cells.assign(size_t(env.cellsW * env.cellsH), 0);
    }
    const auto cellRow = [&env, dpr](double yy) { return (long long)std::floor(yy * dpr) - env.cellY0; };

    // One run of joined readings within a column: first, top, bottom and last, in order.
    const auto addRun = [&](long long a, long long b) {
        const MinMaxPyramid::Extremes e = pyramid.extremes(values, a, b);
        // NaN is drawn far below the plot and can be the run's lowest point, so its index is a
        // candidate of its own. Negative indexes are skipped below.
        std::array<long long, 5> candidates{a, b, e.minIndex, e.maxIndex, e.nanIndex};
        long long top = a, bottom = a;
        double topY = y(a), bottomY = topY;
        for (long long j : candidates) {
            if (j < 0)
                continue;
            const double yj = y(j);
            // Smaller y is higher on screen. Equal heights, which clamping can produce, go to the
            // earlier reading, so the choice does not depend on candidate order.
            if (yj < topY || (yj == topY && j < top)) { top = j; topY = yj; }
            if (yj > bottomY || (yj == bottomY && j < bottom)) { bottom = j; bottomY = yj; }
        }
        std::array<long long, 4> order{a, top, bottom, b};
        // Back in reading order, so the line never runs backwards: first 100, top 107, bottom 103
        // and last 110 are added as 100, 103, 107, 110. Repeated indexes are then dropped, so a
        // run of one reading adds one point.
        std::sort(order.begin(), order.end());
        std::vector<QPointF> &line = env.polylines.back();
        for (size_t k = 0; k < order.size(); ++k) {
            if (k > 0 && order[k] == order[k - 1])
                continue;
            line.emplace_back(g.sampleX(order[k]), y(order[k]));
        }
    };

    // The cells of one column's readings [a, b]: whole blocks that add no new cell are
    // passed over, so a column costs about what its marked cells cost.
    const auto markColumn = [&](long long c, long long a, long long b) {
        const long long cx = c - env.cellX0;
        if (cx < 0 || cx >= env.cellsW)
            return;
        while (a <= b && g.sampleX(a) < area.left())
            ++a;
        while (b >= a && g.sampleX(b) > area.right())
            --b;
        if (a > b)
            return;
        uint8_t *col = env.m_cells.data() + cx * env.cellsH;
        // Tells the pyramid whether a block with these extremes needs a closer look: only if some
        // cell between them is still unmarked.
        const auto look = [&](float lo, float hi) {
            const double ya = drawnY(g, lo), yb = drawnY(g, hi);
            const double y0 = std::min(ya, yb), y1 = std::max(ya, yb);
            if (y1 < area.top() || y0 > area.bottom())
                return false;
            const long long c0 = std::max<long long>(0, cellRow(std::max(y0, area.top())));
            const long long c1 = std::min(env.cellsH - 1, cellRow(std::min(y1, area.bottom())));
            if (c0 > c1)
                return false;
            // Both extremes fall in one cell, so the whole block does, and it can be marked
            // without descending. At ratio 2, y 50.1 and 50.3 both give row 100.
            if (c0 == c1 && y0 >= area.top() && y1 <= area.bottom()) {
                col[c0] = 1;
                return false;
            }
            return std::memchr(col + c0, 0, size_t(c1 - c0 + 1)) != nullptr;
        };
        const auto mark = [&](long long j, float v) {
            const double yj = drawnY(g, v);
            if (!area.contains(g.sampleX(j), yj))
                return;
            const long long cy = cellRow(yj);
            if (cy >= 0 && cy < env.cellsH)
                col[cy] = 1;
        };
        pyramid.visit(values, a, b, look, mark);
    };

    const uint8_t *join = s.joinPrev.data();
    for (long long j = range.first; j <= range.last;) {
        // The column of reading j and its last reading, by bisection (columns never go back).
        const long long c = column(j);
        long long lo = j, hi = range.last;
        while (lo < hi) {
            // Rounded up so that lo = mid moves on: with lo 4 and hi 5, rounding down would give 4
            // again and never end.
            const long long mid = lo + (hi - lo + 1) / 2;
            if (column(mid) == c)
                lo = mid;
            else
                hi = mid - 1;
        }
        const long long e = lo;
        if (j > range.first && !join[j])
            env.polylines.emplace_back();
        for (long long a = j; a <= e;) {
            // Looks for the next reading not joined to the one before it. With a = 10, e = 20 and
            // a zero at 15, the runs are 10 to 14 and 15 to 20, each in a polyline of its own.
            const void *gap = a < e ? std::memchr(join + a + 1, 0, size_t(e - a)) : nullptr;
            const long long b = gap ? (long long)(static_cast<const uint8_t *>(gap) - join) - 1 : e;
            addRun(a, b);
            if (b < e)
                env.polylines.emplace_back();
            a = b + 1;
        }
        if (env.hasCells())
            markColumn(c, j, e);
        j = e + 1;
    }
    return env;
}
