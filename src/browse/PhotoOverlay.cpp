#include "PhotoOverlay.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

PhotoOverlay::PhotoOverlay(QWidget *screen)
    : QWidget(screen), m_screen(screen), m_effect(new QGraphicsOpacityEffect(this)),
      m_fade(new QPropertyAnimation(m_effect, "opacity", this))
{
    setObjectName(QStringLiteral("photoOverlay"));
    m_effect->setOpacity(0.0);
    setGraphicsEffect(m_effect);
    m_fade->setDuration(300);
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        if (!m_open)
            hide();
    });
    connect(screen, &QObject::destroyed, this, &QObject::deleteLater);
    hide();
}

void PhotoOverlay::open(const QPixmap &photo)
{
    m_photo = photo;
    m_open = true;
    QWidget *cover = m_screen ? m_screen->window() : nullptr;
    if (cover && parentWidget() != cover)
        setParent(cover);
    if (cover) {
        cover->installEventFilter(this);
        setGeometry(cover->rect());
    }
    raise();
    show();
    fadeTo(1.0);
}

void PhotoOverlay::close()
{
    if (!m_open)
        return;
    m_open = false;
    fadeTo(0.0);
}

void PhotoOverlay::fadeTo(qreal opacity)
{
    m_fade->stop();
    m_fade->setStartValue(m_effect->opacity());
    m_fade->setEndValue(opacity);
    m_fade->start();
}

bool PhotoOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return false;
}

void PhotoOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    close();
}

void PhotoOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 225));
    if (m_photo.isNull())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize fitted = m_photo.size().scaled(rect().size() - QSize(20, 20), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    p.drawPixmap(target, m_photo);
}
