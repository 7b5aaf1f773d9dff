#pragma once

#include <QString>

struct sqlite3;

// Copies every row that can still be read from a damaged record store into a fresh file,
// so that a renewal keeps what the user had: the store as it was found, with every edit made
// since (a connection in write-ahead-log mode reads those from its log). Rows go over in
// ranges of row ids; a range that cannot be read is tried row by row, and a row that cannot
// be read is left behind. Nothing is held in memory beyond one statement's row.
class StoreSalvage
{
public:
    struct Counts
    {
        qint64 copied = 0;
        qint64 lost = 0;       // rows or ranges that could not be read
    };
    // `from` is the damaged store's open connection; `freshPath` a new file with our tables.
    static Counts copyReadable(sqlite3 *from, const QString &freshPath);
};
