/*
 * Keeps one photo and paints it centred over a scrim, while the base class does the fading;
 * opening again replaces the photo, and releasing the mouse starts the fade out.
 */
#include "PhotoOverlay.h"

#include "AppStyle.h"

#include <QMouseEvent>
#include <QPainter>

PhotoOverlay::PhotoOverlay(QWidget *screen) : FadingCover(screen), m_screen(screen)
{
    setObjectName(QStringLiteral("photoOverlay"));
    connect(screen, &QObject::destroyed, this, &QObject::deleteLater);
}

void PhotoOverlay::open(const QPixmap &photo)
{
    m_photo = photo;
    fadeIn(m_screen ? m_screen->window() : nullptr);
}

void PhotoOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    close();
}

void PhotoOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppStyle::color(AppStyle::PhotoScrim));
    if (m_photo.isNull())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Leaves at least 10 pixels on each side and enlarges small photos too: in a 400 x 800 window
    // a 1000 x 500 photo becomes 380 x 190, placed at (10, 305).
    const QSize fitted = m_photo.size().scaled(rect().size() - QSize(20, 20), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    p.drawPixmap(target, m_photo);
}
