#pragma once

#include <QColor>
#include <QObject>

class QWidget;

// Lets a widget that changes often repaint alone: it is marked opaque, so Qt paints nothing
// under it, and this fills its area with the colour it stands on before it draws. Qt skips a
// style sheet's background for an opaque widget, so that background cannot do this.
class OpaqueFill : public QObject
{
public:
    static void apply(QWidget *widget, const QColor &colour);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    OpaqueFill(QWidget *widget, const QColor &colour);
    QColor _colour;
};
