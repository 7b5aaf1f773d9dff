/*
 * Turns UTC milliseconds into local date-times, looking the offset up again only when the time
 * leaves the minute it was fetched for.
 */
#include "LocalClock.h"

namespace {
constexpr qint64 MinuteMs = 60 * 1000;
}

LocalClock::LocalClock(MsecsNow msecsNow, OffsetAt offsetAt)
    : m_msecsNow(std::move(msecsNow)), m_offsetAt(std::move(offsetAt))
{
    if (!m_msecsNow)
        m_msecsNow = [] { return QDateTime::currentMSecsSinceEpoch(); };
    if (!m_offsetAt)
        m_offsetAt = [](qint64 msecs) { return QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime).offsetFromUtc(); };
}

QDateTime LocalClock::now()
{
    const qint64 msecs = m_msecsNow();
    if (m_lookups == 0 || msecs < m_validFrom || msecs >= m_validUntil) {
        m_offset = m_offsetAt(msecs);
        ++m_lookups;
        // The whole minute around now; floor also for times before the epoch.
        m_validFrom = msecs - ((msecs % MinuteMs) + MinuteMs) % MinuteMs;
        // For msecs = -1 the start above is -1 - 59999 = -60000, so this end is 0.
        m_validUntil = m_validFrom + MinuteMs;
    }
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::OffsetFromUTC, m_offset);
}

QDateTime LocalClock::currentDateTime()
{
    // One clock per thread, so the kept offset needs no lock.
    thread_local LocalClock clock;
    return clock.now();
}
