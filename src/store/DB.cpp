#include "DB.h"

#include "AppPaths.h"
#include "Logging.h"
#include "SqliteJournal.h"
#include "StoreCheckProgress.h"
#include "ZovaResources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QDateTime>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

QString DB::databaseFilePath()
{
    return QDir(AppPaths::documents()).filePath(QStringLiteral("sample.sqlite"));
}

QString DB::templatePath()
{
    return QStringLiteral(":/sample.sqlite");
}

namespace {

std::atomic<qint64> writerLockWaitMs{0};
// Set once write-ahead logging was found not to work on the store's file system.
std::atomic<bool> noWriteAheadLog{false};
// At quit nobody waits for another program's lock any more.
std::atomic<bool> givingUp{false};
std::function<void(sqlite3 *)> &connectionSettings()
{
    static std::function<void(sqlite3 *)> settings;
    return settings;
}

void applySettings(sqlite3 *handle)
{
    if (handle && connectionSettings())
        connectionSettings()(handle);
}
// Set from a signal handler too: lock-free, so safe there.
std::atomic<bool> quitting{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Another connection's lock is waited for a while before a statement answers busy. The
// writer's connection passes where it notes that it waits.
int waitForLock(void *writerWaits, int count)
{
    constexpr int stepMs = 5;
    if (writerWaits)
        static_cast<std::atomic<qint64> *>(writerWaits)->store(QDateTime::currentMSecsSinceEpoch());
    if (count * stepMs >= DB::BusyTimeoutMs || givingUp.load())
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    return 1;
}

// The upkeep's waits end with the quit: a start held by another program's lock does not hold
// the quit for the rest of its wait.
int waitForLockUntilQuit(void *timeoutMs, int count)
{
    constexpr int stepMs = 5;
    if (count * stepMs >= int(reinterpret_cast<std::intptr_t>(timeoutMs)) || givingUp.load() || quitting.load())
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    return 1;
}

} // namespace

void DB::setConnectionSettings(std::function<void(sqlite3 *)> settings)
{
    connectionSettings() = std::move(settings);
}

void DB::waitForLocksUntilQuit(sqlite3 *handle, int timeoutMs)
{
    sqlite3_busy_handler(handle, waitForLockUntilQuit, reinterpret_cast<void *>(std::intptr_t(timeoutMs)));
}

void DB::askQuit(bool on)
{
    quitting.store(on);
}

bool DB::quitAsked()
{
    return quitting.load();
}

qint64 DB::lastWriterLockWaitMs()
{
    return writerLockWaitMs.load();
}

void DB::forgetWriterLockWait()
{
    writerLockWaitMs = 0;
}

void DB::giveUpWaiting(bool on)
{
    givingUp = on;
}

void DB::waitForLocks(sqlite3 *handle, bool writer)
{
    sqlite3_busy_handler(handle, waitForLock, writer ? &writerLockWaitMs : nullptr);
}

DB::Journal DB::settleJournal(const QString &path)
{
    // Readers (exports, loads, the whole-file check) and the writer then never block each
    // other. A store that cannot take the log (read-only, locked) stays in the rollback journal.
    // Proving the log writes the file; a whole-file check cut short still goes on after it.
    SqliteJournal::Mode mode = SqliteJournal::Mode::Unknown;
    // One proof at a time: two openings proving it at once (the writer's and a reader's) each
    // hold the file in exclusive locking to put it back from the log, and wait for each other.
    static std::mutex proving;
    std::lock_guard one(proving);
    StoreCheckProgress::keepThrough(path, [&mode, &path] {
        mode = SqliteJournal::settle(path, lcStore(), "the record store", [](sqlite3 *handle) {
            waitForLocksUntilQuit(handle);
            applySettings(handle);
        });
    });
    switch (mode) {
    case SqliteJournal::Mode::WriteAheadLog:
        noWriteAheadLog = false;
        return Journal::WriteAheadLog;
    case SqliteJournal::Mode::Rollback:
        noWriteAheadLog = false;
        return Journal::Rollback;
    case SqliteJournal::Mode::NoSharedMemory:
        noWriteAheadLog = true;
        return Journal::Rollback;
    case SqliteJournal::Mode::Unknown:
        break;
    }
    return Journal::Unknown;
}

DB::Journal DB::useWriteAheadLog(sqlite3 *handle, bool writer)
{
    waitForLocks(handle, writer);
    if (noWriteAheadLog)
        return Journal::Rollback;
    return SqliteJournal::useWriteAheadLog(handle) ? Journal::WriteAheadLog : Journal::Rollback;
}

bool DB::openStore(FMDatabase &db, bool writer)
{
    const QString path = databaseFilePath();
    if (!QFile::exists(path)) {
        zovaInitResources();
        const QString source = templatePath();
        qCDebug(lcStore).noquote() << source;
        if (!QFile::exists(source)) {
            qCDebug(lcStore).noquote() << QStringLiteral("no template %1 in the bundle; starting an empty store").arg(source);
        } else if (!QFile::copy(source, path)) {
            qCWarning(lcStore).noquote() << QStringLiteral("error: could not copy %1 to %2").arg(source, path);
        } else {
            // Files copied out of the bundle are read-only.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        }
    }
    settleJournal(path);
    std::lock_guard guard(db.lock());
    db.close();
    db.setDatabasePath(path);
    // Every use of the connection happens under its own lock, so SQLite's per-call mutex
    // would only add cost.
    if (db.openWithFlags(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX)) {
        db.setShouldCacheStatements(true);
        useWriteAheadLog(db.sqliteHandle(), writer);
        applySettings(db.sqliteHandle());
        return true;
    }
    qCWarning(lcStore).noquote() << QStringLiteral("Failed to open database.");
    return false;
}

sqlite3 *DB::openConnection(const QString &path, int flags, int busyMs)
{
    sqlite3 *handle = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, flags, nullptr) != SQLITE_OK) {
        sqlite3_close(handle);
        return nullptr;
    }
    waitForLocksUntilQuit(handle, busyMs);
    applySettings(handle);
    return handle;
}
