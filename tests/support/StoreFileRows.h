#pragma once

// What another program finds in a store file: the rows of a table, read on a read-only
// connection of the test's own (-1 when the file or table cannot be read).
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <vector>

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

// The recordings and readings a copy of the store file alone holds, as a backup made by hand
// after a quit would (-1 when the copy cannot be made or read).
struct StoreFileCopy
{
    int recordings = -1;
    int readings = -1;
};

inline StoreFileCopy copyOfStoreFile(const QString &path)
{
    QTemporaryDir elsewhere;
    const QString copy = elsewhere.filePath(QStringLiteral("x.sqlite"));
    if (!elsewhere.isValid() || !QFile::copy(path, copy))
        return {};
    return {rowsIn(copy, "tb_History"), rowsIn(copy, "tb_History_detail")};
}

// The leaf pages of a table, in the order of its keys (SQLite's page statistics).
inline std::vector<qint64> leafPagesOf(const QString &path, const char *table)
{
    std::vector<qint64> pages;
    sqlite3 *db = nullptr;
    sqlite3_stmt *query = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, "SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'leaf' ORDER BY path", -1,
                              &query, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(query, 1, table, -1, SQLITE_STATIC);
        while (sqlite3_step(query) == SQLITE_ROW)
            pages.push_back(sqlite3_column_int64(query, 0));
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    return pages;
}

// Overwrites whole pages (counted from 1, 4096 bytes) with junk, as a failing disk would.
inline bool damagePages(const QString &path, const std::vector<qint64> &pages)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    for (qint64 page : pages)
        if (page < 2 || !file.seek((page - 1) * 4096) || file.write(QByteArray(4096, char(0x5a))) != 4096)
            return false;
    return true;
}
