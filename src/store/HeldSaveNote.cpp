#include "HeldSaveNote.h"

#include "ZOVADBManager.h"

HeldSaveNote HeldSaveNote::of(ZOVADBManager &store, const RecordingOutbox::Result &result, bool waited)
{
    HeldSaveNote note;
    note.name = result.title;
    note.readings = result.readings;
    note.interrupted = result.interrupted;
    note.waited = waited;
    // A record whose project was gone went into History.
    if (!result.project || result.inHistoryInstead || result.engineerID < 0)
        return note;
    const ZOVAEngineerModel project = store.getEngineerByEngineerID(result.engineerID);
    note.project = project.engineerName.value_or(QString());
    if (note.project.isEmpty())
        note.project = QStringLiteral("#%1").arg(result.engineerID);
    // A record without a name is known by its number, as its title is before it is stored.
    note.name = QStringLiteral("#%1").arg(result.engineerRecordID);
    for (const ZOVAEngineerRecordModel &record : project.engineerRecordArray.value_or(std::vector<ZOVAEngineerRecordModel>{})) {
        if (record.engineerRecordID == result.engineerRecordID && !record.engineerRecordName.value_or(QString()).isEmpty())
            note.name = *record.engineerRecordName;
    }
    return note;
}
