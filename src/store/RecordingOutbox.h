#pragma once

#include "StoreSalvage.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class OutboxReader;
class ZOVADBManager;

// The outbox: every recording not yet in a store known to be whole, one file each in
// Library/held-recordings, named in the order they were made. A recording goes in with its
// key (tb_Outbox_stored), in the same transaction as its rows; the store knows it by that
// key alone, so storing a file again — after a kill between the commit and the file's
// removal, or after a renewal lost some of its rows — never stores it twice, never brings
// back one the user deleted (a delete takes the key and the file) and never touches a
// recording made later under a reused id. A file is removed only once the store has it and
// has passed its check.
class RecordingOutbox
{
public:
    static QString folder();
    // The recordings waiting, oldest first.
    static QStringList files();

    enum class Outcome {
        Stored,        // it went in
        AlreadyStored, // the store had it whole
        Repaired,      // the store had it in part (damage took some rows): it went in again whole
        Empty,         // it holds no reading: nothing to store
        NotStored,     // the store did not take it (reason, code)
        Unreadable,    // the file holds no recording (reason)
    };
    struct Result
    {
        Outcome outcome = Outcome::NotStored;
        QString reason;       // why it was not stored, or why the file is unreadable
        int code = 0;         // SQLite's result code when the store did not take it
        QString title;        // what the user calls it
        bool interrupted = false; // cut off by a crash before it was finished
        bool readingsMissing = false; // of those, one that may lack readings taken (the system went down)
        quint64 readings = 0;     // as many as the store holds of it
        bool project = false;     // a project record's readings
        int32_t engineerID = -1;  // its project and record, where it is one
        int32_t engineerRecordID = -1;
        // A project record whose record was gone went into History as a recording instead.
        bool inHistoryInstead = false;
        // Why the quit that ended the run it was made in kept it beside the store: "Time",
        // "Held" or "Renewal" (empty: no quit noted one).
        QString keptAtQuit;
    };
    // The one way a recording goes into the store, from its outbox file: in one transaction
    // with its key, its readings streamed a batch at a time. A recording whose key the store
    // holds is left as it is (renames and edits made since stay), unless a renewal lost some
    // of it (`lost`, or fewer readings than its key stored): then it is written again whole
    // from the file under its key, its own header and its readings in the order taken. Where
    // the renewal lost keys, a recording the store holds without one is found by its start
    // and first reading, and given its key back rather than stored twice. A recording still
    // held in memory (RecordingsInMemory) is stored from there, and its file, where another
    // program cut or changed it, is written again first.
    static Result store(ZOVADBManager &store, const QString &file, const StoreSalvage::Lost *lost = nullptr);
    // The same for a recording that waits in memory (its whole bytes, RecordingSave::toBytes()),
    // under its outbox `key` where it has one.
    static Result storeBytes(ZOVADBManager &store, const QByteArray &bytes, const QByteArray &key = {},
                             const StoreSalvage::Lost *lost = nullptr);
    // A file kept beside the store at a quit: `why` is told when the next start stores it.
    static void noteKeptAtQuit(const QString &file, const QString &why);
    // The files of recordings the user deleted go with them.
    static void forget(const QList<QByteArray> &keys);
    // An unreadable entry is renamed so it is not tried again; answers the new name. One the
    // app may not read (permission) is left in place, tried again at the next start: then,
    // as where the rename fails, the answer is `file` itself.
    static QString setAside(const QString &file);

    static constexpr int BatchReadings = 4000;

private:
    static Result storeFrom(ZOVADBManager &store, std::unique_ptr<OutboxReader> reader, const QString &why,
                            const StoreSalvage::Lost *lost);
};
