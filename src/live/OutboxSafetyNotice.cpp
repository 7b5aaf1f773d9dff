/*
 * One flag turns repeated failures and recoveries into single messages: failed() speaks on the way
 * into the unsafe state, safeAgain() on the way out. fileChanged() neither reads nor changes it.
 */
#include "OutboxSafetyNotice.h"

#include "LiveSupport.h"

QString OutboxSafetyNotice::failed(const QString &reason, bool toldAtStart)
{
    if (m_unsafe)
        return {};
    // Set even when the start-up report spoke already, so later failures stay silent and
    // safeAgain() still reports the recovery.
    m_unsafe = true;
    if (toldAtStart)
        return {};
    return LiveSupport::text(QStringLiteral("Outbox_Unsafe")).arg(reason);
}

QString OutboxSafetyNotice::safeAgain()
{
    if (!m_unsafe)
        return {};
    m_unsafe = false;
    return LiveSupport::text(QStringLiteral("Outbox_Safe_Again"));
}

QString OutboxSafetyNotice::fileChanged(bool removed, quint64 lost) const
{
    if (removed)
        return LiveSupport::text(QStringLiteral("Outbox_File_Removed"));
    // Written again from memory with nothing lost: the log has it, the window says nothing.
    if (lost == 0)
        return {};
    return LiveSupport::text(QStringLiteral("Outbox_File_Shortened")).arg(lost);
}
