#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

class FMDatabase;

// A recording of millions of readings takes seconds to delete, longer than a quit may last.
// Such a delete is made in a form that a quit cannot undo: a note on disk first, then the
// header and its outbox key in one short transaction (the recording is gone for the user),
// then its readings in short steps. A quit stops the steps; the next opening of the writer
// finishes them from the note before anything else writes, so no new recording can take the
// id while readings of the old one remain.
class PendingDeletes
{
public:
    static constexpr int StepReadings = 20000;

    // Library/store-pending-deletes: one recording id a line.
    static QString notePath();
    static QList<int32_t> noted();

    // Whether the recording holds more readings than one step takes.
    static bool large(FMDatabase &db, int32_t historyRecordID);
    // Notes the delete, runs `removeHeader` (the header and its key, one transaction), then
    // removes the readings step by step. False when the header could not be removed (nothing
    // changed then). Where the note cannot be written, `removeHeader` is not run either.
    static bool deleteRecording(FMDatabase &db, int32_t historyRecordID, const std::function<bool()> &removeHeader);
    // The readings of noted deletes go; each leaves the note once its readings are gone.
    // Call with the connection's lock held, before anything else writes on it.
    static void finish(FMDatabase &db);

private:
    static bool note(int32_t historyRecordID);
    static void forget(int32_t historyRecordID);
    // Removes the recording's readings in steps until none is left (true) or a quit was asked.
    static bool removeReadings(FMDatabase &db, int32_t historyRecordID);
};
