#pragma once

#include "BaseDao.h"
#include "ZOVAEngineerModel.h"

class ZOVAEngineerRecordDAO;
class ZOVAHistoryDetailDAO;

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// Projects (tb_Engineer). Lists hold at most 10000 projects, oldest first.
class ZOVAEngineerDAO : public BaseDao
{
public:
    // Its records and readings go through `records` and `details`, on the same connection.
    ZOVAEngineerDAO(std::shared_ptr<FMDatabase> db, ZOVAEngineerRecordDAO &records, ZOVAHistoryDetailDAO &details);

    // Does nothing (kept for callers that name it).
    void modifyEngineer(int32_t engineerID, const QString &columnString, const QString &value);
    // No statement runs for an absent text (answers false).
    bool modifyEngineerModifyDate(int32_t engineerID, const std::optional<QString> &dateValue);
    bool modifyEngineerRecordCount(int32_t engineerID, const std::optional<QString> &countValue);
    // Stores the project and, in the same transaction, the records it carries (they keep
    // the engineerID they carry). Answers the new project's id, or -1.
    int32_t addEngineerWithModel(const ZOVAEngineerModel &engineer);
    // The project's readings, its records, then the project, in one transaction: readings
    // left behind would show up in a later project that is given the same id. (A project of
    // many readings goes through PendingDeletes instead, which removes them in steps.)
    bool delEngineerWithEngineerID(int32_t engineerID);
    // Its records and the project, in one transaction, its readings left (PendingDeletes).
    bool delEngineerRowsWithEngineerID(int32_t engineerID);
    // `ok`, where given, is false when the read failed (the list then holds what was read).
    std::vector<ZOVAEngineerModel> getAllEngineers(bool *ok = nullptr);
    std::vector<ZOVAEngineerModel> getAllEngineerswithAll();
    // A missing id gives a fresh model (id 0) without a records list.
    ZOVAEngineerModel getEngineerByEngineerID(int32_t engineerID);

    static ZOVAEngineerModel modelFromRow(const QVariantMap &row);

private:
    ZOVAEngineerRecordDAO &m_records;
    ZOVAHistoryDetailDAO &m_details;
};
