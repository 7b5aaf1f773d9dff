#include "DB.h"

#include "AppPaths.h"
#include "Logging.h"
#include "ZovaResources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QDateTime>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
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
// Another connection's lock is waited for a while before a statement answers busy. `writer`
// is non-null on the store service's writer connection.
int waitForLock(void *writer, int count)
{
    constexpr int stepMs = 5;
    if (writer)
        writerLockWaitMs = QDateTime::currentMSecsSinceEpoch();
    if (count * stepMs >= DB::BusyTimeoutMs)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    return 1;
}

bool exec(sqlite3 *handle, const char *sql)
{
    return sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

QByteArray pragmaText(sqlite3 *handle, const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    QByteArray answer;
    if (sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        answer = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    return answer;
}

// A write transaction that reads the schema: in write-ahead-log mode it needs the shared
// memory index, which is what fails where the file system cannot map it. Answers SQLite's
// extended code of the failure (SQLITE_OK when it worked).
int writeProbe(sqlite3 *handle)
{
    int rc = sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        rc = sqlite3_extended_errcode(handle);
    if (sqlite3_get_autocommit(handle) == 0)
        exec(handle, rc == SQLITE_OK ? "COMMIT" : "ROLLBACK");
    return rc;
}

} // namespace

qint64 DB::lastWriterLockWaitMs()
{
    return writerLockWaitMs.load();
}

void DB::waitForLocks(sqlite3 *handle, bool writer)
{
    static char writerMark;
    sqlite3_busy_handler(handle, waitForLock, writer ? &writerMark : nullptr);
}

DB::Journal DB::settleJournal(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    sqlite3 *probe = nullptr;
    if (sqlite3_open_v2(file.constData(), &probe, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(probe);
        return Journal::Unknown;
    }
    waitForLocks(probe);
    // Readers (exports, loads, the whole-file check) and the writer then never block each
    // other, and a kill at any moment still leaves one whole store: the log beside the file is
    // read back into it on the next opening. The mode is kept in the file itself. A store
    // that cannot take it (read-only, locked) stays in the rollback journal.
    int rc = SQLITE_OK;
    if (pragmaText(probe, "PRAGMA journal_mode=WAL") == "wal") {
        rc = writeProbe(probe);
    } else {
        rc = sqlite3_extended_errcode(probe);
        // A file left in the mode cannot even be read without shared memory.
        if ((rc & 0xff) != SQLITE_IOERR) {
            qCDebug(lcStore).noquote() << "the record store stays in its rollback journal:" << sqlite3_errmsg(probe);
            sqlite3_close(probe);
            noWriteAheadLog = false;
            return Journal::Rollback;
        }
    }
    sqlite3_close(probe);
    // Another program's lock says nothing about the mode.
    if (rc == SQLITE_OK || (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) {
        noWriteAheadLog = false;
        return Journal::WriteAheadLog;
    }
    qCInfo(lcStore).noquote() << "write-ahead logging failed on the record store:" << sqlite3_errstr(rc);
    // Without shared memory, a connection that takes the file in exclusive locking from its
    // first read keeps the log's index in its own memory: it copies a log left behind into
    // the file and puts it back into the rollback journal, which every connection can use.
    sqlite3 *alone = nullptr;
    QByteArray mode;
    if (sqlite3_open_v2(file.constData(), &alone, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        waitForLocks(alone);
        exec(alone, "PRAGMA locking_mode=EXCLUSIVE");
        mode = pragmaText(alone, "PRAGMA journal_mode=DELETE");
        if (mode != "delete")
            qCWarning(lcStore).noquote() << "the record store's journal could not be set:" << sqlite3_errmsg(alone);
    }
    sqlite3_close(alone);
    if (mode != "delete")
        return Journal::Unknown;
    noWriteAheadLog = true;
    qCInfo(lcStore).noquote() << "the record store uses the rollback journal: write-ahead logging does not work"
                                 " on this file system (no shared memory maps)";
    return Journal::Rollback;
}

DB::Journal DB::useWriteAheadLog(sqlite3 *handle, bool writer)
{
    waitForLocks(handle, writer);
    if (noWriteAheadLog)
        return Journal::Rollback;
    return pragmaText(handle, "PRAGMA journal_mode=WAL") == "wal" ? Journal::WriteAheadLog : Journal::Rollback;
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
        return true;
    }
    qCWarning(lcStore).noquote() << QStringLiteral("Failed to open database.");
    return false;
}

sqlite3 *DB::openReadOnly(const QString &path, int busyMs)
{
    sqlite3 *handle = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(handle);
        return nullptr;
    }
    sqlite3_busy_timeout(handle, busyMs);
    return handle;
}
