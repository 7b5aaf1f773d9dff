#include "CurveLayer.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

bool whole(double v)
{
    return std::isfinite(v) && v == std::floor(v);
}

} // namespace

bool CurveLayer::landsOnPixels(const QPainter &p)
{
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QTransform world = p.worldTransform();
    const QTransform device = p.deviceTransform();
    // Only a layer that lands pixel on pixel looks as the curves drawn straight onto the
    // painter do (their edges blended in another order: at most a level or two apart). The
    // ratios are powers of two so that 1 / dpr is exact.
    return (dpr == 1 || dpr == 2 || dpr == 4) && world.type() <= QTransform::TxTranslate
           && device.type() <= QTransform::TxScale && device.m11() == dpr && device.m22() == dpr
           && whole(device.dx()) && whole(device.dy()) && p.opacity() == 1.0
           && p.compositionMode() == QPainter::CompositionMode_SourceOver;
}

void CurveLayer::paint(QPainter &p, Key key, const std::function<void(QPainter &)> &drawCurves, bool home)
{
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QTransform world = p.worldTransform();
    if (!landsOnPixels(p) || key.rect().isEmpty()) {
        drawCurves(p);
        return;
    }
    key.dpr = dpr;
    auto kept = std::find_if(m_kept.begin(), m_kept.end(), [&key](const Picture &k) { return k.key == key; });
    if (kept == m_kept.end()) {
        m_kept.insert(m_kept.begin(), draw(std::move(key), drawCurves, home));
        ++m_redraws;
    } else if (kept != m_kept.begin()) {
        std::rotate(m_kept.begin(), kept, kept + 1);
    }
    const Picture &shown = m_kept.front();
    p.save();
    p.setWorldTransform(QTransform(1 / dpr, 0, 0, 1 / dpr, world.dx(), world.dy()));
    p.drawImage(shown.origin, shown.image);
    p.restore();
}

bool CurveLayer::prepare(Key key, const std::function<void(QPainter &)> &drawCurves, bool home)
{
    if (m_kept.empty() || key.rect().isEmpty() || key.dpr != m_kept.front().key.dpr
        || std::any_of(m_kept.begin(), m_kept.end(), [&key](const Picture &k) { return k.key == key; }))
        return false;
    m_kept.insert(m_kept.begin() + 1, draw(std::move(key), drawCurves, home));
    ++m_prepared;
    return true;
}

bool CurveLayer::reserve()
{
    if (m_kept.empty())
        return false;
    const QSize pixels = m_kept.front().image.size();
    m_spare.erase(std::remove_if(m_spare.begin(), m_spare.end(), [pixels](const QImage &i) { return i.size() != pixels; }),
                  m_spare.end());
    if (m_kept.size() + m_spare.size() >= kKept)
        return false;
    m_spare.emplace_back(pixels, QImage::Format_ARGB32_Premultiplied);
    m_spare.back().fill(Qt::transparent);
    return true;
}

void CurveLayer::reserve(QSize pixels)
{
    if (pixels.isEmpty())
        return;
    m_spare.erase(std::remove_if(m_spare.begin(), m_spare.end(), [pixels](const QImage &i) { return i.size() != pixels; }),
                  m_spare.end());
    const size_t sized = size_t(std::count_if(m_kept.begin(), m_kept.end(),
                                              [pixels](const Picture &k) { return k.image.size() == pixels; }));
    while (sized + m_spare.size() < kKept) {
        m_spare.emplace_back(pixels, QImage::Format_ARGB32_Premultiplied);
        m_spare.back().fill(Qt::transparent);
    }
}

QSize CurveLayer::pictureSize(const QRectF &plot, double dpr)
{
    const QPoint origin(int(std::floor(plot.left() * dpr)), int(std::floor(plot.top() * dpr)));
    return QSize(int(std::ceil(plot.right() * dpr)) - origin.x(), int(std::ceil(plot.bottom() * dpr)) - origin.y());
}

QImage CurveLayer::takeImage(QSize pixels)
{
    auto spare = std::find_if(m_spare.begin(), m_spare.end(), [pixels](const QImage &i) { return i.size() == pixels; });
    if (spare == m_spare.end())
        return QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    QImage image = std::move(*spare);
    m_spare.erase(spare);
    return image;
}

CurveLayer::Picture CurveLayer::draw(Key key, const std::function<void(QPainter &)> &drawCurves, bool home)
{
    const double dpr = key.dpr;
    const QRectF plot = key.rect();
    Picture picture;
    picture.origin = QPoint(int(std::floor(plot.left() * dpr)), int(std::floor(plot.top() * dpr)));
    const QSize pixels = pictureSize(plot, dpr);
    // The least recently shown picture goes, one of a zoomed view first; its memory is
    // taken over when it has the size needed.
    if (m_kept.size() >= kKept) {
        auto gone = std::find_if(m_kept.rbegin(), m_kept.rend(), [](const Picture &k) { return !k.home; });
        auto at = gone == m_kept.rend() ? m_kept.end() - 1 : std::prev(gone.base());
        if (at->image.size() == pixels)
            picture.image = std::move(at->image);
        m_kept.erase(at);
    }
    if (picture.image.size() != pixels)
        picture.image = takeImage(pixels);
    picture.image.fill(Qt::transparent);
    picture.image.setDevicePixelRatio(dpr);
    QPainter layer(&picture.image);
    layer.translate(-picture.origin.x() / dpr, -picture.origin.y() / dpr);
    drawCurves(layer);
    layer.end();
    picture.image.setDevicePixelRatio(1.0);
    picture.key = std::move(key);
    picture.home = home;
    return picture;
}
