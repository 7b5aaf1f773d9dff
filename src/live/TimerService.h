#pragma once

#include <QtGlobal>

#include <functional>

// Timers of the live screen behind one small interface, so that its rules (long press,
// clock, sampling) run in tests on virtual time (ManualTimerService).
class TimerService
{
public:
    using Id = quint64;            // 0 is never a valid id
    using Callback = std::function<void()>;

    virtual ~TimerService() = default;
    virtual Id singleShot(int msec, Callback callback) = 0;
    virtual Id repeating(int msec, Callback callback) = 0;
    // Cancelling an unknown or finished id does nothing.
    virtual void cancel(Id id) = 0;
    virtual bool isActive(Id id) const = 0;

    // The process-wide service on the main thread's event loop.
    static TimerService &qtTimers();
};
