#include "ZOVAEngineerRecordDAO.h"

#include "StoreLock.h"
#include "StoreTransaction.h"
#include "ZOVAHistoryDetailDAO.h"

namespace {
const QString kTable = QStringLiteral("tb_Engineer_record");
}

ZOVAEngineerRecordDAO &ZOVAEngineerRecordDAO::defaultDAO()
{
    static ZOVAEngineerRecordDAO dao;
    return dao;
}

ZOVAEngineerRecordModel ZOVAEngineerRecordDAO::modelFromRow(const QVariantMap &row)
{
    ZOVAEngineerRecordModel m;
    m.engineerID = integer(row, QStringLiteral("engineerID"));
    m.engineerRecordID = integer(row, QStringLiteral("engineerRecordID"));
    m.engineerRecordName = text(row, QStringLiteral("engineerRecordName"));
    m.engineerRecordNote = text(row, QStringLiteral("engineerRecordNote"));
    m.engineerRecordType = text(row, QStringLiteral("engineerRecordType"));
    m.engineerRecordPicture = text(row, QStringLiteral("engineerRecordPicture"));
    m.engineerRecGPS = text(row, QStringLiteral("engineerRecGPS"));
    m.engineerRecordRate = text(row, QStringLiteral("engineerRecordRate"));
    m.engineerRecordSize = text(row, QStringLiteral("engineerRecordSize"));
    m.engineerRecTime = text(row, QStringLiteral("engineerRecTime"));
    m.engineerRecordFunction = text(row, QStringLiteral("engineerRecordFunction"));
    m.engineerRecordCount = text(row, QStringLiteral("engineerRecordCount"));
    return m;
}

bool ZOVAEngineerRecordDAO::modifyEnineerRecordFunction(const std::optional<QString> &function,
                                                        int32_t engineerRecordID)
{
    if (!function)
        return false;
    return updateWhereIsInTable({{QStringLiteral("engineerRecordFunction"), *function}},
                                QStringLiteral("engineerRecordID"), engineerRecordID, kTable);
}

bool ZOVAEngineerRecordDAO::modifyEnineerRecordCount(const std::optional<QString> &count, int32_t engineerRecordID)
{
    if (!count)
        return false;
    return updateWhereIsInTable({{QStringLiteral("engineerRecordCount"), *count}}, QStringLiteral("engineerRecordID"),
                                engineerRecordID, kTable);
}

int32_t ZOVAEngineerRecordDAO::addEngineerRecordWithModel(const ZOVAEngineerRecordModel &m)
{
    const FMColumnValues dict = {
        {QStringLiteral("engineerRecordName"), text(m.engineerRecordName)},
        {QStringLiteral("engineerRecordPicture"), text(m.engineerRecordPicture)},
        {QStringLiteral("engineerRecordNote"), text(m.engineerRecordNote)},
        {QStringLiteral("engineerRecordType"), text(m.engineerRecordType)},
        {QStringLiteral("engineerID"), m.engineerID},
        {QStringLiteral("engineerRecTime"), text(m.engineerRecTime)},
        {QStringLiteral("engineerRecordSize"), text(m.engineerRecordSize)},
        {QStringLiteral("engineerRecordRate"), text(m.engineerRecordRate)},
        {QStringLiteral("engineerRecGPS"), text(m.engineerRecGPS)},
        {QStringLiteral("engineerRecordFunction"), text(m.engineerRecordFunction)},
        {QStringLiteral("engineerRecordCount"), text(m.engineerRecordCount)},
    };
    return int32_t(insertReturningRowId(dict, kTable));
}

bool ZOVAEngineerRecordDAO::addEngineerRecordWithArray(const std::vector<ZOVAEngineerRecordModel> &list)
{
    auto database = db();
    StoreTransaction transaction(database.get());
    if (!transaction.ok())
        return false;
    for (const ZOVAEngineerRecordModel &m : list) {
        if (addEngineerRecordWithModel(m) < 0)
            return false;
    }
    return transaction.commit();
}

bool ZOVAEngineerRecordDAO::delEngineerRecordWithEngineerID(int32_t engineerID)
{
    return removeIsInTable(QStringLiteral("engineerID"), engineerID, kTable);
}

bool ZOVAEngineerRecordDAO::delEngineerRecordWithEngineerRecordID(int32_t engineerRecordID)
{
    return removeIsInTable(QStringLiteral("engineerRecordID"), engineerRecordID, kTable);
}

bool ZOVAEngineerRecordDAO::delEngineerRecordWithReadings(int32_t engineerID, int32_t engineerRecordID)
{
    auto database = db();
    StoreTransaction transaction(database.get());
    if (!transaction.ok())
        return false;
    if (!ZOVAHistoryDetailDAO::defaultDAO().delHistoryDetailByEngineerIDAndEngineerRecID(engineerID, engineerRecordID))
        return false;
    if (!delEngineerRecordWithEngineerRecordID(engineerRecordID))
        return false;
    return transaction.commit();
}

std::vector<ZOVAEngineerRecordModel> ZOVAEngineerRecordDAO::getAllEngineerRecords()
{
    return modelsForQuery(QStringLiteral("select * from tb_Engineer_record"), modelFromRow);
}

std::vector<ZOVAEngineerRecordModel> ZOVAEngineerRecordDAO::getEngineerRecordsByEngineerID(int32_t engineerID)
{
    return modelsForQuery(QStringLiteral("select * from tb_Engineer_record where engineerID = ?"), modelFromRow,
                          {engineerID});
}

std::vector<ZOVAEngineerRecordModel> ZOVAEngineerRecordDAO::getEngineerRecordsByEngineerIDwithAll(int32_t engineerID)
{
    StoreGuard guard(StoreLock::mutex());
    auto list = getEngineerRecordsByEngineerID(engineerID);
    attachDetails(list);
    return list;
}

void ZOVAEngineerRecordDAO::attachDetails(std::vector<ZOVAEngineerRecordModel> &list)
{
    QSet<int64_t> keys;
    for (const ZOVAEngineerRecordModel &m : list)
        keys.insert(ZOVAHistoryDetailDAO::engineerKey(m.engineerID, m.engineerRecordID));
    auto groups = ZOVAHistoryDetailDAO::defaultDAO().getHistoryDetailsByEngineerKeys(keys);
    for (ZOVAEngineerRecordModel &m : list) {
        auto it = groups.find(ZOVAHistoryDetailDAO::engineerKey(m.engineerID, m.engineerRecordID));
        if (it == groups.end())
            m.engineerRecDataArray.emplace();
        else
            m.engineerRecDataArray = it->second; // a record listed twice keeps its own copy
    }
}

bool ZOVAEngineerRecordDAO::addEngineerRecordDetails(int32_t engineerID, int32_t engineerRecordID,
                                                     const std::vector<ZOVAHistoryDetailModel> &details)
{
    auto database = db();
    StoreTransaction transaction(database.get());
    if (!transaction.ok())
        return false;
    if (!modifyEnineerRecordCount(QString::number(details.size()), engineerRecordID))
        return false;
    if (!ZOVAHistoryDetailDAO::defaultDAO().addHistoryDetailWithOwner(details, -1, engineerID, engineerRecordID))
        return false;
    return transaction.commit();
}
