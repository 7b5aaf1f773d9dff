#pragma once

#include <QList>
#include <QPair>
#include <QRect>
#include <QtGlobal>

#include <functional>

class QWidget;

// The live screens' layout moves and fades. Moves animate over 0.5 s (ease in-out) unless
// animations are switched off for the whole run (tests and benches).
class FrameAnimator
{
public:
    static void setEnabled(bool enabled);
    static bool enabled();
    // Moves widgets to frames; `done` runs once they are there (at once when nothing animates).
    static void moveTo(const QList<QPair<QWidget *, QRect>> &moves, const std::function<void()> &done = {});
    // A widget's opacity (the platform's alpha); 0 also lets touches through and hides it.
    static void setAlpha(QWidget *widget, qreal value);
    static qreal alpha(QWidget *widget);
};
