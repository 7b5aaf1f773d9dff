/*
 * Renders a widget's face once into a pixmap at device resolution, then copies it back on later
 * paints until an event drops it.
 */
#include "KeptPicture.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

void KeptPicture::draw(const QWidget &widget, const std::function<void(QPixmap &)> &paint)
{
    const qreal ratio = widget.devicePixelRatioF();
    // Sized in device pixels: a 100 x 40 widget at ratio 1.5 gets 150 x 60. Setting the ratio next
    // lets painters keep using widget coordinates.
    QPixmap picture((QSizeF(widget.size()) * ratio).toSize());
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    paint(picture);
    m_picture = picture;
    ++m_drawn;
}

void KeptPicture::paintOn(QWidget *widget) const
{
    QPainter painter(widget);
    painter.drawPixmap(0, 0, m_picture);
}

void KeptPicture::forgetOn(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::EnabledChange:
    case QEvent::ContentsRectChange:
        forget();
        break;
    default:
        break;
    }
}
