#pragma once

#include <QObject>
#include <QPoint>

// A vertical swipe over a widget by mouse or touch: a press and release at least 30
// points apart, mostly vertical, in the recogniser's direction. Presses that a child
// (a key, a button) takes never reach it.
class SwipeGestureRecognizer : public QObject
{
    Q_OBJECT
public:
    enum Direction { Up, Down };

    SwipeGestureRecognizer(Direction direction, QWidget *view);

    Direction direction() const { return m_direction; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

signals:
    void swiped(SwipeGestureRecognizer *recognizer);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Direction m_direction;
    bool m_enabled = true;
    bool m_tracking = false;
    QPoint m_start;
};
