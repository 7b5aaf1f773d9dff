#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstddef>
#include <vector>

// One grid line of a chart: its position (x for the vertical grid, y for the horizontal
// one) and, when it carries one, the label text and the label's top-left corner(s).
struct GridLine
{
    double pos = 0;
    bool labelled = false;
    QString label;
    QPointF labelAt;           // top-left of the (left / bottom) label
    bool hasSecondLabel = false;
    QPointF secondLabelAt;     // right-hand value label (chart type 0 only)
    long long ordinal = 0;     // vertical grid: the 1-based reading the line sits on
};

// Inclusive index range of the readings a curve pass draws; empty when first > last.
struct IndexRange
{
    long long first = 0;
    long long last = -1;
    bool empty() const { return first > last; }
    long long size() const { return empty() ? 0 : last - first + 1; }
    bool operator==(const IndexRange &) const = default;
};

// The value-to-pixel mapping of every chart: plot rectangle, samples across, rows, value
// per row, zoom factor and offsets. A plain value type with no widget behind it, so the
// mapping, grid, labels, curve extent and hit test can be checked without a display.
class ChartGeometry
{
public:
    // Plot rectangle in view points.
    double leftX = 50;
    double topY = 20;
    double rightX = 320;
    double bottomY = 210;

    int xPoints = 20;          // samples across the plot width
    int yPoints = 10;          // grid rows over the plot height
    float graduation = 10.0f;  // value of one grid row
    float scale = 1.0f;        // zoom factor

    double xOffset = 0;
    double yOffset = 0;
    double deltaX = 0;
    double deltaY = 0;
    double centerX = 0;        // zoom centre from the plot's left edge, unscaled points
    double centerY = 0;        // zoom centre from the plot's bottom edge, unscaled points
    double endInset = 0;       // points left free right of the last of xPoints samples

    int chartType = 0;         // 0: both curves, right axis and labels; 1: curve 1; 2: curve 2

    bool operator==(const ChartGeometry &) const = default;

    double chartWidth() const { return rightX - leftX; }
    double chartHeight() const { return bottomY - topY; }
    // The width the samples spread over: the plot's less endInset.
    double samplesWidth() const;
    QRectF plotRect() const { return QRectF(leftX, topY, chartWidth(), chartHeight()); }

    // Order left, right, top, bottom, as the callers pass it.
    void setBorder(int left, int right, int top, int bottom);

    // Horizontal distance between neighbouring readings: xPoints of them across the plot
    // width less endInset.
    double spacing() const;
    // x of the reading at index j (the first reading sits one spacing right of the axis).
    double sampleX(long long j) const;
    // Value to y without offsets, in single precision as the stored charts expect.
    float yTransform(float v) const;
    // y of a value with the pan and zoom offsets.
    double valueY(float v) const;
    QPointF point(long long j, float v) const { return QPointF(sampleX(j), valueY(v)); }

    // Index of the last reading a curve pass of n readings draws: readings up to and
    // including the first one whose x lies right of limitX (rightX for the base and live
    // charts, rightX - 10 for the layer-drawn charts).
    long long lastDrawnIndex(long long n, double limitX) const;
    // The readings whose dot or line can reach the plot rectangle: the drawn readings
    // without those that lie wholly left of it. margin = dot radius plus line width.
    IndexRange visibleRange(long long n, double limitX, double margin) const;
    // First index j with sampleX(j) >= x (0 when all do, n when none).
    long long firstIndexAtOrRightOf(double x, long long n) const;

    // Vertical grid with 1-based sample labels, horizontal grid with value labels.
    std::vector<GridLine> xGrid() const;
    std::vector<GridLine> yGrid() const;

    // Label text: whole numbers as "%d", others as "%.4f", cut to the integer part when
    // that is longer than 7 characters. NaN and infinities give an empty text.
    static QString formatNumber(double x, bool isInt);

    // Square hit test, edges included.
    static bool areaContains(QPointF centre, double radius, QPointF p);

    // The reading hit by a tap at p among the drawn readings [0, lastDrawn]: only points
    // whose centre lies in the plot rectangle count, within the square of half-side radius;
    // the nearest wins, ties to the lower index. -1 when none.
    template<typename ValueAt>
    long long hitTest(QPointF p, double radius, long long lastDrawn, ValueAt valueAt) const;
};

template<typename ValueAt>
long long ChartGeometry::hitTest(QPointF p, double radius, long long lastDrawn, ValueAt valueAt) const
{
    if (lastDrawn < 0)
        return -1;
    const QRectF plot = plotRect();
    const long long n = lastDrawn + 1;
    long long j = firstIndexAtOrRightOf(p.x() - radius, n);
    long long best = -1;
    double bestDist = 0;
    for (; j < n; ++j) {
        const double x = sampleX(j);
        if (x > p.x() + radius)
            break;
        const QPointF c(x, valueY(valueAt(j)));
        if (c.x() < plot.left() || c.x() > plot.right() || c.y() < plot.top() || c.y() > plot.bottom())
            continue;
        if (!areaContains(c, radius, p))
            continue;
        const double dx = c.x() - p.x();
        const double dy = c.y() - p.y();
        const double d = dx * dx + dy * dy;
        if (best < 0 || d < bestDist) {
            best = j;
            bestDist = d;
        }
    }
    return best;
}
