#pragma once

#include <QColor>

class QWidget;

// Lets a widget that changes often repaint alone: it fills its area with the colour it stands
// on before it draws, so Qt counts it opaque and paints nothing under it. Qt's own background
// fill does it (the palette's background colour, filled automatically): no filter and no
// painter of its own at each paint. A style sheet background would not do: Qt draws none
// for a widget it counts opaque.
class OpaqueFill
{
public:
    static void apply(QWidget *widget, const QColor &colour);
};
