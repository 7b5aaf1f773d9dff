#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class FMDatabase;
class OutboxReader;
class ZOVADBManager;

// The outbox: every recording not yet in a store known to be whole, one file each in
// Library/held-recordings, named in the order they were made. A recording goes in with its
// key, in the same transaction as its rows, so that a store can tell a recording it already
// has (a kill between the commit and the file's removal stores nothing twice); its file is
// removed only once the store has it and has passed its check.
class RecordingOutbox
{
public:
    static QString folder();
    // The recordings waiting, oldest first.
    static QStringList files();

    enum class Outcome { Stored, AlreadyStored, Deleted, NotStored, Unreadable };
    struct Result
    {
        Outcome outcome = Outcome::NotStored;
        QString reason;       // why it was not stored, or why the file is unreadable
        int code = 0;         // SQLite's result code when the store did not take it
        QString title;        // what the user calls it
        bool interrupted = false; // cut off by a crash before it was finished
        quint64 readings = 0;
    };
    // Puts the recording of `file` into the store of `db`/`store` in one transaction with its
    // key, streaming its readings; a recording whose key is there already is not stored again.
    static Result store(FMDatabase &db, ZOVADBManager &store, const QString &file);
    // The same for a recording that waits in memory (its whole bytes, RecordingSave::toBytes()),
    // under its outbox `key` where it has one.
    static Result storeBytes(FMDatabase &db, ZOVADBManager &store, const QByteArray &bytes, const QByteArray &key = {});
    // After a renewal: a recording the new store has whole stays as it is; one it has in part
    // (damage took some of its rows) goes in again; one the user deleted stays deleted
    // (Deleted); one it lacks goes in.
    static Result storeAgain(FMDatabase &db, ZOVADBManager &store, const QString &file);
    // Whether the store of `db` holds the recording with `key`.
    static bool holds(FMDatabase &db, const QByteArray &key);
    // The key of the recording in `file` (empty when unreadable).
    static QByteArray keyOf(const QString &file);
    // An unreadable entry is renamed so it is not tried again; answers the new name. One the
    // app may not read (permission) is left in place, tried again at the next start: then,
    // as where the rename fails, the answer is `file` itself.
    static QString setAside(const QString &file);

    static constexpr int BatchReadings = 4000;
    // The table of keys of recordings taken from the outbox.
    static const char *keysTableStatement();

private:
    // The reader's readings with `owner`'s ids (historyRecordID, engineerID, engineerRecordID).
    static bool insertReadings(FMDatabase &db, ZOVADBManager &store, OutboxReader &reader, const int32_t owner[3]);
    static Result storeFrom(FMDatabase &db, ZOVADBManager &store, std::unique_ptr<OutboxReader> reader,
                            const QString &why);
};
