#include "CurveLayer.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace {

bool whole(double v)
{
    return std::isfinite(v) && v == std::floor(v);
}

} // namespace

void CurveLayer::paint(QPainter &p, Key key, const std::function<void(QPainter &)> &draw)
{
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QTransform world = p.worldTransform();
    const QTransform device = p.deviceTransform();
    // Only a layer that lands pixel on pixel looks as the curves drawn straight onto the
    // painter do (their edges blended in another order: at most a level or two apart). The
    // ratios are powers of two so that 1 / dpr is exact.
    const bool aligned = (dpr == 1 || dpr == 2 || dpr == 4) && world.type() <= QTransform::TxTranslate
                         && device.type() <= QTransform::TxScale && device.m11() == dpr && device.m22() == dpr
                         && whole(device.dx()) && whole(device.dy()) && p.opacity() == 1.0
                         && p.compositionMode() == QPainter::CompositionMode_SourceOver && !key.size.isEmpty();
    if (!aligned) {
        draw(p);
        return;
    }
    key.dpr = dpr;
    if (!m_valid || !(key == m_key)) {
        const QSize pixels(int(std::ceil(key.size.width() * dpr)), int(std::ceil(key.size.height() * dpr)));
        if (m_image.size() != pixels)
            m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_image.fill(Qt::transparent);
        m_image.setDevicePixelRatio(dpr);
        QPainter layer(&m_image);
        draw(layer);
        layer.end();
        m_image.setDevicePixelRatio(1.0);
        m_key = std::move(key);
        m_valid = true;
        ++m_redraws;
    }
    p.save();
    p.setWorldTransform(QTransform(1 / dpr, 0, 0, 1 / dpr, world.dx(), world.dy()));
    p.drawImage(QPointF(0, 0), m_image);
    p.restore();
}
