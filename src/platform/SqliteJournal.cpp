#include "SqliteJournal.h"

#include <QFile>
#include <sqlite3.h>

namespace {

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
    // Not waiting for another program's write lock: busy is only ever answered after the
    // snapshot was read through the index, so it proves the log as well as the write would,
    // and the store's writer does not sit here for seconds while that program holds the file.
    sqlite3_busy_handler(handle, nullptr, nullptr);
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

bool SqliteJournal::useWriteAheadLog(sqlite3 *handle)
{
    return pragmaText(handle, "PRAGMA journal_mode=WAL") == "wal";
}

SqliteJournal::Mode SqliteJournal::settle(const QString &path, const QLoggingCategory &category, const char *what,
                                          Prepare prepare)
{
    const QByteArray file = QFile::encodeName(path);
    sqlite3 *probe = nullptr;
    if (sqlite3_open_v2(file.constData(), &probe, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(probe);
        return Mode::Unknown;
    }
    prepare(probe);
    // A kill at any moment still leaves one whole file: the log beside it is read back into
    // it on the next opening. The mode is kept in the file itself.
    int rc = SQLITE_OK;
    if (useWriteAheadLog(probe)) {
        rc = writeProbe(probe);
    } else {
        rc = sqlite3_extended_errcode(probe);
        // A file left in the mode cannot even be read without shared memory.
        if ((rc & 0xff) != SQLITE_IOERR) {
            qCDebug(category).noquote() << QStringLiteral("%1 stays in its rollback journal: %2")
                                               .arg(QLatin1StringView(what), QString::fromUtf8(sqlite3_errmsg(probe)));
            sqlite3_close(probe);
            return Mode::Rollback;
        }
    }
    sqlite3_close(probe);
    // Another program's lock says nothing about the mode.
    if (rc == SQLITE_OK || (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
        return Mode::WriteAheadLog;
    qCInfo(category).noquote() << QStringLiteral("write-ahead logging failed on %1: %2")
                                      .arg(QLatin1StringView(what), QLatin1StringView(sqlite3_errstr(rc)));
    // Without shared memory, a connection that takes the file in exclusive locking from its
    // first read keeps the log's index in its own memory: it copies a log left behind into
    // the file and puts it back into the rollback journal, which every connection can use.
    sqlite3 *alone = nullptr;
    QByteArray mode;
    if (sqlite3_open_v2(file.constData(), &alone, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        prepare(alone);
        exec(alone, "PRAGMA locking_mode=EXCLUSIVE");
        mode = pragmaText(alone, "PRAGMA journal_mode=DELETE");
        if (mode != "delete") {
            qCWarning(category).noquote() << QStringLiteral("the journal of %1 could not be set: %2")
                                                 .arg(QLatin1StringView(what), QString::fromUtf8(sqlite3_errmsg(alone)));
        }
    }
    sqlite3_close(alone);
    if (mode != "delete")
        return Mode::Unknown;
    qCInfo(category).noquote() << QStringLiteral("%1 uses the rollback journal: write-ahead logging does not work"
                                                 " on this file system (no shared memory maps)")
                                      .arg(QLatin1StringView(what));
    return Mode::NoSharedMemory;
}
