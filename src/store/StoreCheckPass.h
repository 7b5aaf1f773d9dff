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
        // Closes the connection and answers a new one made as it was (null when none opens).
        std::function<sqlite3 *(sqlite3 *old)> reopen;
    };

    StoreCheckPass(sqlite3 *db, const QString &path, Hooks hooks);

    // SQLITE_OK: read to its end and sound. Otherwise SQLite's (extended) code of a failed
    // read, SQLITE_CORRUPT with `answer` set when a quick check answered other than "ok",
    // or SQLITE_INTERRUPT when stopped.
    int run(QByteArray *answer);
    // The connection the run reads on now (a reopen replaces the one it was given).
    sqlite3 *db() const { return m_db; }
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

    // Answers that this app's own work gives the check for a moment (a lock, the shared memory
    // a journal probe's brief write-ahead log asks for): the read is made again shortly.
    static bool transient(int rc);
    // How long a lock nothing of this app explains is waited for before the run answers it
    // (the store is then another program's, and the check goes on from here when it is free).
    static constexpr int PatienceMs = 3000;
    // A file left in the log by an opening that could not put it back yet is waited for longer
    // (that opening waits DB::BusyTimeoutMs for each connection that read it meanwhile).
    static constexpr int SwitchPatienceMs = 30000;
    static constexpr int RetryPauseMs = 25;

private:
    // `read` until it answers other than transient(): each time this app's own work explains
    // the answer, and while PatienceMs has not passed since the last time one did.
    int attempt(const std::function<int(StoreCheckProgress::Key *, bool *)> &read,
                StoreCheckProgress::Key *key = nullptr, bool *finished = nullptr);
    // Whether `table` is read in chunks (large, with a rowid and plain indexes); `indexes`
    // receives them. Answers SQLite's code when a lock kept it from telling.
    int readInChunks(const QByteArray &table, QList<Index> *indexes, bool *chunked);
    int step(const QByteArray &part, const std::function<int(StoreCheckProgress::Key *, bool *)> &read);
    int rowsChunk(const QByteArray &table, StoreCheckProgress::Key *key, bool *finished);
    int indexChunk(const QByteArray &table, const Index &index, StoreCheckProgress::Key *key, bool *finished);

    sqlite3 *m_db;
    QString m_path;
    Hooks m_hooks;
    StoreCheckProgress m_progress;
    int m_before = 0;
};
