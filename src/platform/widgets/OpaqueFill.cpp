/*
 * Gives a widget a solid background through its own palette, changing just its background role.
 */
#include "OpaqueFill.h"

#include <QPalette>
#include <QWidget>

void OpaqueFill::apply(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(widget->backgroundRole(), colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}
