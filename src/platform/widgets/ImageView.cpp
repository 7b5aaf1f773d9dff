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
        p.drawPixmap(rect(), m_pixmap);
        return;
    }
    QRectF target(QPointF(0, 0), m_pixmap.deviceIndependentSize());
    target.moveCenter(QRectF(rect()).center());
    p.drawPixmap(target, m_pixmap, QRectF(m_pixmap.rect()));
}
