#pragma once

#include <QLoggingCategory>
#include <QString>

struct sqlite3;

// Write-ahead logging lets readers and a writer work at once, but it needs the shared
// memory index beside the file. Some homes (network and container file systems) cannot map
// it: SQLite answers "wal" there and then fails every statement with a disk I/O error. So
// the mode is proven on the file itself, with a real write transaction on a connection of
// its own, and given up for the rollback journal where it fails.
class SqliteJournal
{
public:
    enum class Mode {
        WriteAheadLog,
        Rollback,       // the file refused the log (read-only, not a database…): left as it was
        NoSharedMemory, // the log failed for want of shared memory: the file is back in the rollback journal
        Unknown,        // the file could not be opened, or its journal could not be set
    };
    // Sets up each connection the proof opens (a busy wait, mostly).
    using Prepare = void (*)(sqlite3 *);

    // Proves the mode on the file at `path`, making an empty one first when there is none
    // (the log can only be proven once the file exists). `what` names the file in the lines
    // logged to `category`.
    static Mode settle(const QString &path, const QLoggingCategory &category, const char *what, Prepare prepare);
    // Puts one connection into the log mode; false when it stays in the rollback journal.
    static bool useWriteAheadLog(sqlite3 *handle);
};
