/*
 * Keeps one reason per thread, where empty means no failure, so a blank reason becomes "unknown
 * error".
 */
#include "StoreFailure.h"

namespace {
thread_local QString t_failure;
}

void StoreFailure::note(const QString &reason)
{
    if (t_failure.isEmpty())
        t_failure = reason.isEmpty() ? QStringLiteral("unknown error") : reason;
}

QString StoreFailure::take()
{
    QString reason;
    reason.swap(t_failure);
    return reason;
}
