#include "OpaqueFill.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

OpaqueFill::OpaqueFill(QWidget *widget, const QColor &colour) : QObject(widget), _colour(colour) {}

void OpaqueFill::apply(QWidget *widget, const QColor &colour)
{
    widget->setAttribute(Qt::WA_OpaquePaintEvent);
    widget->installEventFilter(new OpaqueFill(widget, colour));
}

bool OpaqueFill::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint) {
        QPainter painter(static_cast<QWidget *>(watched));
        painter.fillRect(static_cast<QPaintEvent *>(event)->rect(), _colour);
    }
    return false;
}
