#pragma once

#include <QString>

#include <atomic>

// A database from outside the app (the cloud folder) is data, not code. Only the rows of
// the store's own tables are taken, into a fresh file made by the store's own statements;
// a file whose schema holds anything else (a trigger, a view, a table that is not ours) is
// refused whole, because whatever it carried would run inside the store later. Indexes on
// our tables are accepted and left behind: the store makes its own.
class BackupImport
{
public:
    enum class Verdict {
        Accepted,
        NotDatabase,   // no SQLite file
        Damaged,       // fails the quick check or cannot be read through
        NoTables,      // none of our tables: restoring it would wipe the store
        ForeignSchema, // holds more than our tables and their indexes
        WriteFailed,   // the fresh file could not be written
        Stopped,       // `stop` was set while the file was read
    };
    struct Result
    {
        Verdict verdict = Verdict::NotDatabase;
        QString detail; // for ForeignSchema: what was found ("trigger wipe, view v")
    };

    // Reads `backupPath` (a private copy: a WAL file is switched to the rollback journal)
    // and, when it is accepted, writes the fresh store to `targetPath`, replacing it.
    // Reading stops once `stop` is set.
    static Result build(const QString &backupPath, const QString &targetPath, const std::atomic<bool> *stop = nullptr);
    // The verdict build() would give, read where the file lies without writing beside it
    // (a file in the cloud folder that is about to be replaced).
    static Result inspect(const QString &backupPath, const std::atomic<bool> *stop = nullptr);
};
