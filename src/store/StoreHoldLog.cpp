/*
 * One process-wide flag pairs a hold's warning with its end's: held sets it, freed clears it,
 * forget clears it silently.
 */
#include "StoreHoldLog.h"

#include "Logging.h"

#include <atomic>

namespace {
std::atomic<bool> g_told{false};
} // namespace

bool StoreHoldLog::held(const QString &line)
{
    // Test and set are one atomic step, so of threads racing here only one warns.
    if (!g_told.exchange(true)) {
        qCWarning(lcStore).noquote() << line;
        return true;
    }
    qCDebug(lcStore).noquote() << line;
    return false;
}

bool StoreHoldLog::freed(const QString &line)
{
    if (g_told.exchange(false)) {
        qCWarning(lcStore).noquote() << line;
        return true;
    }
    return false;
}

bool StoreHoldLog::told()
{
    return g_told.load();
}

void StoreHoldLog::forget()
{
    g_told.store(false);
}

QString StoreHoldLog::count(qint64 n, const char *one, const char *many)
{
    // Zero takes the plural: "0 recordings".
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromLatin1(n == 1 ? one : many));
}
