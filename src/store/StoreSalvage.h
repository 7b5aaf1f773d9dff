#pragma once

#include <QString>

#include <functional>

struct sqlite3;

// Copies every row that can still be read from a damaged record store into a fresh file,
// so that a renewal keeps what the user had: the store as it was found, with every edit made
// since (a connection in write-ahead-log mode reads those from its log). Rows go over in
// ranges of row ids; a range that cannot be read is halved down to single rows, so that only
// the rows on a damaged page are left behind, whichever page it is. Nothing is held in memory
// beyond one statement's row.
class StoreSalvage
{
public:
    struct Counts
    {
        qint64 copied = 0;         // rows carried over, every table
        qint64 readingsLost = 0;   // readings the damaged store held that could not be read
        qint64 recordingsLost = 0; // recordings and project records whose header could not be read
        bool stopped = false;      // `stop` answered true: the fresh file is not whole
    };
    // Asked between statements; true ends the copy where it is (a quit).
    using Stop = std::function<bool()>;
    // `from` is the damaged store's open connection; `freshPath` a new file with our tables.
    static Counts copyReadable(sqlite3 *from, const QString &freshPath, const Stop &stop = {});
};
