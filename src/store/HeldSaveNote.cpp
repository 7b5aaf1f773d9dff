#include "HeldSaveNote.h"

#include "FMDatabase.h"
#include "ZOVADBManager.h"

HeldSaveNote HeldSaveNote::of(ZOVADBManager &store, const RecordingOutbox::Result &result, bool waited,
                              bool keptFromEarlier)
{
    HeldSaveNote note;
    note.name = result.title;
    note.readings = result.readings;
    // Cut off only where readings may be missing; else it holds every reading taken.
    note.interrupted = result.interrupted && result.readingsMissing;
    note.stillRecording = result.interrupted && !result.readingsMissing;
    note.waited = waited;
    note.kept = keptFromEarlier && !result.interrupted && !waited;
    note.keptWhy = note.kept ? result.keptAtQuit : QString();
    // A record whose project was gone went into History.
    if (!result.project || result.inHistoryInstead || result.engineerID < 0)
        return note;
    const ZOVAEngineerModel project = store.getEngineerByEngineerID(result.engineerID);
    note.project = project.engineerName.value_or(QString());
    if (note.project.isEmpty())
        note.project = QStringLiteral("#%1").arg(result.engineerID);
    // The record as the store has it (renamed since, perhaps), found by its own id: a project
    // whose row could not be read lists none. Else the name the recording carries.
    const std::optional<QString> name = store.database()->stringForQuery(
        QStringLiteral("SELECT engineerRecordName FROM tb_Engineer_record WHERE engineerRecordID = ?"),
        {result.engineerRecordID});
    if (!name.value_or(QString()).isEmpty())
        note.name = *name;
    return note;
}
