/*
 * Maps readings to view coordinates and works out which readings and grid lines fall on the plot.
 * A reading's x comes from sampleX, built on spacing, and its y from valueY, built on yTransform.
 * The index searches invert sampleX by a division, then settle the answer with sampleX itself, and
 * visibleRange joins two of them into the range to draw. The grids are walked outward from the
 * zoom centre and sorted afterwards.
 */
#include "ChartGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Grid lines come every k-th step; k grows with the number of samples so that about ten
// lines stay on the plot however many readings it holds.
long long gridStride(int points, float scale)
{
    // The first division is a whole-number one, so fewer than 20 points give 0 and a stride of 1.
    // At 1000 points the stride is 50 at scale 1 and 10 at scale 5.
    const double q = double(points / 20) / double(scale);
    if (!std::isfinite(q) || q < 1)
        return 1;
    return std::max<long long>(1, (long long)std::min(q, 1e15));
}

long long roundDownToMultiple(long long i, long long k)
{
    // Starts at or below zero become 0, the zoom centre itself.
    return i <= 0 ? 0 : (i / k) * k;
}

long long roundUpToMultiple(long long i, long long k)
{
    return ((i + k - 1) / k) * k;
}

// Clamp a loop start computed in double into a range that is safe to convert.
long long toIndex(double v)
{
    // NaN and minus infinity give 0. Plus infinity gives a quarter of the largest value, which
    // leaves room for the loops to add a stride without overflow.
    if (!std::isfinite(v))
        return v > 0 ? std::numeric_limits<long long>::max() / 4 : 0;
    return (long long)std::clamp(v, -1e15, 1e15);
}

} // namespace

void ChartGeometry::setBorder(int left, int right, int top, int bottom)
{
    leftX = left;
    rightX = right;
    topY = top;
    bottomY = bottom;
}

double ChartGeometry::spacing() const
{
    if (xPoints <= 0)
        return 0;
    return samplesWidth() / xPoints * double(scale);
}

double ChartGeometry::samplesWidth() const
{
    return std::max(0.0, chartWidth() - endInset);
}

double ChartGeometry::sampleX(long long j) const
{
    // With the default border, 20 samples lie 13.5 points apart, so reading 0 sits at 63.5 and
    // reading 19 at 320, on the right edge.
    return leftX + double(j + 1) * spacing() + xOffset + deltaX;
}

float ChartGeometry::yTransform(float v) const
{
    // The value the full plot height stands for at scale 1. With the defaults that is 100 over 190
    // points, so a value of 50 lands at 210 - 95 = 115.
    const float rowsValue = float(yPoints) * graduation;
    if (rowsValue == 0.0f || !std::isfinite(rowsValue))
        return float(bottomY);
    return float(bottomY - chartHeight() * v / rowsValue * double(scale));
}

double ChartGeometry::valueY(float v) const
{
    return double(yTransform(v)) + yOffset + deltaY;
}

long long ChartGeometry::firstIndexAtOrRightOf(double x, long long n) const
{
    if (n <= 0)
        return 0;
    const double sx = spacing();
    // Written as a negated test so that NaN is caught too. With zero spacing the readings share
    // one x, and the first one answers for them all.
    if (!(sx > 0) || !std::isfinite(sx))
        return sampleX(0) >= x ? 0 : n;
    const double base = leftX + xOffset + deltaX;
    // Solves base + (j + 1) * sx >= x for j. With base 50, spacing 13.5 and x 100 it gives 3:
    // reading 3 sits at 104, reading 2 at 90.5.
    const double guess = std::ceil((x - base) / sx - 1);
    if (guess <= 0)
        return sampleX(0) >= x ? 0 : 1;
    if (guess >= double(n))
        return sampleX(n - 1) >= x ? n - 1 : n;
    long long c = (long long)guess;
    // The division can round to a neighbour of the right index. Stepping against sampleX makes the
    // answer agree with the positions that are drawn and hit.
    while (c > 0 && sampleX(c - 1) >= x)
        --c;
    while (c < n && sampleX(c) < x)
        ++c;
    return c;
}

long long ChartGeometry::lastDrawnIndex(long long n, double limitX) const
{
    if (n <= 0)
        return -1;
    // The first reading beyond the limit is still drawn; the walk stops after it.
    long long firstBeyond = 0;
    const double sx = spacing();
    if (!(sx > 0) || !std::isfinite(sx)) {
        firstBeyond = sampleX(0) > limitX ? 0 : n;
    } else {
        const double base = leftX + xOffset + deltaX;
        // The first index strictly right of the limit. With base 50, spacing 13.5 and limit 320,
        // reading 19 lies exactly on the limit and the guess is 20.
        const double guess = std::floor((limitX - base) / sx - 1) + 1;
        if (guess <= 0) {
            firstBeyond = 0;
        } else if (guess >= double(n)) {
            firstBeyond = n;
            if (sampleX(n - 1) > limitX) {
                long long c = n - 1;
                while (c > 0 && sampleX(c - 1) > limitX)
                    --c;
                firstBeyond = c;
            }
        } else {
            long long c = (long long)guess;
            while (c > 0 && sampleX(c - 1) > limitX)
                --c;
            while (c < n && sampleX(c) <= limitX)
                ++c;
            firstBeyond = c;
        }
    }
    // With no reading beyond the limit firstBeyond is n, so the last reading ends the range.
    return std::min(firstBeyond, n - 1);
}

IndexRange ChartGeometry::visibleRange(long long n, double limitX, double margin) const
{
    IndexRange r;
    r.last = lastDrawnIndex(n, limitX);
    if (r.last < 0)
        return r;
    // One reading before the first visible one: its line reaches into the plot.
    r.first = std::max<long long>(0, firstIndexAtOrRightOf(leftX - margin, n) - 1);
    // Keeps first from passing last, so a range with something to draw holds at least one reading.
    r.first = std::min(r.first, r.last);
    return r;
}

std::vector<GridLine> ChartGeometry::xGrid() const
{
    std::vector<GridLine> lines;
    if (xPoints <= 0 || !(scale > 0))
        return lines;
    const double w = chartWidth();
    // Lines follow the samples: every second one, numbered as they are.
    const double step = samplesWidth() / xPoints * 2 * double(scale);
    // Also turns away a samples width of 0, which the next statement divides by.
    if (!(step > 0) || !std::isfinite(step))
        return lines;
    // The sample number under the zoom centre, often a fraction: a centre 130 points into a 270
    // point plot of 20 samples gives about 9.63.
    const double s0 = xPoints * centerX / samplesWidth();
    const long long k = gridStride(xPoints, scale);

    auto add = [&](long long i, double x, double L) {
        // Moves the line left onto the whole sample below L. Half a step is one sample spacing, so
        // 9.63 moves by about 8.5 points, from 180 to sample 9 at 171.5.
        x -= (L - std::floor(L)) * step / 2;
        if (x < leftX || x > rightX)
            return;
        GridLine g;
        g.pos = x;
        g.ordinal = std::isfinite(L) ? (long long)std::clamp(std::floor(L), -9e18, 9e18) : 0;
        // i runs in multiples of k, so every second line of the walk carries a label, counted from
        // the zoom centre.
        if (i % (2 * k) == 0) {
            g.labelled = true;
            g.label = formatNumber(L, true);
            g.labelAt = QPointF(x - 5, bottomY);
        }
        lines.push_back(g);
    };

    // Leftward from the zoom centre; lines right of the plot are skipped without a walk.
    const double origin = centerX + xOffset;
    // The half step allows for the shift to the left in add. Rounding down to a multiple of k
    // keeps the walk on the same lines wherever it starts.
    long long i = roundDownToMultiple(toIndex(std::floor((leftX + origin - rightX - step / 2) / step)), k);
    for (; origin - double(i) * step > 0; i += k)
        add(i, leftX + origin - double(i) * step, s0 - 2.0 * double(i));
    // Rightward; lines left of the plot are skipped the same way.
    i = std::max<long long>(k, roundDownToMultiple(toIndex(std::floor(-origin / step) - 1), k));
    for (; origin + double(i) * step < w; i += k)
        add(i, leftX + origin + double(i) * step, s0 + 2.0 * double(i));
    std::sort(lines.begin(), lines.end(), [](const GridLine &a, const GridLine &b) { return a.pos < b.pos; });
    return lines;
}

std::vector<GridLine> ChartGeometry::yGrid() const
{
    std::vector<GridLine> lines;
    if (yPoints <= 0 || !(scale > 0))
        return lines;
    const double hgt = chartHeight();
    const double h = hgt / yPoints * double(scale);
    if (!(h > 0) || !std::isfinite(h))
        return lines;
    const double g = double(graduation);
    // The value at the zoom centre: a centre 95 points up a 190 point plot of 10 rows worth 10
    // each gives 50.
    const double v0 = yPoints * g * centerY / hgt;
    const long long k = gridStride(yPoints, scale);
    const double base = bottomY - centerY + yOffset;

    auto add = [&](long long i, double y, double value) {
        if (y < topY || y > bottomY)
            return;
        GridLine line;
        line.pos = y;
        if (i % (2 * k) == 0) {
            line.labelled = true;
            line.label = formatNumber(value, false);
            line.labelAt = QPointF(leftX - 45, y - 8);
            if (chartType == 0) {
                line.hasSecondLabel = true;
                line.secondLabelAt = QPointF(rightX + 5, y - 8);
            }
        }
        lines.push_back(line);
    };

    // Upward: lines are cut to whole points; one exactly on topY is never drawn.
    long long i = roundDownToMultiple(toIndex(std::floor((base - bottomY) / h)), k);
    for (; topY < base - double(i) * h; i += k)
        add(i, std::trunc(base - double(i) * h), v0 + double(i) * g);
    // Downward from the centre, not cut.
    i = std::max<long long>(1, toIndex(std::ceil((topY - base) / h)));
    i = roundUpToMultiple(i, k);
    for (; base + double(i) * h < bottomY; i += k)
        add(i, base + double(i) * h, v0 - double(i) * g);
    // Sorted by falling y, so the list runs from the bottom of the plot to the top.
    std::sort(lines.begin(), lines.end(), [](const GridLine &a, const GridLine &b) { return a.pos > b.pos; });
    return lines;
}

QString ChartGeometry::formatNumber(double x, bool isInt)
{
    if (!std::isfinite(x))
        return QString();
    const double f = std::floor(x);
    // Beyond this size the conversion to long long below could overflow, so the text is printed
    // straight from the double.
    if (std::fabs(f) >= 9.2e18)
        return QString::asprintf("%.0f", f);
    const long long n = (long long)f;
    if (x == f || isInt)
        return QString::number(n);
    QString text = QString::asprintf("%.4f", x);
    // 12.3456 has 7 characters and stays, 123.4567 has 8 and becomes 123. The text is rounded
    // before it is cut, so 999.99999 gives 1000.
    if (text.size() > 7) {
        // The integer part of the text itself, cut towards zero.
        const qsizetype dot = text.indexOf(QLatin1Char('.'));
        const QString whole = dot < 0 ? text : text.left(dot);
        bool ok = false;
        const long long cut = whole.toLongLong(&ok);
        text = ok ? QString::number(cut) : whole;
    }
    return text;
}

bool ChartGeometry::areaContains(QPointF centre, double radius, QPointF p)
{
    return p.x() >= centre.x() - radius && p.x() <= centre.x() + radius
        && p.y() >= centre.y() - radius && p.y() <= centre.y() + radius;
}
