#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

struct sqlite3;

// New indexes for a large table without one long write. A CREATE INDEX over millions of rows
// cannot be cut and resumed, so the table is copied instead, a short transaction at a time,
// into a shadow table that has the same CREATE TABLE text and the new indexes; triggers kept
// in the file mirror into it what any connection (this app's or another program's, before a
// crash or after) changes among rows already copied. Once caught up, one short transaction
// drops the triggers and swaps the names; the old table, set aside, is then emptied in short
// deletes and dropped. Rowids stay as they were, and so does the table's AUTOINCREMENT
// sequence. Every step reads where the build stands from the file, so a build cut anywhere
// (a quit, a kill, a user's write that interrupts the statement) goes on where it stopped.
// Where the disk cannot take a copy of the table, the indexes are made by plain CREATE
// INDEX statements instead, one per step.
class IndexedCopyBuild
{
public:
    enum class Progress { Done, More, Failed };

    // `indexes`: the CREATE INDEX statements the table ends with (as `table` names them);
    // `retired`: indexes on it that go.
    IndexedCopyBuild(QByteArray table, QList<QByteArray> indexes, QList<QByteArray> retired);

    // One short write on `db` (its caller holds the connection); More until the table has its
    // indexes and nothing of the build is left in the file. A statement interrupted by
    // sqlite3_interrupt or a progress handler leaves the file as before and answers More.
    Progress step(sqlite3 *db);

    // The build left a shadow table or a table set aside in the file (and goes on from there).
    static bool unfinished(sqlite3 *db, const QByteArray &table);
    static QByteArray shadowName(const QByteArray &table);
    static QByteArray asideName(const QByteArray &table);
    // A table, index or trigger a build of `table`'s indexes made (a file copied mid-build
    // holds them; `table` itself holds every row).
    static bool madeByBuild(const QByteArray &table, const QByteArray &type, const QByteArray &name,
                            const QByteArray &onTable);

    // What each copy or delete aims to last.
    static constexpr int ChunkMs = 150;
    // Fewer rows than this (or than a chunk fixed by a test) are indexed by CREATE INDEX.
    static constexpr qint64 PlainBelowRows = 20000;
    // The free space the disk must have beyond twice the file's used bytes: the copy, and a
    // write-ahead log that may hold all of it until a checkpoint.
    static constexpr qint64 MarginBytes = 64LL << 20;
    // Where free space is read from (tests); empty restores the disk's own.
    using FreeBytes = std::function<qint64(const QString &folder)>;
    static void setFreeBytes(FreeBytes source);
    // Tests: the rows each copy or delete takes (0: sized by ChunkMs), and a look at the file
    // on the build's connection after each step that changed it.
    static void setChunkRows(qint64 rows);
    enum class Did { Began, Copied, Swapped, Cleared, Dropped, Plain };
    using Observer = std::function<void(sqlite3 *db, Did did)>;
    static void setObserver(Observer observer);

private:
    Progress next(sqlite3 *db);
    Progress begin(sqlite3 *db);
    Progress copyChunk(sqlite3 *db);
    Progress clearAside(sqlite3 *db);
    Progress abandon(sqlite3 *db);
    Progress plainStep(sqlite3 *db);
    Progress dropFinalIndex(sqlite3 *db, const QByteArray &name);
    bool roomForCopy(sqlite3 *db);
    bool swap(sqlite3 *db);
    // The rows the next chunk takes, from how long `rows` took (a chunk that found the end
    // tells nothing).
    static void sized(qint64 &chunk, qint64 rows, qint64 ms);
    bool upToDate(sqlite3 *db) const;
    bool readColumns(sqlite3 *db);
    QByteArray onShadow(const QByteArray &statement) const;
    static QByteArray indexName(const QByteArray &statement);

    QByteArray m_table;
    QByteArray m_shadow;
    QByteArray m_aside;
    QList<QByteArray> m_indexes;
    QList<QByteArray> m_retired;
    QByteArray m_columns; // the columns copied, rowid first where it is no column's alias
    bool m_decided = false;
    bool m_plain = false;
    qint64 m_copyRows = 20000;
    qint64 m_deleteRows = 20000;
};
