#pragma once

#include "AppStyle.h"
#include "ChartGeometry.h"
#include "ChartSeries.h"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>

class QImage;
class QPainter;

struct CurveStyle
{
    QColor color = AppStyle::color(AppStyle::Curve);
    double lineWidth = 2.0;
    double diameter = 6.0;
    bool showCircle = true;
    // Layer-drawn look of the stored charts: black discs ringed in the curve colour and
    // round line caps. Otherwise dots are filled in the curve colour, caps are flat.
    bool layered = false;

    bool operator==(const CurveStyle &) const = default;
};

// Paints one curve of a series over an index range. Where neighbouring readings lie less
// than a device pixel apart, each pixel column is reduced to its first, lowest, highest
// and last point and dots to the pixel cells they occupy: the same picture as drawing
// every reading, at a cost bounded by the plot's size instead of the reading count. Wider
// apart, the layer-drawn look puts its dots down as images drawn once per look and quarter
// pixel, and its joined runs as one line each.
class CurveRenderer
{
public:
    // EveryPoint: each reading's dots and lines through the painter's own ellipse and line
    // drawing, the picture the others are measured against.
    enum class Mode { Auto, EveryPoint };

    static void draw(QPainter &p, const ChartGeometry &g, const ChartSeries &s, IndexRange range,
                     const CurveStyle &style, Mode mode = Mode::Auto);
    // Draws every image of this look's dots at device pixel ratio dpr ahead of the paints
    // that put them down; false when they were all there.
    static bool prepareDots(const CurveStyle &style, double dpr);
    // Makes this thread's memory for drawing lines over a picture of `pixels`, its pages
    // touched, ahead of the paints that draw them.
    static void prepareLines(QSize pixels);
    // Puts `part` of premultiplied `src` down on premultiplied `dst` at device pixel `at`
    // (wholly inside it) as the painter's "source over" does, pixel for pixel.
    static void blendOver(QImage &dst, QPoint at, const QImage &src, const QRect &part);
};
