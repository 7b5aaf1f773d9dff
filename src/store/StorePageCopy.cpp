/*
 * Copies a whole database between the live connection and a file, in either direction, through one
 * page loop. Each direction opens a second connection to the file, which closes itself on return.
 * Copying in first brings the source to the live page size; copying out ends by moving the copy to
 * the rollback journal. The steps are chained, so the first failure skips the rest and answers
 * false.
 */
#include "StorePageCopy.h"

#include "Logging.h"

#include <QByteArray>
#include <QFile>

#include <sqlite3.h>

namespace {

struct CopyConnection
{
    sqlite3 *db = nullptr;
    // SQLite can leave a handle behind even when opening fails, so it is closed after either
    // result; closing null does nothing.
    ~CopyConnection() { sqlite3_close(db); }
    bool open(const QString &path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            return true;
        }
        qCWarning(lcStore) << "cannot open" << path << (db ? sqlite3_errmsg(db) : "");
        return false;
    }
};

bool exec(sqlite3 *db, const char *sql)
{
    return db && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool copyPages(sqlite3 *from, sqlite3 *to, const StoreSalvage::Stop &stop)
{
    sqlite3_backup *b = sqlite3_backup_init(to, "main", from, "main");
    if (!b) {
        qCWarning(lcStore) << "the store's copy could not start:" << sqlite3_errmsg(to);
        return false;
    }
    int step = SQLITE_OK;
    bool stopped = false;
    // A busy or locked database ends the loop as well: SQLITE_OK alone asks for another step, and
    // SQLITE_DONE is the one good end.
    while (step == SQLITE_OK) {
        if (stop && stop()) {
            stopped = true;
            break;
        }
        step = sqlite3_backup_step(b, 1024);
    }
    // Needed after a stop too: it frees the backup and rolls back what the destination's open
    // transaction has written.
    const int finish = sqlite3_backup_finish(b);
    if (stopped) {
        qCInfo(lcStore) << "the store's copy stopped before its end";
        return false;
    }
    if (step != SQLITE_DONE || finish != SQLITE_OK) {
        qCWarning(lcStore) << "the store's copy failed:" << sqlite3_errstr(step) << sqlite3_errmsg(to);
        return false;
    }
    return true;
}

int pageSizeOf(sqlite3 *db)
{
    sqlite3_stmt *st = nullptr;
    int size = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        size = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return size;
}

// The backup API writes into a store in write-ahead-log mode only page for page of one size:
// the incoming copy is rebuilt at the live store's size first. The live store keeps its mode.
bool takeLivePageSize(sqlite3 *from, sqlite3 *live)
{
    const int wanted = pageSizeOf(live);
    if (wanted <= 0 || pageSizeOf(from) == wanted)
        return true;
    const QByteArray sql = "PRAGMA page_size=" + QByteArray::number(wanted) + "; VACUUM";
    if (exec(from, sql.constData()) && pageSizeOf(from) == wanted)
        return true;
    qCWarning(lcStore) << "the incoming store could not take the live page size:" << sqlite3_errmsg(from);
    return false;
}

} // namespace

bool StorePageCopy::copyOut(sqlite3 *live, const QString &file, const StoreSalvage::Stop &stop)
{
    CopyConnection to;
    // The copy carries the live store's journal mode in its header; it goes elsewhere as one
    // whole file.
    return live && !(stop && stop()) && to.open(file) && copyPages(live, to.db, stop)
           && exec(to.db, "PRAGMA journal_mode=DELETE");
}

bool StorePageCopy::copyIn(const QString &file, sqlite3 *live)
{
    CopyConnection from;
    return live && from.open(file) && takeLivePageSize(from.db, live) && copyPages(from.db, live, {});
}
