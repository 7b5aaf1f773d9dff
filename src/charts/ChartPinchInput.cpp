/*
 * Turns a pinch gesture or a Ctrl+wheel turn into a single zoom step through the caller's
 * callback, accepting the event when it is taken.
 */
#include "ChartPinchInput.h"

#include <QGestureEvent>
#include <QWheelEvent>

namespace ChartPinchInput {

bool pinchStep(QEvent *event, const std::function<void(bool)> &step)
{
    if (event->type() != QEvent::Gesture)
        return false;
    auto *ge = static_cast<QGestureEvent *>(event);
    auto *pinch = static_cast<QPinchGesture *>(ge->gesture(Qt::PinchGesture));
    if (!pinch)
        return false;
    // A pinch event without a scale change takes no step but still counts as handled.
    if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
        step(pinch->scaleFactor() > 1.0);
    ge->accept(pinch);
    return true;
}

bool wheelStep(QWheelEvent *event, const std::function<void(bool)> &step)
{
    if (!(event->modifiers() & Qt::ControlModifier) || event->angleDelta().y() == 0)
        return false;
    step(event->angleDelta().y() > 0);
    event->accept();
    return true;
}

} // namespace ChartPinchInput
