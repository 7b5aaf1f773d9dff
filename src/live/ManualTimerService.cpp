/*
 * Keeps a virtual clock and a map of timers keyed by rising id; advance() is what moves the clock
 * and runs callbacks, one at a time in due order, so a test decides when time passes.
 */
#include "ManualTimerService.h"

#include <algorithm>

TimerService::Id ManualTimerService::start(int msec, bool single, Callback callback)
{
    const Id id = m_next++;
    const qint64 ms = std::max(0, msec);
    // A repeating interval is at least 1 ms: with 0 the due time would never pass the end and
    // advance() would loop forever.
    m_timers[id] = Timer{m_now + ms, single ? 0 : std::max<qint64>(1, ms), std::move(callback)};
    return id;
}

TimerService::Id ManualTimerService::singleShot(int msec, Callback callback)
{
    return start(msec, true, std::move(callback));
}

TimerService::Id ManualTimerService::repeating(int msec, Callback callback)
{
    return start(msec, false, std::move(callback));
}

void ManualTimerService::cancel(Id id)
{
    m_timers.erase(id);
}

bool ManualTimerService::isActive(Id id) const
{
    return m_timers.count(id) != 0;
}

void ManualTimerService::advance(qint64 msec)
{
    const qint64 end = m_now + std::max<qint64>(0, msec);
    for (;;) {
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            // The strict comparison lets the lower id, started earlier, win a tie.
            if (it->second.due <= end && (next == m_timers.end() || it->second.due < next->second.due))
                next = it;
        }
        if (next == m_timers.end())
            break;
        m_now = next->second.due;
        // Copied, and the timer rescheduled or erased, before the call, so the callback may cancel
        // or start timers, its own included.
        Callback cb = next->second.callback;
        if (next->second.interval > 0)
            next->second.due += next->second.interval;
        else
            m_timers.erase(next);
        if (cb)
            cb();
    }
    m_now = end;
}
