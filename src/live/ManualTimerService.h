#pragma once

#include "TimerService.h"

#include <map>

// Virtual time for tests: nothing fires until advance() moves the clock. Timers due at the
// same instant fire in the order they were started.
class ManualTimerService : public TimerService
{
public:
    Id singleShot(int msec, Callback callback) override;
    Id repeating(int msec, Callback callback) override;
    void cancel(Id id) override;
    bool isActive(Id id) const override;

    void advance(qint64 msec);
    qint64 now() const { return m_now; }
    int pendingCount() const { return int(m_timers.size()); }

private:
    struct Timer
    {
        qint64 due;
        qint64 interval; // 0 for single shot
        Callback callback;
    };
    Id start(int msec, bool single, Callback callback);
    std::map<Id, Timer> m_timers;
    qint64 m_now = 0;
    Id m_next = 1;
};
