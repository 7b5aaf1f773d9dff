/*
 * Watches a widget's presses and releases through an event filter and emits swiped when the path
 * between them qualifies, letting the events pass on to the widget.
 */
#include "SwipeGestureRecognizer.h"

#include <QMouseEvent>
#include <QWidget>

#include <cstdlib>

SwipeGestureRecognizer::SwipeGestureRecognizer(Direction direction, QWidget *view)
    : QObject(view), m_direction(direction)
{
    view->installEventFilter(this);
}

bool SwipeGestureRecognizer::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        m_start = static_cast<QMouseEvent *>(event)->position().toPoint();
        m_tracking = true;
    } else if (event->type() == QEvent::MouseButtonRelease && m_tracking) {
        m_tracking = false;
        const QPoint d = static_cast<QMouseEvent *>(event)->position().toPoint() - m_start;
        // A move of (10, -35) is an upward swipe, as 35 >= 30 and 35 > 20; (20, -35) is none, as
        // 35 is not over 40.
        const bool vertical = std::abs(d.y()) >= 30 && std::abs(d.y()) > 2 * std::abs(d.x());
        if (m_enabled && vertical && ((m_direction == Up) == (d.y() < 0)))
            emit swiped(this);
    }
    return false;
}
