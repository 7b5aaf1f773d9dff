/*
 * Fades a widget in and out over its parent by animating an opacity effect. Subclasses call
 * fadeIn() and fadeOut(), which set the open flag before starting the animation; the flag then
 * decides whether the widget is hidden at the end. An event filter on the parent keeps the size in
 * step.
 */
#include "FadingCover.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

FadingCover::FadingCover(QWidget *parent)
    : QWidget(parent), m_effect(new QGraphicsOpacityEffect(this)), m_fade(new QPropertyAnimation(m_effect, "opacity", this))
{
    m_effect->setOpacity(0.0);
    setGraphicsEffect(m_effect);
    m_fade->setDuration(300);
    // Hiding waits for the end of the fade-out; after a fade-in the flag is set and the widget
    // stays.
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        if (!m_open)
            hide();
    });
    hide();
}

void FadingCover::fadeIn(QWidget *cover)
{
    m_open = true;
    if (cover) {
        if (parentWidget() != cover)
            setParent(cover);
        cover->installEventFilter(this);
        setGeometry(cover->rect());
    }
    raise();
    // Needed after setParent() as well, since changing the parent hides a widget.
    show();
    fadeTo(1.0);
}

void FadingCover::fadeOut()
{
    if (!m_open)
        return;
    m_open = false;
    fadeTo(0.0);
}

void FadingCover::fadeTo(qreal opacity)
{
    m_fade->stop();
    // Starts from the current opacity, so a fade-out begun at 0.4 runs from 0.4 without a jump.
    m_fade->setStartValue(m_effect->opacity());
    m_fade->setEndValue(opacity);
    m_fade->start();
}

bool FadingCover::eventFilter(QObject *watched, QEvent *event)
{
    // Earlier covers keep the filter, so only the current parent's resize counts.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return false;
}
