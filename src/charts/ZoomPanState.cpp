/*
 * Turns button zooms, pinches and pans into changes of a chart's scale, offsets and zoom centre.
 * hasMoved and hasScaled link the two kinds of gesture: a zoom first settles the pan made since
 * the last one, and the first pan after a zoom starts a new total. Scale limits are tested before
 * a step is applied, so a step may end beyond them.
 */
#include "ZoomPanState.h"

#include "ChartSeries.h"

#include <algorithm>
#include <cmath>

void ZoomPanState::zoom(ChartGeometry &g, double f, double x, double y)
{
    // Must run before the scale changes. With scale 2, xMove 10 and xOffset 30, the offset becomes
    // 30 - 10 + 5 = 25.
    if (hasMoved) {
        // Re-apply the pan since the last zoom at the old scale.
        g.xOffset = g.xOffset - xMove + xMove / double(g.scale);
        g.yOffset = g.yOffset - yMove + yMove / double(g.scale);
        hasMoved = false;
    }
    g.scale = float(double(g.scale) * f);
    const double ax = x - g.xOffset;
    const double ay = y - g.yOffset;
    // Cancels the growth at the zoom centre: with the centre 100 right of leftX and a scale of
    // 1.1, that distance grows to 110 and deltaX is -10. deltaY has the opposite sign because
    // heights are counted up from bottomY.
    g.deltaX = -(ax - g.leftX) * (double(g.scale) - 1);
    g.deltaY = (g.bottomY - ay) * (double(g.scale) - 1);
    g.centerX = ax - g.leftX;
    g.centerY = g.bottomY - ay;
    hasScaled = true;
}

void ZoomPanState::adjustScaleCenterPoint(ChartGeometry &g)
{
    if (scaleX != oldScaleX) {
        // Makes up for a moved zoom centre, at the scale in force before the new step: a shift of
        // 50 at scale 2 adds 50 - 25 = 25. At scale 1 it adds nothing.
        const double d = scaleX - oldScaleX;
        g.xOffset += d - d / double(g.scale);
    }
    if (scaleY != oldScaleY) {
        const double d = scaleY - oldScaleY;
        g.yOffset += d - d / double(g.scale);
    }
}

void ZoomPanState::zoomAction(ChartGeometry &g, double f)
{
    oldScaleX = scaleX;
    oldScaleY = scaleY;
    scaleX = g.leftX + g.chartWidth() / 2;
    scaleY = g.topY + g.chartHeight() / 2;
    adjustScaleCenterPoint(g);
    zoom(g, f, scaleX, scaleY);
}

bool ZoomPanState::zoomIn(ChartGeometry &g)
{
    // At a limit of 100, a scale of 95 still goes to 104.5 and only the next step is refused. An
    // in step followed by an out step gives 1.1 x 0.9 = 0.99, not 1.
    if (double(g.scale) > maxScale)
        return false;
    zoomAction(g, 1.1);
    return true;
}

bool ZoomPanState::zoomOut(ChartGeometry &g)
{
    if (double(g.scale) < minScale)
        return false;
    zoomAction(g, 0.9);
    return true;
}

double ZoomPanState::normalizeScale(double pinchScale, bool velocityPositive)
{
    // Written as a negation so that NaN is caught too. A factor of 1 leaves the scale as it is.
    if (!(pinchScale > 0) || !std::isfinite(pinchScale))
        return 1.0;
    double s = pinchScale;
    // The velocity decides the direction: 0.5 with a positive velocity is turned into 2. The
    // sixteenth root then softens it to about 1.044.
    if ((velocityPositive && s < 1) || (!velocityPositive && s > 1))
        s = 1 / s;
    return std::pow(s, 0.0625);
}

bool ZoomPanState::pinch(ChartGeometry &g, double pinchScale, bool velocityPositive, bool began,
                         QPointF centre, long long readingCount)
{
    if (double(g.scale) < minScale && pinchScale < 1)
        return false;
    if (double(g.scale) > maxScale && pinchScale > 1)
        return false;
    if (readingCount > 800 && double(g.scale) < minScale)
        g.scale = float(minScale);
    const double f = normalizeScale(pinchScale, velocityPositive);
    // The centre is taken only when the pinch begins; later steps keep it, so the anchor does not
    // wander with the fingers.
    if (began) {
        oldScaleX = scaleX;
        oldScaleY = scaleY;
        scaleX = centre.x();
        scaleY = centre.y();
        adjustScaleCenterPoint(g);
    }
    zoom(g, f, scaleX, scaleY);
    return true;
}

void ZoomPanState::pan(ChartGeometry &g, QPointF t, QPointF v)
{
    if (double(g.scale) < minScale)
        g.scale = float(minScale);
    // A velocity of exactly 0 counts as leftward / upward.
    const double dx = std::fabs(t.x() / 25) * (v.x() > 0 ? 1 : -1);
    const double dy = std::fabs(t.y() / 25) * (v.y() > 0 ? 1 : -1);
    g.xOffset += dx;
    g.yOffset += dy;
    if (hasScaled) {
        xMove = dx;
        yMove = dy;
        hasScaled = false;
    } else {
        xMove += dx;
        yMove += dy;
    }
    hasMoved = true;
}

void ZoomPanState::restoreBase(ChartGeometry &g)
{
    g.xOffset = defaultOffsetX;
    g.yOffset = defaultOffsetY;
    // scaleX and scaleY keep their old values, which does no harm: at scale 1 the next centre
    // shift adds d - d / 1 = 0.
    hasMoved = hasScaled = false;
    g.deltaX = g.deltaY = g.centerX = g.centerY = 0;
    xMove = yMove = 0;
    g.scale = 1.0f;
}

// Unlike restoreBase, this leaves yOffset alone and sets xOffset to 0, not to the default.
void ZoomPanState::restoreLayered(ChartGeometry &g)
{
    hasMoved = hasScaled = false;
    g.deltaX = g.deltaY = g.centerX = g.centerY = 0;
    xMove = yMove = 0;
    g.xOffset = 0;
    g.scale = 1.0f;
}

void ZoomPanState::setScaleAuto(long long readingCount)
{
    // 999 readings give a limit of 100, 1000 give 500.
    maxScale = readingCount >= 1000 ? double(readingCount) / 2 : 100.0;
    minScale = 0.4;
}

bool ZoomPanState::applySampleWindow(ChartGeometry &g, const std::vector<float> &values, bool forPan)
{
    if (g.xPoints < 500)
        return false;
    const int oldRows = g.yPoints;
    g.xPoints = 300;
    g.yPoints = 300;
    // Keeps rows times graduation constant: 600 rows at 0.5 become 300 rows at 1.0.
    g.graduation = float(double(g.graduation) * oldRows / 300.0);
    if (forPan && values.size() >= 300) {
        float lo = 0, hi = 0;
        bool any = false;
        for (size_t j = 0; j < 299; ++j) {
            const float v = values[j];
            if (ChartSeries::isOverRange(v))
                continue;
            // The first reading in range starts both ends, so the initial zeros never count. If
            // none is in range, yOffset stays unchanged.
            lo = any ? std::min(lo, v) : v;
            hi = any ? std::max(hi, v) : v;
            any = true;
        }
        if (any) {
            const float mid = (hi + lo) / 2;
            // With mid transformed to 150, a height of 200 and topY 20, the middle is 110 and the
            // offset becomes -10 - 40 = -50.
            g.yOffset = -10 - (double(g.yTransform(mid)) - (g.chartHeight() + g.topY) / 2);
        }
    }
    return true;
}
