#pragma once

#include <QString>

// What the live screen tells about the file that keeps the recording in progress safe from
// a crash: once when it no longer is (however often the disk refuses meanwhile), once when
// it is again, that a file someone else removed was written again, and what was lost with a
// file someone else cut (nothing, while memory holds it). An empty text: say nothing.
class OutboxSafetyNotice
{
public:
    // `toldAtStart`: the start-up report named this cause already; nothing more is said.
    QString failed(const QString &reason, bool toldAtStart = false);
    QString safeAgain();
    QString fileChanged(bool removed, quint64 lost) const;
    // The recording ended: the next one is told afresh.
    void reset() { m_unsafe = false; }
    bool unsafe() const { return m_unsafe; }

private:
    bool m_unsafe = false;
};
