/*
 * Turns readings into positions, bounds, content widths and grid lines without touching a widget.
 * widthPass() runs over the readings first, and content() turns its result into a scroll size and
 * offset; draw() makes the shapes for painting. No state is kept between calls: both passes take
 * the bounds by value and return the updated ones, which the caller must store to carry them on.
 */
#include "StatisticsLineGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

// With max 10, a reading of 12 moves it to 15.6; with min 10, a reading of 8 moves it to 5.6. One
// reading changes at most one bound.
void grow(StatisticsLineGeometry::Bounds &b, double v)
{
    if (v > b.max)
        b.max = 1.3 * v;
    else if (v < b.min)
        b.min = 0.7 * v;
}

} // namespace

// Zero, negative, infinite and NaN values become 10, so secondWidth() never divides by zero.
double StatisticsLineGeometry::effectiveXTime(double xTime)
{
    return (std::isfinite(xTime) && xTime > 0) ? xTime : 10.0;
}

// The integer division drops the part seconds: 1250 at a scale of 10 is second 12, and 12 x 27
// gives x = 324.
double StatisticsLineGeometry::xOf(qint32 recordNumble, double xTime)
{
    // Readings within one whole second share one x.
    return std::min(secondWidth(xTime) * double(recordNumble / 100), kMaxContentWidth);
}

double StatisticsLineGeometry::valueOfYCoordinate(double value, double height, Bounds b)
{
    if (b.max - b.min == 0 || !std::isfinite(b.max - b.min))
        return height / 2;
    double y = (b.max - value) * height / (b.max - b.min);
    // With bounds 0 to 10 and height 200, value 5 lies at 100. Value 0 would lie at 200, is past
    // 197 and moves up to 180; value 10 would lie at 0 and is set to 3.
    if (y > height - 3)
        y *= 0.9;
    if (y < 3 || !std::isfinite(y))
        y = 3;
    return y;
}

StatisticsLineGeometry::WidthPass StatisticsLineGeometry::widthPass(const std::vector<Sample> &samples, double xTime,
                                                                    Bounds b)
{
    WidthPass pass;
    for (size_t i = 1; i < samples.size(); ++i) {
        const double v = samples[i].value;
        // A max of 0 counts as not set yet: a reading of 10 makes it 13.
        if (b.max == 0)
            b.max = 1.3 * v;
        grow(b, v);
        const double x = xOf(samples[i].recordNumble, xTime);
        if (x > kVisibleWidth)
            pass.sizeWidth = x;
        pass.offsetWidth = x;
    }
    pass.bounds = b;
    return pass;
}

// A last x of 540 gives a content width of 570 and an offset of 300, which is the far right end
// for 270 visible points. Without a width above 270 the defaults stay: no resize, offset 0.
StatisticsLineGeometry::Content StatisticsLineGeometry::content(const WidthPass &pass, double frameHeight)
{
    Content c;
    if (pass.sizeWidth) {
        c.resize = true;
        c.lineWidth = *pass.sizeWidth;
        c.size = QSizeF(*pass.sizeWidth + 30, frameHeight);
    }
    // The newest 270 points stay in sight; a short curve scrolls back to the start.
    if (pass.offsetWidth && *pass.offsetWidth > kVisibleWidth)
        c.offset = *pass.offsetWidth + 30 - kVisibleWidth;
    return c;
}

StatisticsLineGeometry::Drawing StatisticsLineGeometry::draw(const std::vector<Sample> &samples, QSizeF rect,
                                                             double frameHeight, double xTime, Bounds b,
                                                             bool needCircle, bool needX, bool needY,
                                                             std::optional<QRectF> exposed)
{
    Drawing d;
    const double h = rect.height();
    if (!samples.empty()) {
        const double v0 = samples[0].value;
        if (b.max == 0)
            b.max = 1.3 * v0;
        if (v0 > b.max) {
            b.max = 1.3 * v0;
        } else if (v0 < b.min) {
            // A first reading of 0 below a positive min gives 0.7 x 0 = 0; -5 then puts the lower
            // bound beneath the reading.
            b.min = 0.7 * v0;
            if (b.min == 0)
                b.min = -5;
        }
        d.path.emplace_back(xOf(samples[0].recordNumble, xTime), valueOfYCoordinate(v0, h, b));
        double lastX = 0;
        for (size_t i = 1; i < samples.size(); ++i) {
            const double v = samples[i].value;
            if (b.max < v)
                b.max = 1.3 * v;
            else if (b.min > v)
                b.min = 0.7 * v;
            const double x = xOf(samples[i].recordNumble, xTime);
            // Of neighbouring readings in the same second the first sets the point. The others
            // still count for the bounds, which are updated before this check.
            if (x != lastX) {
                d.path.emplace_back(x, valueOfYCoordinate(v, h, b));
                lastX = x;
            }
        }
        // Dots are placed with the final bounds. lastX starts at 0 again, so readings at x = 0 get
        // no dot.
        if (!needCircle) {
            lastX = 0;
            for (const Sample &s : samples) {
                const double x = xOf(s.recordNumble, xTime);
                if (x != lastX) {
                    d.dots.emplace_back(x, valueOfYCoordinate(s.value, h, b));
                    lastX = x;
                }
            }
        }
    }
    d.bounds = b;
    const double s = secondWidth(xTime);
    if (needX) {
        // Line k stands at k * s. At s = 27 an exposed strip from 270 to 297 needs k = 10 and 11,
        // provided the rect reaches that far.
        const double last = std::ceil(rect.width() / s);
        const double from = exposed ? std::max(0.0, std::floor(exposed->left() / s)) : 0.0;
        const double to = exposed ? std::min(last, std::ceil(exposed->right() / s) + 1) : last;
        for (double k = from; k < to; ++k)
            d.grid.emplace_back(k * s, h, k * s, 0);
    }
    if (needY) {
        for (int k = 0; k < frameHeight / s; ++k)
            d.grid.emplace_back(0, k * s, rect.width(), k * s);
    }
    return d;
}

// From 10, a positive step gives about 9.09 and a negative one 11, held between kMinXTime and
// kMaxXTime.
double StatisticsLineGeometry::pinched(double xTime, bool positiveVelocity)
{
    const double t = effectiveXTime(xTime);
    return std::clamp(positiveVelocity ? t / 1.1 : t * 1.1, kMinXTime, kMaxXTime);
}
