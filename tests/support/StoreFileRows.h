#pragma once

// The rows of a table in a store file, read on a read-only connection of the test's own
// (-1 when the file or table cannot be read): what another program would find in it.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <sqlite3.h>

inline int rowsIn(const QString &path, const char *table)
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *count = nullptr;
    int rows = -1;
    const QByteArray sql = QByteArray("SELECT count(*) FROM ") + table;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, sql.constData(), -1, &count, nullptr) == SQLITE_OK && sqlite3_step(count) == SQLITE_ROW)
        rows = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    sqlite3_close(db);
    return rows;
}
