#include "ProjectDetailStore.h"

#include "Logging.h"
#include "ZOVADBManager.h"

std::vector<ZOVAEngineerRecordModel> ProjectDetailStore::records(int32_t engineerID)
{
    return ZOVADBManager::defaultManager().getEngineerRecordsByEngineerID(engineerID);
}

ZOVAEngineerModel ProjectDetailStore::projectWithCount(int32_t engineerID)
{
    ZOVADBManager &store = ZOVADBManager::defaultManager();
    ZOVAEngineerModel project = store.getEngineerByEngineerID(engineerID);
    if (project.engineerID != engineerID)
        return project;
    const QString count = QString::number(project.engineerRecordArray ? project.engineerRecordArray->size() : 0);
    if (store.modifyEngineerRecordCount(engineerID, count))
        project.projectRecordCount = count;
    return project;
}

ProjectDetailStore::Answer ProjectDetailStore::deleteRecord(int32_t engineerID, int32_t engineerRecordID)
{
    ZOVADBManager &store = ZOVADBManager::defaultManager();
    Answer answer;
    // One transaction: a refused delete keeps the record and its readings alike.
    answer.stored = store.delEngineerRecordWithReadings(engineerID, engineerRecordID);
    if (!answer.stored)
        qCWarning(lcBrowse, "Projects: the record %d could not be deleted", engineerRecordID);
    answer.project = projectWithCount(engineerID);
    return answer;
}

ProjectDetailStore::Answer ProjectDetailStore::addRecord(const ZOVAEngineerRecordModel &record)
{
    ZOVADBManager &store = ZOVADBManager::defaultManager();
    Answer answer;
    answer.recordID = store.addEngineerRecordWithModel(record);
    answer.stored = answer.recordID >= 0;
    if (!answer.stored)
        return answer;
    if (!store.modifyEngineerModifyDate(record.engineerID, record.engineerRecTime))
        qCWarning(lcBrowse, "Projects: the change time of project %d was not stored", record.engineerID);
    answer.project = projectWithCount(record.engineerID);
    return answer;
}
