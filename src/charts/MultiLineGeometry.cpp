/*
 * Turns sample indexes and values into positions, widths, labels and grid lines for the multi-line
 * chart, without keeping any state. Horizontal placement rests on sampleWidth, and so on
 * effectiveXTime; vertical placement leaves a band at the bottom for the sample numbers. For
 * scrolling, widthPass gathers the widths of the series and content turns them into a size and
 * offset.
 */
#include "MultiLineGeometry.h"

#include <QSizeF>

#include <algorithm>
#include <cmath>

double MultiLineGeometry::effectiveXTime(double xTime)
{
    // The fallback keeps the divisor positive: an xTime of 0 becomes 10, which is 27 points per
    // sample.
    return (std::isfinite(xTime) && xTime > 0) ? xTime : 10.0;
}

double MultiLineGeometry::clamp(double v, Bounds b)
{
    if (v > b.max)
        v = b.max;
    if (v < b.min)
        v = b.min;
    return v;
}

double MultiLineGeometry::yOf(double value, double height, Bounds b)
{
    const double plot = height - kLabelBand;
    // A flat or non-finite range would make the division below meaningless.
    if (b.max - b.min == 0 || !std::isfinite(b.max - b.min))
        return plot / 2;
    // Y grows downward, so the maximum lands at 0. With height 215 and bounds 30 to 46, a value of
    // 42 gives 200 * 4 / 16 = 50.
    return plot * (b.max - clamp(value, b)) / (b.max - b.min);
}

QPointF MultiLineGeometry::pointOf(int index, double value, double height, double xTime, Bounds b)
{
    // The first reading sits one sample width in, not on the left edge, which matches sample
    // number 1 in sampleLabels.
    return {std::min(sampleWidth(xTime) * (index + 1.0), kMaxContentWidth), yOf(value, height, b)};
}

QRectF MultiLineGeometry::markerRect(QPointF point)
{
    return {point.x() - kMarkerSize / 2, point.y() - kMarkerSize / 2, kMarkerSize, kMarkerSize};
}

double MultiLineGeometry::initialContentWidth(const std::vector<int> &counts, double xTime, double frameWidth)
{
    double widest = 0;
    for (int n : counts)
        widest = std::max(widest, (n + 1.0) * kVisibleWidth / effectiveXTime(xTime));
    return std::min(std::max(widest, frameWidth), kMaxContentWidth);
}

MultiLineGeometry::WidthPass MultiLineGeometry::widthPass(const std::vector<int> &counts, double xTime)
{
    WidthPass pass;
    const double s = sampleWidth(xTime);
    for (int n : counts) {
        if (n < 2)
            continue;
        // The last reading of a series reports s * (count + 1); earlier ones are superseded.
        const double last = std::min(s * (n + 1.0), kMaxContentWidth);
        // The two results can come from different series. With xTime 10, counts of 12 and then 9
        // report 351 and 270: sizeWidth stays 351 because 270 is not above the limit, while
        // offsetWidth becomes 270.
        if (last > kVisibleWidth)
            pass.sizeWidth = last;
        pass.offsetWidth = last;
    }
    return pass;
}

MultiLineGeometry::Content MultiLineGeometry::content(const WidthPass &pass)
{
    // A width of 270 or less changes nothing; the last wider one sets size and offset.
    Content c;
    if (pass.sizeWidth) {
        c.resize = true;
        c.width = *pass.sizeWidth + 30;
        // Brings the right end into view: a reported 351 gives width 381 and offset 111.
        c.offset = c.width - kVisibleWidth;
    }
    return c;
}

std::vector<MultiLineGeometry::Label> MultiLineGeometry::sampleLabels(int count, double height, double xTime, int from,
                                                                     int to)
{
    const double s = sampleWidth(xTime);
    std::vector<Label> labels;
    for (int k = std::max(from, 0); k <= std::min(count, to); ++k) {
        // Half the label's width is taken off to centre it on its sample; number 0 is set further
        // right, so less of it falls outside the left edge.
        const double x = k == 0 ? -5.0 : s * k - 7.5;
        labels.push_back({QRectF(x, height - kLabelBand, 15, 15), QString::number(k)});
    }
    return labels;
}

std::vector<MultiLineGeometry::Label> MultiLineGeometry::valueLabels(double containerHeight, Bounds b)
{
    std::vector<Label> labels;
    for (int i = 0; i < 8; ++i) {
        // Steps are an eighth of the range: bounds 30 to 46 give 30, 32 and so on up to 44.
        const double v = b.min + i * (b.max - b.min) / 8;
        labels.push_back({QRectF(2, containerHeight - i * containerHeight / 8 - 20, 25, 15),
                          QString::asprintf("%f", v)});
    }
    return labels;
}

std::vector<QLineF> MultiLineGeometry::grid(QSizeF size, double xTime, bool projectRecords)
{
    const double s = sampleWidth(xTime);
    const double plot = size.height() - kLabelBand;
    std::vector<QLineF> lines;
    // A line falling exactly on the right edge is left out: width 270 with 27-point samples gives
    // lines at 0 to 243.
    for (int k = 0; k < size.width() / s; ++k)
        lines.emplace_back(s * k, plot, s * k, 0);
    const double d = projectRecords ? kProjectRowHeight : s;
    for (int k = 0; k < plot / d; ++k)
        lines.emplace_back(0, plot - d * k, size.width(), plot - d * k);
    return lines;
}

double MultiLineGeometry::pinched(double xTime, bool positiveVelocity)
{
    const double t = effectiveXTime(xTime);
    // Fewer samples per width means a larger picture, so a positive velocity divides: 10 becomes
    // about 9.09, otherwise 11.
    return std::clamp(positiveVelocity ? t / 1.1 : t * 1.1, kMinXTime, kMaxXTime);
}
