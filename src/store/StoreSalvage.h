#pragma once

#include <QSet>
#include <QString>

#include <functional>

struct sqlite3;

// Copies every row that can still be read from a damaged record store into a fresh file,
// so that a renewal keeps what the user had: the store as it was found, with every edit made
// since (a connection in write-ahead-log mode reads those from its log). Rows go over in
// ranges of row ids; a range that cannot be read is halved down to single rows, so that only
// the rows on a damaged page are left behind. A table whose tree cannot be walked from its
// top (its root or an inner page damaged, or the file's first page) is read from its leaf
// pages themselves (StorePages), in one pass over the file. Nothing is held in memory beyond
// one page's rows.
class StoreSalvage
{
public:
    // What the copy could not read, for the replay of the outbox: a recording it names goes
    // in again whole from its outbox file, where that is still there.
    struct Lost
    {
        bool keys = false;          // rows of the outbox's keys (tb_Outbox_stored) are missing
        QSet<qint32> headers;       // recordings kept under a "Recovered" header of the salvage's
        QSet<qint32> records;       // project records likewise
        QSet<qint32> readingsOf;    // recordings that hold fewer readings than their header said
        QSet<qint32> recordReadingsOf; // project records likewise
        bool any() const
        {
            return keys || !headers.isEmpty() || !records.isEmpty() || !readingsOf.isEmpty()
                   || !recordReadingsOf.isEmpty();
        }
        // Kept on disk (Library/store-lost) from the copy on, so a replay in a later run (a
        // renewal the next start finished, a kill before the replay) knows it too.
        void keep() const;
        static Lost kept();
        // Once the outbox is empty nothing is left to write again.
        static void forget();
    };
    struct Counts
    {
        qint64 copied = 0;         // rows carried over, every table
        qint64 readingsLost = 0;   // readings the damaged store held that could not be read
        qint64 recordingsLost = 0; // recordings and project records whose header could not be read
        // Rows of another table (presets, projects...) may not have read: no count tells how
        // many, but a backup may still hold them.
        bool otherRowsLost = false;
        bool stopped = false;      // `stop` answered true: the fresh file is not whole
        qint64 fromPages = 0;      // rows read from leaf pages the tree no longer reached
        Lost lost;
    };
    // Asked between statements; true ends the copy where it is (a quit).
    using Stop = std::function<bool()>;
    // `from` is the damaged store's open connection; `freshPath` a new file with our tables.
    static Counts copyReadable(sqlite3 *from, const QString &freshPath, const Stop &stop = {});
};
