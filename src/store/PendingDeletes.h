#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class FMDatabase;

// A recording, project or project record of millions of readings takes seconds to delete,
// longer than a quit may last. Such a delete is made in a form that a quit cannot undo: a
// note on disk first, then the rows the lists show (with their outbox keys) in one short
// transaction (the item is gone for the user), then its readings in short steps a quit cuts
// short. The next opening of the writer finishes them from the note before anything else
// writes (the rows too, where a kill came before they went), so no new item can take the id
// while readings of the old one remain.
class PendingDeletes
{
public:
    static constexpr int StepReadings = 20000;

    // Whose readings a delete removes.
    struct Owner
    {
        enum class Kind { Recording, Project, ProjectRecord };
        Kind kind = Kind::Recording;
        int32_t id = -1;     // the recording's, or the project's
        int32_t record = -1; // the project record's

        static Owner recording(int32_t historyRecordID) { return {Kind::Recording, historyRecordID, -1}; }
        static Owner project(int32_t engineerID) { return {Kind::Project, engineerID, -1}; }
        static Owner projectRecord(int32_t engineerID, int32_t engineerRecordID)
        {
            return {Kind::ProjectRecord, engineerID, engineerRecordID};
        }
        // One line of the note: a recording's id alone (as notes of earlier versions hold),
        // "project <id>", or "record <project id> <record id>".
        QByteArray line() const;
        static std::optional<Owner> fromLine(const QByteArray &line);
        bool operator==(const Owner &other) const = default;
    };

    // Library/store-pending-deletes: one owner a line.
    static QString notePath();
    static QList<Owner> noted();

    // Whether the owner holds more readings than one step takes.
    static bool large(FMDatabase &db, const Owner &owner);
    // Notes the delete, runs `removeRows` (the rows the lists show and their keys, one
    // transaction), then removes the readings step by step. False when the rows could not be
    // removed (nothing changed then). Where the note cannot be written, `removeRows` is not
    // run either.
    static bool remove(FMDatabase &db, const Owner &owner, const std::function<bool()> &removeRows);
    // Noted deletes are finished: `removeRows` first (a kill may have come before they went;
    // the user asked them gone), then the readings; each leaves the note once its readings
    // are gone. Call with the connection's lock held, before anything else writes on it.
    static void finish(FMDatabase &db, const std::function<bool(const Owner &)> &removeRows);
    // Stops the step that runs now, if any (at quit, from another thread): its statement is
    // undone whole, and no statement after the steps is touched.
    static void stopSteps();

private:
    // The note's owners; `tell`: a line that names none is logged.
    static QList<Owner> read(bool tell);
    static bool note(const Owner &owner);
    static void forget(const Owner &owner);
    // Removes the owner's readings in steps until none is left (true), or a quit was asked
    // (it also stops the running step: its statement is undone whole).
    static bool removeReadings(FMDatabase &db, const Owner &owner);
};
