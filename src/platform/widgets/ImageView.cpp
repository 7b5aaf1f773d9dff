/*
 * Draws one pixmap, stretched to the view or centred at its own size. Stretching uses a cached
 * copy in device pixels, which paintEvent rebuilds when the view's size or the screen's density no
 * longer matches.
 */
#include "ImageView.h"

#include <QPainter>

ImageView::ImageView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

ImageView::ImageView(const QPixmap &pixmap, QWidget *parent) : ImageView(parent)
{
    m_pixmap = pixmap;
}

void ImageView::setImage(const QPixmap &pixmap)
{
    m_pixmap = pixmap;
    // The new picture may need the same stretched size as the old one, and paintEvent's size test
    // alone would then keep showing the old.
    m_stretched = QPixmap();
    update();
}

void ImageView::setCentered(bool centered)
{
    m_centered = centered;
    update();
}

void ImageView::paintEvent(QPaintEvent *)
{
    if (m_pixmap.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_centered) {
        const qreal dpr = devicePixelRatioF();
        // A 100 by 50 view at a ratio of 2 needs 200 by 100 pixels.
        const QSize pixels = (QSizeF(size()) * dpr).toSize();
        if (m_stretched.size() != pixels || m_stretched.devicePixelRatio() != dpr) {
            m_stretched = m_pixmap.size() == pixels
                              ? m_pixmap
                              : m_pixmap.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            m_stretched.setDevicePixelRatio(dpr);
        }
        p.drawPixmap(0, 0, m_stretched);
        return;
    }
    QRectF target(QPointF(0, 0), m_pixmap.deviceIndependentSize());
    target.moveCenter(QRectF(rect()).center());
    p.drawPixmap(target, m_pixmap, QRectF(m_pixmap.rect()));
}
