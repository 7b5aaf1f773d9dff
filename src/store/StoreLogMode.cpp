/*
 * Tells write-ahead-log mode from a file's header bytes or from an open connection, and switches
 * checkpoints of that log off and on for one connection.
 */
#include "StoreLogMode.h"

#include "StoreFileHeader.h"

#include <QByteArray>

#include <sqlite3.h>

bool StoreLogMode::fileUsesLog(const QString &path)
{
    const QByteArray header = StoreFileHeader::read(path, 20);
    return header.size() == 20 && header[18] == 2 && header[19] == 2;
}

bool StoreLogMode::connectionUsesLog(sqlite3 *db)
{
    sqlite3_stmt *statement = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        wal = qstricmp(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)), "wal") == 0;
    sqlite3_finalize(statement);
    return wal;
}

void StoreLogMode::keepFileAsFound(sqlite3 *db, bool on)
{
    if (!db)
        return;
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, on ? 1 : 0, nullptr);
    // Zero turns automatic checkpoints off; 1000 pages is SQLite's own default, so switching back
    // restores its usual behaviour.
    sqlite3_wal_autocheckpoint(db, on ? 0 : 1000);
}
