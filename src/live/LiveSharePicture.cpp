#include "LiveSharePicture.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

QRect LiveSharePicture::captureRegion(const QRect &panel, const QRect &bounds)
{
    if (panel.isEmpty())
        return bounds.isEmpty() ? QRect(QPoint(0, 0), Size) : QRect(bounds.topLeft(), Size) & bounds;
    // Grown, never shrunk, to the picture's proportions.
    qreal width = std::max<qreal>(panel.width(), Size.width());
    qreal height = std::max<qreal>(panel.height(), Size.height());
    const qreal aspect = qreal(Size.width()) / Size.height();
    if (width / height > aspect)
        height = width / aspect;
    else
        width = height * aspect;
    QRect region(0, 0, int(std::ceil(width)), int(std::ceil(height)));
    region.moveCenter(panel.center());
    if (bounds.isEmpty())
        return region;
    // Slid inside the bounds where it fits, else started at their edge; then cut to them.
    const auto slide = [](int start, int length, int lo, int extent) {
        return length >= extent ? lo : std::clamp(start, lo, lo + extent - length);
    };
    region.moveTo(slide(region.left(), region.width(), bounds.left(), bounds.width()),
                  slide(region.top(), region.height(), bounds.top(), bounds.height()));
    return region & bounds;
}

QImage LiveSharePicture::compose(const QImage &captured, const QColor &background)
{
    QImage picture(Size, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(1.0);
    picture.fill(background);
    if (captured.isNull())
        return picture;
    // The capture may come at the screen's density: its size in points decides the fit.
    const QSizeF points = captured.deviceIndependentSize();
    const QSizeF fitted = points.scaled(QSizeF(Size), Qt::KeepAspectRatio);
    const QRectF target((Size.width() - fitted.width()) / 2, (Size.height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, captured, QRectF(captured.rect()));
    return picture;
}
