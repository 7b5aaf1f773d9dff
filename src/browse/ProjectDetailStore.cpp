/*
 * Runs the store calls behind one screen action in sequence and packs the result into a single
 * answer. Both writes end in projectWithCount, which reads the project again, so it has to come
 * after the other changes for the answer to show them.
 */
#include "ProjectDetailStore.h"

#include "Logging.h"
#include "ZOVADBManager.h"

std::vector<ZOVAEngineerRecordModel> ProjectDetailStore::records(ZOVADBManager &store, int32_t engineerID)
{
    return store.getEngineerRecordsByEngineerID(engineerID);
}

ZOVAEngineerModel ProjectDetailStore::projectWithCount(ZOVADBManager &store, int32_t engineerID)
{
    ZOVAEngineerModel project = store.getEngineerByEngineerID(engineerID);
    // A different id means the project was not found; it is handed back as it came, and no count
    // is written.
    if (project.engineerID != engineerID)
        return project;
    const QString count = QString::number(project.engineerRecordArray ? project.engineerRecordArray->size() : 0);
    // The model takes the new count only when the write succeeded, so the answer never shows a
    // count that was not stored.
    if (store.modifyEngineerRecordCount(engineerID, count))
        project.projectRecordCount = count;
    return project;
}

ProjectDetailStore::Answer ProjectDetailStore::deleteRecord(ZOVADBManager &store, int32_t engineerID,
                                                           int32_t engineerRecordID)
{
    Answer answer;
    // A refused delete keeps the record and its readings alike; once the record is gone its
    // readings follow, in steps a quit cannot undo where they are many.
    answer.stored = store.delEngineerRecordWithReadings(engineerID, engineerRecordID);
    if (!answer.stored)
        qCWarning(lcBrowse, "Projects: the record %d could not be deleted", engineerRecordID);
    answer.project = projectWithCount(store, engineerID);
    return answer;
}

ProjectDetailStore::Answer ProjectDetailStore::addRecord(ZOVADBManager &store, const ZOVAEngineerRecordModel &record)
{
    Answer answer;
    answer.recordID = store.addEngineerRecordWithModel(record);
    // A negative id means the record was refused; the answer then leaves with its project still at
    // the defaults.
    answer.stored = answer.recordID >= 0;
    if (!answer.stored)
        return answer;
    // A failure here is only logged: the record is already in, so the answer still counts as
    // stored.
    if (!store.modifyEngineerModifyDate(record.engineerID, record.engineerRecTime))
        qCWarning(lcBrowse, "Projects: the change time of project %d was not stored", record.engineerID);
    answer.project = projectWithCount(store, record.engineerID);
    return answer;
}
