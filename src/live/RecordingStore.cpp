#include "RecordingStore.h"

#include "StoreService.h"
#include "ZOVADBManager.h"

void RecordingStore::saveRecording(const QString &outboxFile, RecordingSave inMemory, QObject *context,
                                   std::function<void(bool)> answered)
{
    auto answer = [answered = std::move(answered)](StoreService::SaveAnswer a) {
        answered(a == StoreService::SaveAnswer::Stored);
    };
    if (!outboxFile.isEmpty())
        StoreService::instance().saveRecording(outboxFile, context, std::move(answer));
    else
        StoreService::instance().saveRecording(std::move(inMemory), context, std::move(answer));
}

bool RecordingStore::delEngineerRecordWithEngineerRecordID(ZOVADBManager &db, int32_t engineerRecordID)
{
    return db.delEngineerRecordWithEngineerRecordID(engineerRecordID);
}

std::vector<ZOVAEngineerRecordModel> RecordingStore::getEngineerRecordsByEngineerID(ZOVADBManager &db,
                                                                                   int32_t engineerID)
{
    return db.getEngineerRecordsByEngineerID(engineerID);
}

bool RecordingStore::modifyEngineerRecordCount(ZOVADBManager &db, int32_t engineerID,
                                               const std::optional<QString> &count)
{
    return db.modifyEngineerRecordCount(engineerID, count);
}

bool RecordingStore::modifyEnineerRecordFunction(ZOVADBManager &db, const std::optional<QString> &function,
                                                 int32_t engineerRecordID)
{
    return db.modifyEnineerRecordFunction(function, engineerRecordID);
}

RecordingStore &RecordingStore::database()
{
    static RecordingStore store;
    return store;
}
