#pragma once

#include <QDateTime>

#include <functional>

// The wall-clock time as a fixed offset from UTC, for work that asks the time many times a
// second (every meter reading). Asking the C library for local time checks the time-zone
// file each time; here the offset is asked at most once per UTC minute (offsets change on
// whole minutes only, so a daylight-saving change shows from its first second) and again
// whenever the clock steps back. The answer is an OffsetFromUTC date-time: its date, time
// and texts are local, and measuring between two of them needs no time-zone lookup either.
class LocalClock
{
public:
    using MsecsNow = std::function<qint64()>;          // ms since the epoch, UTC
    using OffsetAt = std::function<int(qint64 msecs)>; // seconds ahead of UTC at that moment

    // Without sources: the system clock and the system time zone.
    explicit LocalClock(MsecsNow msecsNow = {}, OffsetAt offsetAt = {});

    QDateTime now();
    // How often the offset was looked up so far.
    int offsetLookups() const { return m_lookups; }

    // The calling thread's clock on the system sources.
    static QDateTime currentDateTime();

private:
    MsecsNow m_msecsNow;
    OffsetAt m_offsetAt;
    qint64 m_validFrom = 0;
    qint64 m_validUntil = 0; // the offset holds in [m_validFrom, m_validUntil)
    int m_offset = 0;
    int m_lookups = 0;
};
