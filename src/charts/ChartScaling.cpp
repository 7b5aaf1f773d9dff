/*
 * Chooses what one grid row is worth and how far the curve is shifted vertically. The stored and
 * compare rules set the counts first, then the graduation, then the offset: each stage reads the
 * one before, as yTransform depends on both rows and graduation. The live rule works from a window
 * of recent values and adds to xOffset, so it is to be run once per new reading.
 */
#include "ChartScaling.h"

#include "ChartSeries.h"

#include <algorithm>
#include <cmath>

namespace {

float finiteOr0(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

// The middle of the plot, 10 points above its centre, where stored data is placed.
double middleOffset(const ChartGeometry &g, double y)
{
    return -10 - (y - (g.chartHeight() + g.topY) / 2);
}

} // namespace

void ChartScaling::scaleStored(ChartGeometry &g, ZoomPanState &z, long long n, float max, float min)
{
    max = finiteOr0(max);
    min = finiteOr0(min);
    z.setScaleAuto(n);
    if (n >= 6) {
        // The cap keeps a huge count inside the range of int.
        const int count = int(std::min<long long>(n, 1 << 30));
        g.xPoints = count;
        g.yPoints = count;
    }
    const float r = std::fabs(max - min);
    // The span exceeds max when min is negative: 10 and -30 give 40 to spread over the rows, where
    // max alone would give 10.
    double gr = double(r > max ? r : max) / g.yPoints;
    // Doubling the row value makes a short recording use half the height it otherwise would.
    if (n < 20)
        gr *= 2;
    if (r == 0.0f && max <= 0.0f)
        gr = 0.1;
    if (gr == 0.0 || !std::isfinite(gr))
        gr = 0.1;
    g.graduation = float(gr);

    const double h = g.chartHeight();
    const float mid = (max + min) / 2;
    const double y = g.yTransform(mid);
    if (y > h - 10) {
        const double q = (y - (h - 10)) / h;
        // A middle far below (q >= 1) goes near the bottom; a recording that crosses
        // zero is centred like any other, so its upper part is not cut off.
        g.yOffset = q >= 1 ? -10 - q * h : middleOffset(g, y);
    } else if (y < 10) {
        g.yOffset = h / 2 - 10;
    } else {
        g.yOffset = middleOffset(g, y);
    }
    z.defaultOffsetY = g.yOffset;
    if (n < 6)
        g.xOffset += 50;
}

void ChartScaling::scaleCompare(ChartGeometry &g, ZoomPanState &z, long long maxChildNumber, float max, float min)
{
    (void)z;
    max = finiteOr0(max);
    min = finiteOr0(min);
    if (maxChildNumber > 0) {
        const int count = int(std::min<long long>(maxChildNumber, 1 << 30));
        g.xPoints = count;
        g.yPoints = count;
    }
    const float r = max - min;
    const double top = double(r > max ? r : max);
    double gr;
    if (g.xPoints < 20) {
        // The 1.3 is applied here because the extremes come in without head-room.
        gr = top * 1.3 / g.yPoints * 2;
        if (r == 0.0f)
            gr = 0.1;
    } else {
        gr = r == 0.0f ? 0.01 : top * 1.3 / g.yPoints;
    }
    if (gr == 0.0 || !std::isfinite(gr))
        gr = g.xPoints < 20 ? 0.1 : 0.01;
    g.graduation = float(gr);

    const double h = g.chartHeight();
    const float mid = (max + min) / 2;
    const double y = g.yTransform(mid);
    if (r == 0.0f)
        g.yOffset = middleOffset(g, y);  // equal values: a flat line in the middle
    else if (y > h - 10)
        g.yOffset = -10 - h / 2;
    else if (y < 10)
        g.yOffset = h / 2 - 10;
    else
        g.yOffset = middleOffset(g, y);
    z.defaultOffsetY = g.yOffset;
}

void ChartScaling::scaleLive(ChartGeometry &g, const std::vector<float> &history, float v)
{
    const size_t n = history.size();
    // Up to 19 earlier values, newest first; the oldest is left out while n <= 20.
    const size_t stop = n <= 20 ? 1 : n - 19;
    bool any = false;
    float lo = 0, hi = 0;
    for (size_t j = n; j-- > stop;) {
        const float x = history[j];
        if (ChartSeries::isOverRange(x) || !std::isfinite(x))
            continue;
        lo = any ? std::min(lo, x) : x;
        hi = any ? std::max(hi, x) : x;
        any = true;
    }
    if (any) {
        float gr = float(double(hi - lo) * 1.3 / g.yPoints);
        // Equal values span 0, and the next lines divide by the graduation.
        if (gr == 0.0f)
            gr = 0.0001f;
        g.graduation = gr;
        // Cancels the height of the window's lowest value above the axis and lifts it by 10
        // points, so it sits just over the bottom edge.
        g.yOffset = double(lo / gr) * (g.chartHeight() / g.yPoints * double(g.scale)) - 10;
    } else if (!ChartSeries::isOverRange(v) && std::isfinite(v)) {
        float gr = float(double(v) * 1.3 / g.yPoints);
        if (gr == 0.0f)
            gr = kLiveInitialGraduation;  // a first reading of 0 must not divide by zero
        g.graduation = gr;
    }
    if ((long long)n >= g.xPoints && g.xPoints > 0)
        g.xOffset -= (g.rightX - g.leftX) / g.xPoints;
}

// When it returns false, min and max are left as the caller had them.
bool ChartScaling::minMaxIgnoreOL(const std::vector<float> &values, float &min, float &max)
{
    bool any = false;
    for (float v : values) {
        if (ChartSeries::isOverRange(v) || !std::isfinite(v))
            continue;
        min = any ? std::min(min, v) : v;
        max = any ? std::max(max, v) : v;
        any = true;
    }
    return any;
}
