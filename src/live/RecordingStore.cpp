#include "RecordingStore.h"

#include "ZOVADBManager.h"

int32_t RecordingStore::addHistoryWithDetails(const ZOVAHistoryModel &header,
                                              const std::vector<ZOVAHistoryDetailModel> &readings)
{
    return ZOVADBManager::defaultManager().addHistoryWithDetails(header, readings);
}

bool RecordingStore::addEngineerRecordDetails(int32_t engineerID, int32_t engineerRecordID,
                                              const std::vector<ZOVAHistoryDetailModel> &readings)
{
    return ZOVADBManager::defaultManager().addEngineerRecordDetails(engineerID, engineerRecordID, readings);
}

bool RecordingStore::delEngineerRecordWithEngineerRecordID(int32_t engineerRecordID)
{
    return ZOVADBManager::defaultManager().delEngineerRecordWithEngineerRecordID(engineerRecordID);
}

std::vector<ZOVAEngineerRecordModel> RecordingStore::getEngineerRecordsByEngineerID(int32_t engineerID)
{
    return ZOVADBManager::defaultManager().getEngineerRecordsByEngineerID(engineerID);
}

bool RecordingStore::modifyEngineerRecordCount(int32_t engineerID, const std::optional<QString> &count)
{
    return ZOVADBManager::defaultManager().modifyEngineerRecordCount(engineerID, count);
}

bool RecordingStore::modifyEnineerRecordFunction(const std::optional<QString> &function, int32_t engineerRecordID)
{
    return ZOVADBManager::defaultManager().modifyEnineerRecordFunction(function, engineerRecordID);
}

RecordingStore &RecordingStore::database()
{
    static RecordingStore store;
    return store;
}
