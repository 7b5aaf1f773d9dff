#pragma once

#include "StoreCheckProgress.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

struct sqlite3;

// The whole-file check after the window, read so that it can be cut short and go on: table
// by table, a large table's rows in chunks of StoreCheckProgress::chunkRows() by rowid and
// then each of its indexes in chunks by key, each chunk a read of its own (no lock is held
// between chunks, and the check waits while the user's writes run: saves never wait for it
// on any journal). Small tables and the schema get SQLite's quick check whole. Where it got
// is kept in StoreCheckProgress after each chunk.
//
// A chunk reads every column of every row (overflow pages included) with SQLite's cell size
// check on, so a page that does not parse, points outside the file or holds a record that
// does not decode is damage; the free pages are not followed (a save that takes a damaged one
// meets the damage and renews the store as the check would).
class StoreCheckPass
{
public:
    // Asked between chunks: whether to stop (a quit, a renewal), and waited on while the
    // user's writes go first; `ownWrites` says whether this app writes the store now (a lock
    // met then is not another program's).
    struct Hooks
    {
        std::function<bool()> stop;
        std::function<void()> giveWay;
        std::function<bool()> ownWrites;
        std::function<void(bool reading)> reading;
    };

    StoreCheckPass(sqlite3 *db, const QString &path, Hooks hooks);

    // SQLITE_OK: read to its end and sound. Otherwise SQLite's (extended) code of a failed
    // read, SQLITE_CORRUPT with `answer` set when a quick check answered other than "ok",
    // or SQLITE_INTERRUPT when stopped.
    int run(QByteArray *answer);
    // How many parts a run found read before it began (its log tells it).
    int partsReadBefore() const { return m_before; }

    // Called before each step with what tells it the check was stopped (tests and the
    // benchmark cut runs short at a step of their choice with it).
    using StepWatch = std::function<void(const std::function<bool()> &stopped)>;
    static void setStepWatch(StepWatch watch);

    // One quick check statement: SQLITE_OK and "ok" in `answer`, or what failed.
    static int quickCheck(sqlite3 *db, const QByteArray &sql, QByteArray *answer);

    struct Index
    {
        QByteArray name;
        QList<QByteArray> columns; // the key's columns (quoted), the rowid after them
        QByteArray where;          // a partial index's condition
    };
    // The indexes of `table`, by name; false when one of them cannot be read by key ranges
    // (an expression, a descending column, another collation than bytes).
    static bool indexesOf(sqlite3 *db, const QByteArray &table, QList<Index> *indexes);
    // The first key, in the index's order, among the rows of `table` from `rowid` on (those a
    // save added): empty when none is in the index, false when it cannot be read.
    static bool firstKeyFrom(sqlite3 *db, const QByteArray &table, const Index &index, qint64 rowid,
                             StoreCheckProgress::Key *key);

private:
    // Whether `table` is read in chunks (large, with a rowid and plain indexes); `indexes`
    // receives them.
    bool readInChunks(const QByteArray &table, QList<Index> *indexes);
    int step(const QByteArray &part, const std::function<int(StoreCheckProgress::Key *, bool *)> &read);
    int rowsChunk(const QByteArray &table, StoreCheckProgress::Key *key, bool *finished);
    int indexChunk(const QByteArray &table, const Index &index, StoreCheckProgress::Key *key, bool *finished);

    sqlite3 *m_db;
    QString m_path;
    Hooks m_hooks;
    StoreCheckProgress m_progress;
    int m_before = 0;
};
