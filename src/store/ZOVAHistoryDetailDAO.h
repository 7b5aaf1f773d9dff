#pragma once

#include "BaseDao.h"
#include "ReadingColumns.h"
#include "ZOVAHistoryDetailModel.h"

#include <QHash>
#include <QSet>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

// Stored readings (tb_History_detail). The readings of one owner load in full, never
// capped, in insertion order; a list of readings is stored in one transaction through one
// prepared statement, so it is stored whole or not at all. A reading belongs to a recording
// or to a project record and carries -1 as the other owner; no statement picks readings by
// the owner id -1 (the indexes leave those out).
class ZOVAHistoryDetailDAO : public BaseDao
{
public:
    explicit ZOVAHistoryDetailDAO(std::shared_ptr<FMDatabase> db);

    bool modifyHistoryDetailValueNameByHistoryDetailID(int32_t historyDetailID, const std::optional<QString> &newName);
    bool modifyEngineerDetailValueNameByEngineerID(int32_t engineerID, int32_t engineerDetailID,
                                                   const std::optional<QString> &newName);
    // Stored as they are (owner ids included), in list order; an empty list stores
    // nothing and answers true.
    bool addHistoryDetailWithArr(const std::vector<ZOVAHistoryDetailModel> &details);
    bool addHistoryDetail(const ZOVAHistoryDetailModel &detail);
    // Stored with the given owner ids in place of the ones the readings carry.
    bool addHistoryDetailWithOwner(const std::vector<ZOVAHistoryDetailModel> &details, int32_t historyRecordID,
                                   int32_t engineerID, int32_t engineerRecordID);

    // At most 10000 readings of the whole table (nothing in the app lists them all).
    std::vector<ZOVAHistoryDetailModel> getAllDetail();
    std::vector<ZOVAHistoryDetailModel> getHistoryDetailByEngineerID(int32_t engineerID, int32_t engineerRecordID);
    std::vector<ZOVAHistoryDetailModel> getHistoryDetailByRecordId(int32_t historyRecordID);
    // The same readings held compactly (what the viewer and its table keep).
    ReadingColumns readingColumnsByRecordId(int32_t historyRecordID);
    ReadingColumns readingColumnsByEngineerID(int32_t engineerID, int32_t engineerRecordID);

    // One pass over the table for many owners at once (lists "with readings").
    std::unordered_map<int32_t, std::vector<ZOVAHistoryDetailModel>>
    getHistoryDetailsByRecordIds(const QSet<int32_t> &historyRecordIDs);
    static int64_t engineerKey(int32_t engineerID, int32_t engineerRecordID);
    std::unordered_map<int64_t, std::vector<ZOVAHistoryDetailModel>>
    getHistoryDetailsByEngineerKeys(const QSet<int64_t> &keys);

    // How many readings an owner holds (nullopt: the read failed); a replay after a renewal
    // writes a recording again whole where it holds fewer than it was stored with.
    std::optional<qint64> readingCountByRecordId(int32_t historyRecordID);
    std::optional<qint64> readingCountByEngineerID(int32_t engineerID, int32_t engineerRecordID);

    bool delHistoryDetailByRecordId(int32_t historyRecordID);
    bool delHistoryDetailByEngineerIDAndEngineerRecID(int32_t engineerID, int32_t engineerRecordID);
    bool delHistoryDetailByEngineerID(int32_t engineerID);

    static const QString &insertSQL();
    // The same for a group of readings at once.
    static const QString &groupInsertSQL();

private:
    bool insertDetails(const std::vector<ZOVAHistoryDetailModel> &details, bool overrideOwner,
                       int32_t historyRecordID, int32_t engineerID, int32_t engineerRecordID);
};
