/*
 * Places readings on a grid whose origin can be dragged and whose zoom sets how many readings a
 * column holds and what a row is worth. layout() picks the starting zoom, row value and origin
 * from the value texts; panning then moves the origin and zooming changes scale. After a change of
 * zoom or view size, initDataWithRect() has to run before anything is drawn, because grid lines,
 * labels and points all rest on its scaleX, scaleY and tempScal. On screen a column is scaleX /
 * tempScal pixels wide and a row scaleY / tempScal high.
 */
#include "DragCurveGeometry.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The integer of a value truncated toward zero, held far inside the type (a dragged origin can be anywhere).
long long wholePart(double v)
{
    // NaN would pass through the clamp unchanged, and casting it to an integer is undefined.
    if (!std::isfinite(v))
        return 0;
    return (long long)std::clamp(std::trunc(v), -1e12, 1e12);
}

} // namespace

void DragCurveGeometry::layout(QSizeF viewSize, const QStringList &valueTexts)
{
    isLayOut = true;
    size = viewSize;
    scale = tempScal = zoomDefault;
    zeroPoing = QPointF(kLeftBand, viewSize.height() / 2);
    divX = divY = 10;
    lastRow = 0;
    valueCount = int(valueTexts.size());
    hasValues = !valueTexts.isEmpty();
    if (!hasValues)
        return;
    const QLocale c = QLocale::c();
    minValue = std::numeric_limits<double>::infinity();
    maxValue = -minValue;
    for (const QString &t : valueTexts) {
        // The C locale reads a dot as the decimal sign whatever the user's language. Text that is
        // no number, such as "OL", comes back as 0 and enters the range as 0.
        const double v = c.toDouble(t.trimmed());
        minValue = std::min(minValue, v);
        maxValue = std::max(maxValue, v);
    }
    const double spread = maxValue - minValue;
    // Values from 0.2 to 0.6 get a gap of 0.2, half their spread. Equal values below 1 give 0,
    // which is replaced by 1 because the gap is a divisor from here on.
    valueGap = (spread < 1 && maxValue < 1) ? spread * 0.5 : 0.5;
    if (valueGap == 0)
        valueGap = 1;
    const long long rows = wholePart(minValue / (step() * valueGap));
    scaleY = viewSize.height() / divX * scale;
    scaleX = viewSize.width() / divY * scale;
    // With a lowest value of 100, a step of 11 and a gap of 0.5, a row is worth 5.5 and 18 whole
    // rows fit below 100. Moving the origin down by 18 rows starts the lowest value near
    // mid-height.
    if (rows > 3) {
        zeroPoing.ry() += rows * scaleY / tempScal;
        lastRow = rows;
    }
    origZeroPointY = zeroPoing.y();
}

void DragCurveGeometry::initDataWithRect(QSizeF viewSize)
{
    size = viewSize;
    scaleY = viewSize.height() / divX * scale;
    scaleX = viewSize.width() / divY * scale;
    // Keeps scale / tempScal at 1 or more, so ten columns always fill the width. From 10, a scale
    // of 10.5 widens columns by 5 %; 11.5 pulls tempScal up to 11.5 and the width snaps back to a
    // tenth of the view; 9.5 drops tempScal to 8.5.
    if (scale - tempScal > 1)
        tempScal = scale;
    else if (scale < tempScal)
        tempScal = std::max(scale - 1, 1.0);
}

double DragCurveGeometry::calculateXCoordinate(double d) const
{
    // One column holds step() readings. The result is still tempScal times too large for the
    // screen, so callers divide by it.
    return size.width() / divY * scale * d / step();
}

double DragCurveGeometry::calculateYCoordinate(double v) const
{
    return size.height() / divX * scale * v / (step() * valueGap);
}

std::vector<long long> DragCurveGeometry::visibleColumns() const
{
    std::vector<long long> out;
    if (scaleX <= 0)
        return out;
    // The origin's distance from the left edge, in columns. At a width of 320 with the origin at
    // 20 it is 0.625, giving columns 0 to 9; with the origin dragged to -64 it is -2, giving 2 to
    // 11.
    const double shift = zeroPoing.x() * tempScal / scaleX;
    for (long long c = wholePart(-shift); c < divY - shift; ++c)
        out.push_back(c);
    return out;
}

std::vector<long long> DragCurveGeometry::visibleRows() const
{
    std::vector<long long> out;
    if (scaleY <= 0)
        return out;
    const double shift = zeroPoing.y() * tempScal / scaleY;
    for (long long i = wholePart(-shift); i < divX - shift; ++i)
        out.push_back(i);
    return out;
}

std::vector<double> DragCurveGeometry::xValues() const
{
    std::vector<double> out;
    for (long long c : visibleColumns())
        out.push_back(double(c) * step());
    return out;
}

std::vector<double> DragCurveGeometry::yValues() const
{
    std::vector<double> out;
    // Row numbers grow downward while values grow upward, hence the sign.
    for (long long i : visibleRows())
        out.push_back(-double(i) * step() * valueGap);
    return out;
}

QStringList DragCurveGeometry::xValueTexts() const
{
    QStringList out;
    for (double v : xValues())
        out << QString::asprintf("%.0f", v);
    return out;
}

double DragCurveGeometry::columnX(long long c) const
{
    return zeroPoing.x() + double(c) * scaleX / tempScal;
}

double DragCurveGeometry::rowY(long long i) const
{
    return zeroPoing.y() + double(i) * scaleY / tempScal - kLabelHeight / 2;
}

double DragCurveGeometry::plotValue(const ZOVAHistoryDetailModel &m)
{
    if (m.valueExtra && m.valueExtra->trimmed() == QLatin1String("OL"))
        return kOverRangePlot;
    return m.value;
}

std::vector<DragCurveGeometry::Point> DragCurveGeometry::linePoints(
    const std::vector<ZOVAHistoryDetailModel> &readings) const
{
    std::vector<Point> out;
    const QStringList texts = xValueTexts();
    if (texts.isEmpty())
        return out;
    // The rounded column labels bound the readings: labels 0 to 99 give readings 0 to 98, as the
    // last label itself is excluded.
    const long long first = texts.front().toLongLong();
    const long long last = texts.back().toLongLong();
    if (first < 0)
        return out;
    for (long long j = first; j < last && j < (long long)readings.size(); ++j) {
        const double x = zeroPoing.x() + calculateXCoordinate(double(j + 1)) / tempScal;
        // The 10 is half of kLabelHeight, the same lift rowY() applies, so a reading equal to a
        // row's value lies on that row's line.
        const double y = zeroPoing.y() - calculateYCoordinate(plotValue(readings[size_t(j)])) / tempScal - 10;
        out.push_back({QPointF(x, y), int(j)});
    }
    return out;
}

void DragCurveGeometry::pinchBegan(double g, const std::vector<Point> &firstLine)
{
    beginscale = g;
    if (firstLine.empty() || scaleX <= 0 || scaleY <= 0)
        return;
    // The anchor: the first line's point under the middle of the two touches' readings.
    const double readingAtZero = (pinCenterPoint.x() - zeroPoing.x()) * tempScal / scaleX * step();
    long long k = wholePart(readingAtZero);
    k = std::clamp(k, 0LL, (long long)firstLine.size() - 1);
    pinCenterPoint = firstLine[size_t(k)].pos;
    gridY = std::llround((pinCenterPoint.y() + kLabelHeight / 2 + zeroPoing.y()) * tempScal / scaleY - 10);
    gridX = wholePart((pinCenterPoint.x() - zeroPoing.x()) * tempScal / scaleX);
    gridY4Value = double(gridY) * step() * valueGap;
    gridX4Value = double(gridX) * step();
    const std::vector<double> ys = yValues();
    const std::vector<double> xs = xValues();
    // Exact comparison of doubles works here because both sides multiply the same factors in the
    // same order.
    const auto yIt = std::find(ys.begin(), ys.end(), gridY4Value);
    const auto xIt = std::find(xs.begin(), xs.end(), gridX4Value);
    firstYPosition = yIt == ys.end() ? 0 : (yIt - ys.begin()) - 1;
    firstXPosition = xIt == xs.end() ? 0 : (xIt - xs.begin()) - 1;
}

bool DragCurveGeometry::pinchChanged(double g)
{
    if (beginscale == 0 || !std::isfinite(g / beginscale))
        return false;
    // g is cumulative, so only its ratio to the previous g counts: 1.0 to 1.25 takes a scale of 10
    // to 12.5, then 1.5 takes it to 15. beginscale moves on even when the zoom is held at an end,
    // so reversing the pinch acts at once.
    scale = scale * (g / beginscale);
    beginscale = g;
    if (scale < zoomMin) {
        scale = zoomMin;
        return false;
    }
    if (scale > zoomMax) {
        scale = zoomMax;
        return false;
    }
    initDataWithRect(size);
    return true;
}

void DragCurveGeometry::pan(QPointF delta)
{
    zeroPoing += delta;
}

void DragCurveGeometry::zoomBy(double delta)
{
    scale = std::clamp(scale + delta, zoomMin, zoomMax);
    // A new step changes how many rows lie below the lowest value, so the origin moves by the
    // difference to keep that value in place. For 100 with a gap of 0.5, going from scale 10 to
    // 10.5 changes 18 rows to 19, one row down.
    const long long rows = wholePart(minValue / (step() * valueGap));
    scaleY = size.height() / divX * scale;
    scaleX = size.width() / divY * scale;
    if (rows > 3)
        zeroPoing.ry() += double(rows - lastRow) * scaleY / tempScal;
    lastRow = rows;
}

void DragCurveGeometry::scalePlus()
{
    zoomBy(0.5);
}

void DragCurveGeometry::scaleMinus()
{
    zoomBy(-0.5);
}

void DragCurveGeometry::setOriginScale()
{
    if (valueCount > 0) {
        // At scale 1 the step equals zoomMax, so nine columns hold all values: 90 values give a
        // step of 10 and labels 0 to 90. The count covers all lines together.
        zoomDefault = 1;
        zoomMax = std::max(valueCount / 9.0, zoomMin);
    }
    isLayOut = false;
}

void DragCurveGeometry::calculateNewBeginPoint()
{
    const std::vector<double> ys = yValues();
    const std::vector<double> xs = xValues();
    if (ys.empty() || xs.empty())
        return;
    // The result is taken from the list itself, so the searches below find it.
    const double b = findSimilarValue(ys, gridY4Value);
    const double d = findSimilarValue(xs, gridX4Value);
    const long long i = std::find(ys.begin(), ys.end(), b) - ys.begin();
    const long long j = std::find(xs.begin(), xs.end(), d) - xs.begin();
    zeroPoing.rx() -= double(j - firstXPosition) * scaleX / tempScal;
    zeroPoing.setY(zeroPoing.y() + double(9 - i - firstYPosition) * scaleY / tempScal + kLabelHeight / 2
                   - kLabelHeight);
}

bool DragCurveGeometry::isPointInRect(QPointF point, QPointF touch)
{
    // A point at 100 takes touches from 93 up to, but not including, 108.
    return touch.x() >= point.x() - 7 && touch.x() < point.x() + 8 && touch.y() >= point.y() - 7
        && touch.y() < point.y() + 8;
}

bool DragCurveGeometry::isVisible(QPointF point) const
{
    return point.x() >= kLeftBand && point.x() <= size.width() && point.y() >= 0
        && point.y() <= size.height() - kLabelHeight;
}

double DragCurveGeometry::findSimilarValue(std::vector<double> list, double x)
{
    if (list.empty())
        return x;
    // x ranked among the values: its place in the sorted list with x added (first of equals).
    std::sort(list.begin(), list.end());
    // For 0, 11, 22 and x = 15 the rank is 2, so 11 (4 away) wins over 22 (7 away). A tie goes to
    // the lower value.
    const size_t rank = size_t(std::lower_bound(list.begin(), list.end(), x) - list.begin());
    const size_t n = list.size();  // x's place when it ranks last
    if (rank == 0)
        return list[0];  // the value just above it
    if (rank == n)
        return list[std::min<size_t>(9, n - 1)];  // the tenth value, or the last there is
    const double lower = list[rank - 1];
    const double upper = list[rank];
    return (x - lower) <= (upper - x) ? lower : upper;
}
