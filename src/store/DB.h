#pragma once

#include "FMDatabase.h"

#include <QString>

#include <functional>

struct sqlite3;

// Opens "sample.sqlite" in Documents for the store service, copying the bundled template
// there first when the file is missing and a template is shipped (":/sample.sqlite").
// Statement caching is on for every connection it opens.
class DB
{
public:
    DB() = delete;

    // Opens `db` (closed) on the store file, in the journal mode settleJournal() chose;
    // `writer`: the store service's writer, whose waits for another program's lock are told
    // by lastWriterLockWaitMs(). False, with a log line, when it could not be opened.
    static bool openStore(FMDatabase &db, bool writer);
    // A connection of its own on `path` with sqlite3_open_v2's `flags` (the whole-file
    // check's), with the busy wait of `busyMs`; null when it cannot be opened.
    static sqlite3 *openConnection(const QString &path, int flags, int busyMs);

    // Documents/sample.sqlite: the one record store file.
    static QString databaseFilePath();
    static QString templatePath();

    // How long a statement waits for another connection's lock before it answers busy.
    static constexpr int BusyTimeoutMs = 5000;

    enum class Journal { WriteAheadLog, Rollback, Unknown };
    // Puts the store file into write-ahead-log mode and proves the mode with a real write
    // transaction on a connection of its own (SqliteJournal; a missing file is made first):
    // a home without shared-memory maps answers "wal" and then fails every statement. There
    // the file goes back to the rollback journal (readers and the writer then take turns).
    static Journal settleJournal(const QString &path);
    // A connection to the store in the mode settleJournal() chose, with the busy wait.
    static Journal useWriteAheadLog(sqlite3 *handle, bool writer = false);
    // The busy wait alone (connections that read what another set up); a writer's waits are
    // told by lastWriterLockWaitMs().
    static void waitForLocks(sqlite3 *handle, bool writer = false);
    // While on, a busy wait gives up at once (quitting).
    static void giveUpWaiting(bool on);
    // The busy wait of a connection of the service's own upkeep (the start's probes, the
    // check): up to `timeoutMs`, and no longer once a quit was asked.
    static void waitForLocksUntilQuit(sqlite3 *handle, int timeoutMs = BusyTimeoutMs);
    // A quit was asked (a signal, or the service's shutdown): the upkeep's waits for another
    // program's lock end at once. Safe in a signal handler.
    static void askQuit(bool on);
    static bool quitAsked();

    // What the store service sets on every connection these open on the store file (its
    // journal probes included), once it is open.
    static void setConnectionSettings(std::function<void(sqlite3 *)> settings);

    // Milliseconds since the epoch when the store service's writer last waited for another
    // program's lock (0: never).
    static qint64 lastWriterLockWaitMs();
    // A closed service's writer waits for nothing: the next start does not take a wait of
    // the last run's for another program's hold.
    static void forgetWriterLockWait();
};
