#pragma once

#include <functional>

class QEvent;
class QWheelEvent;

// The statistics charts' pinch: one step per pinch event (zoom in while the scale grows),
// and Ctrl+wheel as the desktop's pinch. Each returns whether it took the event.
namespace ChartPinchInput {

bool pinchStep(QEvent *event, const std::function<void(bool positiveVelocity)> &step);
bool wheelStep(QWheelEvent *event, const std::function<void(bool positiveVelocity)> &step);

} // namespace ChartPinchInput
