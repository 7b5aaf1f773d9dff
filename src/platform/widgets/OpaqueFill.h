#pragma once

#include <QColor>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

// Lets a widget that changes often repaint alone: it fills what it repaints with the colour it
// stands on before it draws, and tells Qt so, which then paints nothing under it. The colour is
// the widget's own: a palette background with auto-fill would not hold, as the app's style
// sheet switches auto-fill off and puts its own palette back whenever it polishes the widget
// again (and a rule it cached for another widget may meet this one).
template <class Base>
class OpaqueFill : public Base
{
public:
    using Base::Base;

    // An invalid or see-through colour gives the widget back to Qt's own background.
    void setFill(const QColor &colour)
    {
        m_fill = colour;
        this->setAttribute(Qt::WA_OpaquePaintEvent, colour.isValid() && colour.alpha() == 255);
        this->update();
    }
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (this->testAttribute(Qt::WA_OpaquePaintEvent)) {
            QPainter painter(this);
            painter.fillRect(event->rect(), m_fill);
        }
        Base::paintEvent(event);
    }

private:
    QColor m_fill;
};
