#pragma once

#include <QDateTime>
#include <QString>

// The record store file at start-up, before any screen reads it. A file that is not a
// database, fails SQLite's quick check, or cannot get its tables is kept beside it under
// a new name (never overwritten or deleted) and a fresh store takes its place; a file or
// folder that cannot be written is left exactly as it is.
//
// The quick check reads the whole file, which takes seconds on a large store; the start-up
// asks for Depth::Header before the window (the file header, the schema and the tables)
// and runs checkContents() on the store worker after it, holding writes until it is done.
class RecordStoreCheck
{
public:
    enum class Outcome {
        Sound,      // usable as it is (tables created where missing)
        Absent,     // no file yet: a fresh one is created on first use
        Renewed,    // damaged: kept as keptPath, a fresh store in its place
        NotKept,    // damaged, and it could not be moved aside: left in place
        Unwritable, // cannot be written: left in place, nothing can be saved
    };
    enum class Problem { None, NotDatabase, Malformed, Tables, ReadOnlyFile, ReadOnlyFolder };

    struct Result
    {
        Outcome outcome = Outcome::Sound;
        Problem problem = Problem::None;
        QString keptPath;
        // Whether the quick check ran; a Header check of a sound file leaves it for later.
        bool contentsChecked = false;
    };
    // Header: the quick check is left out where the file has every table and index (the
    // store as this app leaves it); otherwise it runs, as nothing is written before it.
    enum class Depth { Full, Header };

    static Result check(const QString &path, const QDateTime &now = QDateTime::currentDateTime(),
                        Depth depth = Depth::Full);
    // The quick check of a file that passed check(path, now, Depth::Header), on a connection
    // of its own so readers of the store go on meanwhile; a damaged file is kept aside and
    // renewed as check() does. Call it where no write can run meanwhile.
    static Result checkContents(const QString &path, const QDateTime &now = QDateTime::currentDateTime());
    // Whether a sound store file lacks any of the reading indexes or still holds one they
    // replace (an older store).
    static bool indexesMissing(const QString &path);

    // "<path>.damaged-<yyyyMMdd-HHmmss>"; a "-2", "-3"... is added while that name is taken.
    static QString damagedPath(const QString &path, const QDateTime &when);
};
