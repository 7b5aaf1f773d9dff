#include "CurveRenderer.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Far-off points (an over-range reading on a live scale lies ~1e11 pt away) are pulled in
// so the rasteriser never sees huge coordinates; the visible part of a line is unchanged
// to well below a pixel.
constexpr double kFar = 100000.0;

double clampY(const ChartGeometry &g, double y)
{
    if (std::isnan(y))
        return g.bottomY + kFar;
    return std::clamp(y, g.topY - kFar, g.bottomY + kFar);
}

QPen curvePen(const CurveStyle &style)
{
    QPen pen(style.color, style.lineWidth);
    pen.setJoinStyle(Qt::BevelJoin);
    pen.setCapStyle(style.layered ? Qt::RoundCap : Qt::FlatCap);
    return pen;
}

// A dot drawn once into an image, stamped at every occupied pixel cell.
QImage dotSprite(const CurveStyle &style, double dpr, bool ring)
{
    const double extent = style.diameter + style.lineWidth + 2;
    const int side = int(std::ceil(extent * dpr)) | 1;
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    img.setDevicePixelRatio(dpr);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double c = side / dpr / 2;
    const double r = style.diameter / 2;
    if (ring) {
        p.setPen(curvePen(style));
        p.setBrush(Qt::NoBrush);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(style.layered ? QColor(Qt::black) : style.color);
    }
    p.drawEllipse(QPointF(c, c), r, r);
    return img;
}

void drawEveryPoint(QPainter &p, const ChartGeometry &g, const ChartSeries &s, IndexRange range,
                    const CurveStyle &style)
{
    std::vector<QPointF> pts;
    pts.reserve(size_t(range.size()));
    for (long long j = range.first; j <= range.last; ++j)
        pts.emplace_back(g.sampleX(j), clampY(g, g.valueY(s.values[size_t(j)])));
    const double r = style.diameter / 2;

    if (style.layered && style.showCircle) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        for (const QPointF &c : pts)
            p.drawEllipse(c, r, r);
    }
    p.setPen(curvePen(style));
    p.setBrush(Qt::NoBrush);
    for (long long j = range.first + 1; j <= range.last; ++j) {
        if (s.joinPrev[size_t(j)])
            p.drawLine(pts[size_t(j - 1 - range.first)], pts[size_t(j - range.first)]);
    }
    if (style.showCircle) {
        if (!style.layered) {
            p.setPen(Qt::NoPen);
            p.setBrush(style.color);
        }
        for (const QPointF &c : pts)
            p.drawEllipse(c, r, r);
    }
}

struct ColumnBucket
{
    long long col = 0;
    std::array<long long, 4> idx{};  // first, min, max, last
    std::array<double, 4> y{};
    bool used = false;
};

void drawDecimated(QPainter &p, const ChartGeometry &g, const ChartSeries &s, IndexRange range,
                   const CurveStyle &style, double dpr)
{
    std::vector<std::vector<QPointF>> polylines(1);
    ColumnBucket b;
    auto flush = [&]() {
        if (!b.used)
            return;
        std::array<long long, 4> order = b.idx;
        std::sort(order.begin(), order.end());
        long long prev = -1;
        for (long long j : order) {
            if (j == prev)
                continue;
            prev = j;
            const int k = j == b.idx[0] ? 0 : j == b.idx[1] ? 1 : j == b.idx[2] ? 2 : 3;
            polylines.back().emplace_back(g.sampleX(j), b.y[size_t(k)]);
        }
        b.used = false;
    };

    // Dot cells: the plot widened by what a dot can reach into it.
    const double reach = style.diameter / 2 + style.lineWidth;
    const QRectF area = g.plotRect().adjusted(-reach, -reach, reach, reach);
    const long long cellX0 = (long long)std::floor(area.left() * dpr);
    const long long cellY0 = (long long)std::floor(area.top() * dpr);
    const long long cellsW = (long long)std::ceil(area.right() * dpr) - cellX0 + 1;
    const long long cellsH = (long long)std::ceil(area.bottom() * dpr) - cellY0 + 1;
    std::vector<uint8_t> cells;
    if (style.showCircle && cellsW > 0 && cellsH > 0)
        cells.assign(size_t(cellsW * cellsH), 0);

    for (long long j = range.first; j <= range.last; ++j) {
        const double x = g.sampleX(j);
        const double y = clampY(g, g.valueY(s.values[size_t(j)]));
        if (j > range.first && !s.joinPrev[size_t(j)]) {
            flush();
            polylines.emplace_back();
        }
        const long long col = (long long)std::floor(x * dpr);
        if (b.used && col != b.col)
            flush();
        if (!b.used) {
            b.used = true;
            b.col = col;
            b.idx.fill(j);
            b.y.fill(y);
        } else {
            if (y < b.y[1]) { b.idx[1] = j; b.y[1] = y; }
            if (y > b.y[2]) { b.idx[2] = j; b.y[2] = y; }
            b.idx[3] = j;
            b.y[3] = y;
        }
        if (!cells.empty() && area.contains(x, y)) {
            const long long cx = (long long)std::floor(x * dpr) - cellX0;
            const long long cy = (long long)std::floor(y * dpr) - cellY0;
            if (cx >= 0 && cy >= 0 && cx < cellsW && cy < cellsH)
                cells[size_t(cy * cellsW + cx)] = 1;
        }
    }
    flush();

    auto stamp = [&](const QImage &sprite) {
        const double half = sprite.width() / dpr / 2;
        for (long long cy = 0; cy < cellsH; ++cy) {
            const uint8_t *row = cells.data() + cy * cellsW;
            for (long long cx = 0; cx < cellsW; ++cx) {
                if (!row[cx])
                    continue;
                const double px = (double(cx + cellX0) + 0.5) / dpr;
                const double py = (double(cy + cellY0) + 0.5) / dpr;
                p.drawImage(QPointF(px - half, py - half), sprite);
            }
        }
    };

    if (!cells.empty() && style.layered)
        stamp(dotSprite(style, dpr, false));
    p.setPen(curvePen(style));
    p.setBrush(Qt::NoBrush);
    for (const auto &line : polylines) {
        if (line.size() >= 2)
            p.drawPolyline(line.data(), int(line.size()));
    }
    if (!cells.empty())
        stamp(dotSprite(style, dpr, style.layered));
}

} // namespace

void CurveRenderer::draw(QPainter &p, const ChartGeometry &g, const ChartSeries &s, IndexRange range,
                         const CurveStyle &style, Mode mode)
{
    if (range.empty() || s.empty())
        return;
    range.last = std::min(range.last, s.size() - 1);
    range.first = std::max<long long>(0, range.first);
    if (range.empty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    if (mode == Mode::EveryPoint || g.spacing() * dpr >= 1.0)
        drawEveryPoint(p, g, s, range, style);
    else
        drawDecimated(p, g, s, range, style, dpr);
    p.restore();
}
