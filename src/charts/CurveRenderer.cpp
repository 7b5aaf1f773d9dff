#include "CurveRenderer.h"

#include "AppStyle.h"
#include "CurveEnvelope.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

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
        p.setBrush(style.layered ? AppStyle::color(AppStyle::Ink) : style.color);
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
        pts.emplace_back(g.sampleX(j), CurveEnvelope::drawnY(g, s.values[size_t(j)]));
    const double r = style.diameter / 2;

    if (style.layered && style.showCircle) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppStyle::color(AppStyle::Ink));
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

void drawDecimated(QPainter &p, const ChartGeometry &g, const ChartSeries &s, IndexRange range,
                   const CurveStyle &style, double dpr)
{
    const CurveEnvelope env =
        CurveEnvelope::build(g, s, range, style.showCircle, style.diameter / 2 + style.lineWidth, dpr);
    auto stamp = [&](const QImage &sprite) {
        const double half = sprite.width() / dpr / 2;
        // Where points map to device pixels by a whole-number ratio and a shift, stamps are
        // placed in device pixels: the same pixels, without the scaled draw each stamp
        // otherwise takes.
        const QTransform world = p.worldTransform();
        const bool direct = world.type() <= QTransform::TxTranslate && (dpr == 1 || dpr == 2 || dpr == 4);
        QImage unit = sprite;
        if (direct) {
            unit.setDevicePixelRatio(1.0);
            p.save();
            p.setWorldTransform(QTransform(1 / dpr, 0, 0, 1 / dpr, world.dx(), world.dy()));
        }
        for (long long cy = 0; cy < env.cellsH; ++cy) {
            for (long long cx = 0; cx < env.cellsW; ++cx) {
                if (!env.cell(cx, cy))
                    continue;
                const double px = (double(cx + env.cellX0) + 0.5) / dpr;
                const double py = (double(cy + env.cellY0) + 0.5) / dpr;
                if (direct)
                    p.drawImage(QPointF((px - half) * dpr, (py - half) * dpr), unit);
                else
                    p.drawImage(QPointF(px - half, py - half), sprite);
            }
        }
        if (direct)
            p.restore();
    };

    if (env.hasCells() && style.layered)
        stamp(dotSprite(style, dpr, false));
    p.setPen(curvePen(style));
    p.setBrush(Qt::NoBrush);
    for (const auto &line : env.polylines) {
        if (line.size() >= 2)
            p.drawPolyline(line.data(), int(line.size()));
    }
    if (env.hasCells())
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
