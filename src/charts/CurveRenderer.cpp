#include "CurveRenderer.h"

#include "AppStyle.h"
#include "CurveEnvelope.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

QPen curvePen(const CurveStyle &style)
{
    QPen pen(style.color, style.lineWidth);
    pen.setJoinStyle(Qt::BevelJoin);
    pen.setCapStyle(style.layered ? Qt::RoundCap : Qt::FlatCap);
    return pen;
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

// Round-capped, round-joined lines of a curve rasterised straight into the image the painter
// paints on: each device pixel takes the coverage of the nearest line (its distance from
// the line's centre less half the width, over one pixel of blending), so a run's overlapping
// segments blend once as the one shape they make. The stroker this replaces spends its time
// on the joins of hundreds of short segments.
// The premultiplied image a painter paints on in plain "source over", and (`box`) the
// device pixels wholly inside its clip; nullptr where it paints otherwise.
QImage *plainTarget(QPainter &p, QRect &box)
{
    QPaintDevice *device = p.device();
    if (!device || device->devType() != QInternal::Image || p.opacity() != 1.0
        || p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return nullptr;
    QImage &img = *static_cast<QImage *>(device);
    if (img.format() != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    box = img.rect();
    if (p.hasClipping()) {
        if (p.clipRegion().rectCount() > 1)
            return nullptr;
        const QRectF c = p.deviceTransform().mapRect(p.clipBoundingRect());
        box &= QRect(QPoint(int(std::ceil(c.left() - 1e-6)), int(std::ceil(c.top() - 1e-6))),
                     QPoint(int(std::floor(c.right() + 1e-6)) - 1, int(std::floor(c.bottom() + 1e-6)) - 1));
    }
    return &img;
}

namespace RoundLines {

// This thread's coverage of at least `pixels`, all zero.
std::vector<uint8_t> &coverOf(size_t pixels)
{
    thread_local std::vector<uint8_t> cover;
    if (cover.size() < pixels)
        cover.assign(pixels, 0);
    return cover;
}

bool draw(QPainter &p, const std::vector<std::vector<QPointF>> &runs, const CurveStyle &style)
{
    QRect box;
    QImage *target = plainTarget(p, box);
    const QTransform t = p.deviceTransform();
    if (!target || t.type() > QTransform::TxScale || t.m11() != t.m22() || !(t.m11() > 0)
        || style.color.alpha() != 255)
        return false;
    QImage &img = *target;
    if (box.isEmpty())
        return true;
    const double scale = t.m11();
    const double reach = style.lineWidth * scale / 2 + 0.5;  // coverage ends half a pixel out
    const double reach2 = reach * reach;
    const double full2 = reach > 1 ? (reach - 1) * (reach - 1) : -1.0;  // wholly covered within
    const int w = box.width(), h = box.height();
    // Kept from draw to draw, all zero between draws: a plot's worth of fresh pages, or of
    // clearing, costs more than the drawing.
    std::vector<uint8_t> &cover = coverOf(size_t(w) * size_t(h));
    std::vector<int> spanLo(size_t(h), w), spanHi(size_t(h), -1);  // columns reached, by row
    int rowLo = h, rowHi = -1;

    auto segment = [&](QPointF a, QPointF b) {
        const double ax = a.x() - box.left(), ay = a.y() - box.top();
        const double bx = b.x() - box.left(), by = b.y() - box.top();
        const double y0 = std::max(0.0, std::min(ay, by) - reach), y1 = std::min(double(h), std::max(ay, by) + reach);
        if (y0 >= y1 || std::max(ax, bx) + reach < 0 || std::min(ax, bx) - reach > w)
            return;
        const double dx = bx - ax, dy = by - ay;
        const double len2 = dx * dx + dy * dy;
        const int r0 = int(std::floor(y0)), r1 = std::min(h - 1, int(std::ceil(y1)));
        rowLo = std::min(rowLo, r0);
        rowHi = std::max(rowHi, r1);
        for (int row = r0; row <= r1; ++row) {
            const double py = row + 0.5;
            // The x the line passes at while within reach of this row, widened by the reach.
            double ta = 0, tb = 1;
            if (dy != 0) {
                ta = std::clamp((py - reach - ay) / dy, 0.0, 1.0);
                tb = std::clamp((py + reach - ay) / dy, 0.0, 1.0);
            }
            const double xa = ax + dx * ta, xb = ax + dx * tb;
            const int c0 = std::max(0, int(std::floor(std::min(xa, xb) - reach)));
            const int c1 = std::min(w - 1, int(std::ceil(std::max(xa, xb) + reach)));
            uint8_t *line = cover.data() + size_t(row) * size_t(w);
            spanLo[size_t(row)] = std::min(spanLo[size_t(row)], c0);
            spanHi[size_t(row)] = std::max(spanHi[size_t(row)], c1);
            for (int col = c0; col <= c1; ++col) {
                if (line[col] == 255)  // where runs cross or turn back, covered already
                    continue;
                const double px = col + 0.5;
                double u = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
                u = std::clamp(u, 0.0, 1.0);
                const double ex = px - (ax + u * dx), ey = py - (ay + u * dy);
                const double e2 = ex * ex + ey * ey;
                if (e2 >= reach2)
                    continue;
                const double d = e2 <= full2 ? 1.0 : reach - std::sqrt(e2);
                const int c = d >= 1 ? 255 : int(d * 255 + 0.5);
                if (c > line[col])
                    line[col] = uint8_t(c);
            }
        }
    };
    for (const auto &run : runs) {
        if (run.size() < 2)
            continue;
        QPointF prev = t.map(run[0]);
        for (size_t k = 1; k < run.size(); ++k) {
            const QPointF next = t.map(run[k]);
            segment(prev, next);
            prev = next;
        }
    }
    const QRgb colour = style.color.rgba();
    for (int row = std::max(0, rowLo); row <= std::min(h - 1, rowHi); ++row) {
        const uint8_t *c = cover.data() + size_t(row) * size_t(w);
        auto *dst = reinterpret_cast<QRgb *>(img.scanLine(box.top() + row)) + box.left();
        for (int col = spanLo[size_t(row)]; col <= spanHi[size_t(row)]; ++col) {
            const uint a = c[col];
            if (a == 0)
                continue;
            if (a == 255) {
                dst[col] = colour;
                continue;
            }
            // Premultiplied "source over" of the opaque colour at coverage a.
            const QRgb d = dst[col];
            const uint ia = 255 - a;
            auto mix = [a, ia](uint s, uint dd) { return (s * a + dd * ia + 127) / 255; };
            dst[col] = qRgba(int(mix(uint(qRed(colour)), uint(qRed(d)))), int(mix(uint(qGreen(colour)), uint(qGreen(d)))),
                             int(mix(uint(qBlue(colour)), uint(qBlue(d)))), int(mix(255u, uint(qAlpha(d)))));
        }
        if (spanHi[size_t(row)] >= spanLo[size_t(row)])
            std::fill(cover.begin() + qsizetype(row) * w + spanLo[size_t(row)],
                      cover.begin() + qsizetype(row) * w + spanHi[size_t(row)] + 1, uint8_t(0));
    }
    return true;
}

} // namespace RoundLines

// Where points map to device pixels by a whole-number ratio and a shift, images are put
// down in device pixels: the same pixels, without the scaled draw each one otherwise takes.
bool devicePixelAligned(const QPainter &p, double dpr)
{
    return p.worldTransform().type() <= QTransform::TxTranslate && (dpr == 1 || dpr == 2 || dpr == 4);
}

// A dot's centre is placed to a quarter of a device pixel: a quarter-pixel shift of an
// anti-aliased edge moves its shade by at most a quarter of a level's step, unseen, and
// sixteen images per look serve every position.
constexpr int kPhases = 4;

struct PlacedDot
{
    QPoint topLeft;  // device pixels
    int phaseX = 0;
    int phaseY = 0;
};

// One look of a dot at each quarter-pixel phase, drawn on first use: a dot costs a copy of
// a small image instead of an ellipse through the path filler (a ring through the stroker).
class DotSprites
{
public:
    DotSprites(const CurveStyle &style, double dpr, bool ring)
    {
        const double extent = style.diameter + style.lineWidth + 2;
        m_side = int(std::ceil(extent * dpr)) | 1;
        m_style = style;
        m_dpr = dpr;
        m_ring = ring;
    }

    PlacedDot place(double deviceX, double deviceY) const
    {
        const double qx = std::floor(deviceX * kPhases + 0.5) / kPhases;
        const double qy = std::floor(deviceY * kPhases + 0.5) / kPhases;
        // The centre of pixel k lies at k + 0.5: phase 0 is a dot on a pixel's corner.
        const double fx = std::floor(qx), fy = std::floor(qy);
        PlacedDot d;
        d.topLeft = QPoint(int(fx) - (m_side - 1) / 2, int(fy) - (m_side - 1) / 2);
        d.phaseX = int(std::lround((qx - fx) * kPhases)) % kPhases;
        d.phaseY = int(std::lround((qy - fy) * kPhases)) % kPhases;
        return d;
    }

    const QImage &image(int phaseX, int phaseY)
    {
        const size_t at = size_t(phaseY * kPhases + phaseX);
        QImage &img = m_images[at];
        if (img.isNull()) {
            img = QImage(m_side, m_side, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(m_dpr, m_dpr);
            const QPointF centre((double((m_side - 1) / 2) + double(phaseX) / kPhases) / m_dpr,
                                 (double((m_side - 1) / 2) + double(phaseY) / kPhases) / m_dpr);
            const double r = m_style.diameter / 2;
            if (m_ring) {
                p.setPen(curvePen(m_style));
                p.setBrush(Qt::NoBrush);
            } else {
                p.setPen(Qt::NoPen);
                p.setBrush(m_style.layered ? AppStyle::color(AppStyle::Ink) : m_style.color);
            }
            p.drawEllipse(centre, r, r);
            p.end();
            m_inked[at] = inkedRect(img);
        }
        return img;
    }

    // The part of a phase's image that is not wholly transparent: a stamp puts down only that,
    // the corners around a round dot leaving the picture as it was anyway.
    QRect inked(int phaseX, int phaseY)
    {
        image(phaseX, phaseY);
        return m_inked[size_t(phaseY * kPhases + phaseX)];
    }

    // Draws the image of a phase when it is not there yet; whether it drew.
    bool prepare(int phaseX, int phaseY)
    {
        const bool there = !m_images[size_t(phaseY * kPhases + phaseX)].isNull();
        image(phaseX, phaseY);
        return !there;
    }

    bool fits(const CurveStyle &style, double dpr, bool ring) const
    {
        return m_style == style && m_dpr == dpr && m_ring == ring;
    }

private:
    CurveStyle m_style;
    double m_dpr = 1;
    bool m_ring = false;
    int m_side = 1;
    std::array<QImage, size_t(kPhases * kPhases)> m_images;
    std::array<QRect, size_t(kPhases * kPhases)> m_inked;

    static QRect inkedRect(const QImage &img)
    {
        int left = img.width(), right = -1, top = img.height(), bottom = -1;
        for (int y = 0; y < img.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                if (qAlpha(line[x]) == 0 && line[x] == 0)
                    continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
    }
};

// The sprites of the looks drawn lately, each thread its own (pictures are also drawn off
// the GUI thread).
DotSprites &spritesFor(const CurveStyle &style, double dpr, bool ring)
{
    thread_local std::vector<DotSprites> kept;
    for (DotSprites &s : kept)
        if (s.fits(style, dpr, ring))
            return s;
    if (kept.size() >= 8)
        kept.erase(kept.begin());
    kept.emplace_back(style, dpr, ring);
    return kept.back();
}

// Every reading of a layered curve: black discs, the joined runs as polylines with round
// joins and caps (what the segments drawn one by one with round caps cover), rings on top.
void drawEveryPointStamped(QPainter &p, const ChartGeometry &g, const ChartSeries &s, IndexRange range,
                           const CurveStyle &style, double dpr)
{
    std::vector<QPointF> pts;
    pts.reserve(size_t(range.size()));
    for (long long j = range.first; j <= range.last; ++j)
        pts.emplace_back(g.sampleX(j), CurveEnvelope::drawnY(g, s.values[size_t(j)]));

    const QRectF reach = p.hasClipping() ? p.clipBoundingRect() : QRectF();
    const double margin = style.diameter / 2 + style.lineWidth + 1;
    // Dots wholly inside the clip of a picture's image are blended into it directly: the
    // same pixels as the painter's, without its few microseconds a dot.
    QRect inside;
    QImage *target = plainTarget(p, inside);
    auto stamp = [&](bool ring) {
        DotSprites &sprites = spritesFor(style, dpr, ring);
        const QTransform world = p.worldTransform();
        p.save();
        p.setWorldTransform(QTransform(1 / dpr, 0, 0, 1 / dpr, world.dx(), world.dy()));
        const QTransform device = p.deviceTransform();
        const bool direct = target && device.type() <= QTransform::TxTranslate && device.dx() == std::floor(device.dx())
                            && device.dy() == std::floor(device.dy());
        const QPoint shift = direct ? QPoint(int(device.dx()), int(device.dy())) : QPoint();
        for (const QPointF &c : pts) {
            if (!reach.isNull() && !reach.adjusted(-margin, -margin, margin, margin).contains(c))
                continue;
            const PlacedDot d = sprites.place(c.x() * dpr, c.y() * dpr);
            const QRect inked = sprites.inked(d.phaseX, d.phaseY);
            if (inked.isEmpty())
                continue;
            const QPoint at = d.topLeft + inked.topLeft();
            if (direct && inside.contains(QRect(at + shift, inked.size())))
                CurveRenderer::blendOver(*target, at + shift, sprites.image(d.phaseX, d.phaseY), inked);
            else
                p.drawImage(at, sprites.image(d.phaseX, d.phaseY), inked);
        }
        p.restore();
    };

    if (style.showCircle)
        stamp(false);
    std::vector<std::vector<QPointF>> runs(1);
    for (size_t k = 0; k < pts.size(); ++k) {
        if (k > 0 && !s.joinPrev[size_t(range.first + (long long)k)])
            runs.emplace_back();
        runs.back().push_back(pts[k]);
    }
    if (!RoundLines::draw(p, runs, style)) {
        QPen pen = curvePen(style);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        for (const auto &run : runs)
            if (run.size() >= 2)
                p.drawPolyline(run.data(), int(run.size()));
    }
    if (style.showCircle)
        stamp(true);
}

// A dot centred on a pixel's centre, stamped at every occupied pixel cell.
QImage dotSprite(const CurveStyle &style, double dpr, bool ring)
{
    QImage img = spritesFor(style, dpr, ring).image(kPhases / 2, kPhases / 2);
    img.setDevicePixelRatio(dpr);
    return img;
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
    if (!style.layered || !RoundLines::draw(p, env.polylines, style)) {
        p.setPen(curvePen(style));
        p.setBrush(Qt::NoBrush);
        for (const auto &line : env.polylines) {
            if (line.size() >= 2)
                p.drawPolyline(line.data(), int(line.size()));
        }
    }
    if (env.hasCells())
        stamp(dotSprite(style, dpr, style.layered));
}

} // namespace

namespace {

// Qt's own rounding of a premultiplied pixel's four channels times a / 255.
inline uint byteMul(uint x, uint a)
{
    uint t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = x + ((x >> 8) & 0xff00ff) + 0x800080;
    x &= 0xff00ff00;
    return x | t;
}

} // namespace

void CurveRenderer::blendOver(QImage &dst, QPoint at, const QImage &src, const QRect &part)
{
    uchar *base = dst.bits();
    const qsizetype stride = dst.bytesPerLine();
    for (int y = 0; y < part.height(); ++y) {
        const auto *s = reinterpret_cast<const QRgb *>(src.constScanLine(part.top() + y)) + part.left();
        auto *d = reinterpret_cast<QRgb *>(base + (at.y() + y) * stride) + at.x();
        int x = 0;
#ifdef __SSE2__
        // Four pixels at a time by the same arithmetic: an opaque source pixel's inverse alpha
        // is 0 and a transparent one's 255, and d times 255 / 255 rounds back to d exactly,
        // so no pixel needs a case of its own.
        const __m128i lowBytes = _mm_set1_epi32(0x00ff00ff), half = _mm_set1_epi16(0x80);
        for (; x + 4 <= part.width(); x += 4) {
            const __m128i sp = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + x));
            const __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + x));
            __m128i ia = _mm_srli_epi32(_mm_xor_si128(sp, _mm_set1_epi32(-1)), 24);
            ia = _mm_or_si128(ia, _mm_slli_epi32(ia, 16));
            __m128i rb = _mm_mullo_epi16(_mm_and_si128(dp, lowBytes), ia);
            __m128i ag = _mm_mullo_epi16(_mm_srli_epi16(dp, 8), ia);
            rb = _mm_srli_epi16(_mm_add_epi16(rb, _mm_add_epi16(_mm_srli_epi16(rb, 8), half)), 8);
            ag = _mm_andnot_si128(lowBytes, _mm_add_epi16(ag, _mm_add_epi16(_mm_srli_epi16(ag, 8), half)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + x), _mm_add_epi32(sp, _mm_or_si128(rb, ag)));
        }
#endif
        for (; x < part.width(); ++x) {
            const uint sp = s[x];
            if (sp >= 0xff000000u)
                d[x] = sp;
            else if (sp != 0)
                d[x] = sp + byteMul(d[x], qAlpha(~sp));
        }
    }
}

void CurveRenderer::prepareLines(QSize pixels)
{
    RoundLines::coverOf(size_t(std::max(0, pixels.width())) * size_t(std::max(0, pixels.height())));
}

bool CurveRenderer::prepareDots(const CurveStyle &style, double dpr)
{
    bool drew = false;
    for (const bool ring : {false, true}) {
        DotSprites &sprites = spritesFor(style, dpr, ring);
        for (int y = 0; y < kPhases; ++y)
            for (int x = 0; x < kPhases; ++x)
                drew = sprites.prepare(x, y) || drew;
    }
    if (drew) {
        // A thread's first curve sets up what the painter keeps for every later one (several
        // milliseconds): drawn here, with the dot images, not on the first paint after a change.
        ChartSeries sample;
        sample.assignValues({1, 2, 1, 3}, true);
        ChartGeometry g;
        g.xPoints = 4;
        QImage img(int(g.rightX * dpr), int(g.bottomY * dpr), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        QPainter p(&img);
        draw(p, g, sample, {0, sample.size() - 1}, style);
    }
    return drew;
}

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
    if (mode == Mode::EveryPoint)
        drawEveryPoint(p, g, s, range, style);
    else if (g.spacing() * dpr >= 1.0 && style.layered && devicePixelAligned(p, dpr))
        drawEveryPointStamped(p, g, s, range, style, dpr);
    else if (g.spacing() * dpr >= 1.0)
        drawEveryPoint(p, g, s, range, style);
    else
        drawDecimated(p, g, s, range, style, dpr);
    p.restore();
}
