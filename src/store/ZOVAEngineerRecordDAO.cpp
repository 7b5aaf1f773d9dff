/*
 * Stores, reads and deletes the rows of tb_Engineer_record and ties them to their readings, which
 * live in another table and are reached through m_details. Loads turn rows into models by the one
 * column table kFields, while the insert lists its columns itself, so a new column has to go into
 * both. A load with readings first lists the records, then fetches the readings of them all in one
 * pass and hands them out by a combined project and record key. Writes that span several rows or
 * both tables run in a StoreTransaction and leave before commit() at the first failure.
 */
#include "ZOVAEngineerRecordDAO.h"

#include "ModelRows.h"
#include "StoreTransaction.h"
#include "ZOVAHistoryDetailDAO.h"

namespace {
const QString kTable = QStringLiteral("tb_Engineer_record");

using Rows = ModelRows<ZOVAEngineerRecordModel>;
// modelFromRow and the page loads both read through this table, so a row gives the same model
// either way. engineerRecDataArray has no entry because no column backs it; attachDetails fills
// it.
const Rows::Field kFields[] = {
    Rows::number("engineerID", &ZOVAEngineerRecordModel::engineerID),
    Rows::number("engineerRecordID", &ZOVAEngineerRecordModel::engineerRecordID),
    Rows::text("engineerRecordName", &ZOVAEngineerRecordModel::engineerRecordName),
    Rows::text("engineerRecordNote", &ZOVAEngineerRecordModel::engineerRecordNote),
    Rows::text("engineerRecordType", &ZOVAEngineerRecordModel::engineerRecordType),
    Rows::text("engineerRecordPicture", &ZOVAEngineerRecordModel::engineerRecordPicture),
    Rows::text("engineerRecGPS", &ZOVAEngineerRecordModel::engineerRecGPS),
    Rows::text("engineerRecordRate", &ZOVAEngineerRecordModel::engineerRecordRate),
    Rows::text("engineerRecordSize", &ZOVAEngineerRecordModel::engineerRecordSize),
    Rows::text("engineerRecTime", &ZOVAEngineerRecordModel::engineerRecTime),
    Rows::text("engineerRecordFunction", &ZOVAEngineerRecordModel::engineerRecordFunction),
    Rows::text("engineerRecordCount", &ZOVAEngineerRecordModel::engineerRecordCount),
};
} // namespace

ZOVAEngineerRecordDAO::ZOVAEngineerRecordDAO(std::shared_ptr<FMDatabase> db, ZOVAHistoryDetailDAO &details)
    : BaseDao(std::move(db)), m_details(details)
{
}

ZOVAEngineerRecordModel ZOVAEngineerRecordDAO::modelFromRow(const QVariantMap &row)
{
    return Rows::fromMap(row, kFields);
}

// A present but empty text is still written and so blanks the stored function; only an absent one
// is refused.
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

// engineerRecordID is left out of the columns, so SQLite picks the id and whatever the model
// carries there is ignored. The readings in engineerRecDataArray are not stored either.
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
        // A negative id means this row was not stored; leaving here skips commit(), so the rows
        // added before it are not kept either.
        if (addEngineerRecordWithModel(m) < 0)
            return false;
    }
    return transaction.commit();
}

bool ZOVAEngineerRecordDAO::hasEngineerRecord(int32_t engineerRecordID, bool *ok)
{
    return rowExists(kTable, QStringLiteral("engineerRecordID"), engineerRecordID, ok);
}

// Issues no delete for readings: those of the project's records need
// ZOVAHistoryDetailDAO::delHistoryDetailByEngineerID.
bool ZOVAEngineerRecordDAO::delEngineerRecordWithEngineerID(int32_t engineerID)
{
    return removeIsInTable(QStringLiteral("engineerID"), engineerID, kTable);
}

bool ZOVAEngineerRecordDAO::delEngineerRecordWithEngineerRecordID(int32_t engineerRecordID)
{
    return removeIsInTable(QStringLiteral("engineerRecordID"), engineerRecordID, kTable);
}

// The two ids must belong together. Readings are matched by both, the record by engineerRecordID
// alone, so a wrong engineerID would delete the record and leave its readings without an owner.
bool ZOVAEngineerRecordDAO::delEngineerRecordWithReadings(int32_t engineerID, int32_t engineerRecordID)
{
    auto database = db();
    StoreTransaction transaction(database.get());
    if (!transaction.ok())
        return false;
    if (!m_details.delHistoryDetailByEngineerIDAndEngineerRecID(engineerID, engineerRecordID))
        return false;
    if (!delEngineerRecordWithEngineerRecordID(engineerRecordID))
        return false;
    return transaction.commit();
}

std::vector<ZOVAEngineerRecordModel> ZOVAEngineerRecordDAO::getAllEngineerRecords()
{
    const auto guard = lock();
    auto database = db();
    return Rows::firstPage(database.get(), QStringLiteral("select * from tb_Engineer_record"), {}, kFields, nullptr);
}

std::vector<ZOVAEngineerRecordModel> ZOVAEngineerRecordDAO::getEngineerRecordsByEngineerID(int32_t engineerID, bool *ok)
{
    const auto guard = lock();
    auto database = db();
    return Rows::firstPage(database.get(), QStringLiteral("select * from tb_Engineer_record where engineerID = ?"),
                           {engineerID}, kFields, ok);
}

std::vector<ZOVAEngineerRecordModel> ZOVAEngineerRecordDAO::getEngineerRecordsByEngineerIDwithAll(int32_t engineerID)
{
    // The guard covers both reads, and the nested list call takes lock() again, so the lock has to
    // be re-entrant.
    const auto guard = lock();
    auto list = getEngineerRecordsByEngineerID(engineerID);
    attachDetails(list);
    return list;
}

void ZOVAEngineerRecordDAO::attachDetails(std::vector<ZOVAEngineerRecordModel> &list)
{
    QSet<int64_t> keys;
    for (const ZOVAEngineerRecordModel &m : list)
        keys.insert(ZOVAHistoryDetailDAO::engineerKey(m.engineerID, m.engineerRecordID));
    auto groups = m_details.getHistoryDetailsByEngineerKeys(keys);
    for (ZOVAEngineerRecordModel &m : list) {
        // After this loop an empty list means that no readings were found, while an absent one
        // means that readings were never loaded.
        auto it = groups.find(ZOVAHistoryDetailDAO::engineerKey(m.engineerID, m.engineerRecordID));
        if (it == groups.end())
            m.engineerRecDataArray.emplace();
        else
            m.engineerRecDataArray = it->second; // a record listed twice keeps its own copy
    }
}

// The count text is replaced, not added to, so this suits a record that has no readings yet: 250
// details store the text 250, whatever was counted before.
bool ZOVAEngineerRecordDAO::addEngineerRecordDetails(int32_t engineerID, int32_t engineerRecordID,
                                                     const std::vector<ZOVAHistoryDetailModel> &details)
{
    auto database = db();
    StoreTransaction transaction(database.get());
    if (!transaction.ok())
        return false;
    if (!modifyEnineerRecordCount(QString::number(details.size()), engineerRecordID))
        return false;
    // With -1 as recording id these readings stay out of the queries by recording, which exclude
    // -1. The call opens its own StoreTransaction inside this one.
    if (!m_details.addHistoryDetailWithOwner(details, -1, engineerID, engineerRecordID))
        return false;
    return transaction.commit();
}
