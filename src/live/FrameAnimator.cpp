/*
 * Slides widgets to new frames and fades them through an opacity effect, with one process-wide
 * flag deciding whether a move is animated or lands at once. The flag is read as moves are set up,
 * so switching it off leaves animations already running alone. Fades are set directly and ignore
 * the flag.
 */
#include "FrameAnimator.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QWidget>

namespace {
bool g_animations = true;
} // namespace

void FrameAnimator::setEnabled(bool enabled)
{
    g_animations = enabled;
}

bool FrameAnimator::enabled()
{
    return g_animations;
}

void FrameAnimator::moveTo(const QList<QPair<QWidget *, QRect>> &moves, const std::function<void()> &done)
{
    QPropertyAnimation *last = nullptr;
    for (const auto &[w, frame] : moves) {
        if (!w)
            continue;
        if (!g_animations) {
            w->setGeometry(frame);
            continue;
        }
        auto *a = new QPropertyAnimation(w, "geometry", w);
        a->setDuration(500);
        a->setEasingCurve(QEasingCurve::InOutQuad);
        // No start value is set, so the move begins from the widget's current geometry.
        a->setEndValue(frame);
        a->start(QAbstractAnimation::DeleteWhenStopped);
        last = a;
    }
    if (!done)
        return;
    // The animations share one duration and start together in the loop, so the last one started
    // stands for the whole batch.
    if (last)
        QObject::connect(last, &QAbstractAnimation::finished, last, done);
    else
        done();
}

void FrameAnimator::setAlpha(QWidget *widget, qreal value)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(value);
    widget->setAttribute(Qt::WA_TransparentForMouseEvents, value < 0.01);
    // Left shown, a view faded out entirely is still drawn (through its effect) at every repaint
    // of anything under it, and its parts under it are all drawn with it.
    if (value < 0.01)
        widget->hide();
}

qreal FrameAnimator::alpha(QWidget *widget)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}
