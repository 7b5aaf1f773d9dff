#pragma once

#include "ZOVAEngineerRecordModel.h"
#include "ZOVAHistoryDetailModel.h"
#include "ZOVAHistoryModel.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// What a recording needs of the record store, called in tasks on the store service's
// writer. The default forwards to the writer's store (ZOVADBManager::defaultManager()); tests
// pass a fake to see every call or to make one fail.
class RecordingStore
{
public:
    virtual ~RecordingStore() = default;
    // Header and readings in one transaction; the new header's id, or -1 with nothing stored.
    virtual int32_t addHistoryWithDetails(const ZOVAHistoryModel &header,
                                          const std::vector<ZOVAHistoryDetailModel> &readings);
    // Readings and the record's count in one transaction.
    virtual bool addEngineerRecordDetails(int32_t engineerID, int32_t engineerRecordID,
                                          const std::vector<ZOVAHistoryDetailModel> &readings);
    virtual bool delEngineerRecordWithEngineerRecordID(int32_t engineerRecordID);
    virtual std::vector<ZOVAEngineerRecordModel> getEngineerRecordsByEngineerID(int32_t engineerID);
    virtual bool modifyEngineerRecordCount(int32_t engineerID, const std::optional<QString> &count);
    virtual bool modifyEnineerRecordFunction(const std::optional<QString> &function, int32_t engineerRecordID);

    static RecordingStore &database();
};
