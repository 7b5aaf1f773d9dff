#include "OpaqueFill.h"

#include <QPalette>
#include <QWidget>

void OpaqueFill::apply(QWidget *widget, const QColor &colour)
{
    // Polished later, under a style sheet that gives it a background (its own or one it
    // inherits), the widget would have its fill switched off again: then it paints through
    // its parent at every change, and whether it did would hang on when polishing came.
    widget->ensurePolished();
    QPalette palette = widget->palette();
    palette.setColor(widget->backgroundRole(), colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}
