#pragma once

#include "ChartGeometry.h"
#include "ChartSeries.h"
#include "CurveRenderer.h"

#include <QImage>
#include <QSize>

#include <functional>
#include <vector>

class QPainter;

// The curves of a stored chart, drawn once into an image of the chart's device pixels and
// put back on every later paint while all they are drawn from stays the same: a chart of
// millions of readings repaints (for an expose, a closed pop-up) without drawing its curves
// again.
class CurveLayer
{
public:
    // One curve as drawn: its series (and that series' state), readings and look.
    struct Pass
    {
        const ChartSeries *series = nullptr;
        quint64 generation = 0;
        IndexRange range;
        CurveStyle style;
        bool operator==(const Pass &) const = default;
    };
    // Everything the drawing depends on; the device pixel ratio is the painter's.
    struct Key
    {
        ChartGeometry geometry;
        QSize size;  // the chart's, in points
        std::vector<Pass> passes;
        double dpr = 0;
        bool operator==(const Key &) const = default;
    };

    // Paints what `draw` paints (in chart points) through the layer, drawing the layer anew
    // first when the key differs from the last one. A painter whose points do not fall on
    // whole device pixels at a ratio of 1, 2 or 4 (or that paints with opacity or another
    // composition mode) gets `draw` directly, and the layer stays as it was.
    void paint(QPainter &p, Key key, const std::function<void(QPainter &)> &draw);
    // How often the layer was drawn anew (what the tests look at).
    int redraws() const { return m_redraws; }

private:
    Key m_key;
    QImage m_image;  // device pixels, at ratio 1 so that it is put down pixel for pixel
    bool m_valid = false;
    int m_redraws = 0;
};
