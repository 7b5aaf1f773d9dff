#pragma once

#include "BaseDao.h"
#include "ZOVAEngineerRecordModel.h"
#include "ZOVAHistoryDetailModel.h"

class ZOVAHistoryDetailDAO;

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// Project records (tb_Engineer_record). Lists hold at most 10000 records, oldest first;
// readings attached to listed records load in full.
class ZOVAEngineerRecordDAO : public BaseDao
{
public:
    // Its readings go through `details`, on the same connection.
    ZOVAEngineerRecordDAO(std::shared_ptr<FMDatabase> db, ZOVAHistoryDetailDAO &details);

    // No statement runs for an absent text (answers false).
    bool modifyEnineerRecordFunction(const std::optional<QString> &function, int32_t engineerRecordID);
    bool modifyEnineerRecordCount(const std::optional<QString> &count, int32_t engineerRecordID);
    // Answers the new record's id, or -1 when nothing was stored.
    int32_t addEngineerRecordWithModel(const ZOVAEngineerRecordModel &record);
    // All records in list order, in one transaction (they keep the engineerID they carry).
    bool addEngineerRecordWithArray(const std::vector<ZOVAEngineerRecordModel> &records);
    bool hasEngineerRecord(int32_t engineerRecordID, bool *ok);
    bool delEngineerRecordWithEngineerID(int32_t engineerID);
    bool delEngineerRecordWithEngineerRecordID(int32_t engineerRecordID);
    // The record and its readings, in one transaction: a failure keeps both. (A record of
    // many readings goes through PendingDeletes instead, which removes them in steps.)
    bool delEngineerRecordWithReadings(int32_t engineerID, int32_t engineerRecordID);
    std::vector<ZOVAEngineerRecordModel> getAllEngineerRecords();
    // `ok`, where given, is false when the read failed (the list then holds what was read).
    std::vector<ZOVAEngineerRecordModel> getEngineerRecordsByEngineerID(int32_t engineerID, bool *ok = nullptr);
    std::vector<ZOVAEngineerRecordModel> getEngineerRecordsByEngineerIDwithAll(int32_t engineerID);

    // Finishing a recording into a project record: writes its count (the number of
    // readings) and stores the readings with the record's ids (-1 as recording id), all in
    // one transaction.
    bool addEngineerRecordDetails(int32_t engineerID, int32_t engineerRecordID,
                                  const std::vector<ZOVAHistoryDetailModel> &details);

    // Gives every record its readings (one pass over the readings table).
    void attachDetails(std::vector<ZOVAEngineerRecordModel> &records);
    static ZOVAEngineerRecordModel modelFromRow(const QVariantMap &row);

private:
    ZOVAHistoryDetailDAO &m_details;
};
