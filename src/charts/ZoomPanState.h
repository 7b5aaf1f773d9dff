#pragma once

#include "ChartGeometry.h"

#include <QPointF>

#include <vector>

// Pinch, pan and zoom-button state of a chart, acting on its ChartGeometry. Pure: the
// widgets translate their input events into these calls, so tests drive it directly.
class ZoomPanState
{
public:
    double maxScale = 1000.0;
    double minScale = 0.2;

    bool hasMoved = false;   // a pan happened since the last zoom
    bool hasScaled = false;  // a zoom happened since the last pan
    double xMove = 0;        // pan distance since the last zoom
    double yMove = 0;
    double scaleX = 0;       // zoom centre in view points
    double scaleY = 0;
    double oldScaleX = 0;
    double oldScaleY = 0;
    double defaultOffsetX = 0;  // offsets a restore returns to
    double defaultOffsetY = 0;

    // Zoom by f about (x, y): the content under (x, y) stays there.
    void zoom(ChartGeometry &g, double f, double x, double y);
    // Offsets follow a moved zoom centre.
    void adjustScaleCenterPoint(ChartGeometry &g);
    // Button zoom about the middle of the plot.
    void zoomAction(ChartGeometry &g, double f);
    // The limit is tested before the step, so one step may end beyond it. True when applied.
    bool zoomIn(ChartGeometry &g);
    bool zoomOut(ChartGeometry &g);

    // Factor of one pinch callback from the cumulative pinch scale and the direction the
    // fingers currently move (true = apart).
    static double normalizeScale(double pinchScale, bool velocityPositive);
    // One pinch callback. began: the pinch has just started, centre = its touch centre.
    // readingCount: readings of the chart. True when it zoomed.
    bool pinch(ChartGeometry &g, double pinchScale, bool velocityPositive, bool began,
               QPointF centre, long long readingCount);
    // One pan callback with the cumulative translation t and the current velocity v.
    void pan(ChartGeometry &g, QPointF t, QPointF v);

    // Back to the first picture: base form (offsets to their defaults) ...
    void restoreBase(ChartGeometry &g);
    // ... and the layer-drawn charts' form (xOffset 0, yOffset left to the caller).
    void restoreLayered(ChartGeometry &g);

    // Zoom limits of the stored-record chart from its number of readings.
    void setScaleAuto(long long readingCount);

    // Charts of 500 or more samples across switch to a 300-sample window on their first
    // pan, pinch or button zoom. The value per row is scaled along so the vertical scale
    // stays; a pan also centres the middle of the first 299 values (over-range skipped).
    // True when the window was entered.
    static bool applySampleWindow(ChartGeometry &g, const std::vector<float> &values, bool forPan);
};
