#pragma once

#include <QDateTime>
#include <QString>

// The record store file at start-up, before any screen reads it. A file that is not a
// database, fails SQLite's quick check, or cannot get its tables is kept beside it under
// a new name (never overwritten or deleted) and a fresh store takes its place; a file or
// folder that cannot be written is left exactly as it is.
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
    };

    static Result check(const QString &path, const QDateTime &now = QDateTime::currentDateTime());

    // "<path>.damaged-<yyyyMMdd-HHmmss>"; a "-2", "-3"... is added while that name is taken.
    static QString damagedPath(const QString &path, const QDateTime &when);
};
