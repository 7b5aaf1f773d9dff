/*
 * Reads and writes the rows of tb_Engineer, and carries each operation over to the project's
 * records and readings through the two data-access objects it is given. Single-column updates are
 * one statement each. The insert and the deletes open a StoreTransaction, do their steps and
 * commit last, so an early return leaves the work uncommitted. List reads hold the base class's
 * lock and turn rows into models through one shared column table.
 */
#include "ZOVAEngineerDAO.h"

#include "ModelRows.h"
#include "StoreTransaction.h"
#include "ZOVAEngineerRecordDAO.h"
#include "ZOVAHistoryDetailDAO.h"

#include <unordered_map>

namespace {
const QString kTable = QStringLiteral("tb_Engineer");

using Rows = ModelRows<ZOVAEngineerModel>;
// Pairs each column with its model member for both fromMap() and firstPage(). The strings are the
// table's own spelling, so "engineerCreatTime" must stay as it is even though the member is
// engineerCreateTime.
const Rows::Field kFields[] = {
    Rows::number("engineerID", &ZOVAEngineerModel::engineerID),
    Rows::text("engineerCreatTime", &ZOVAEngineerModel::engineerCreateTime),
    Rows::text("engineerModifyTime", &ZOVAEngineerModel::engineerModifyTime),
    Rows::text("engineerIntroduction", &ZOVAEngineerModel::engineerIntroduction),
    Rows::text("engineerName", &ZOVAEngineerModel::engineerName),
    Rows::text("engineerPicture", &ZOVAEngineerModel::engineerPicture),
    Rows::text("projectRecordCount", &ZOVAEngineerModel::projectRecordCount),
};
} // namespace

// Only references to the two objects are kept, so both must outlive this one. ZOVADBManager
// declares them before m_engineers, and members are destroyed in reverse order.
ZOVAEngineerDAO::ZOVAEngineerDAO(std::shared_ptr<FMDatabase> db, ZOVAEngineerRecordDAO &records,
                                 ZOVAHistoryDetailDAO &details)
    : BaseDao(std::move(db)), m_records(records), m_details(details)
{
}

ZOVAEngineerModel ZOVAEngineerDAO::modelFromRow(const QVariantMap &row)
{
    return Rows::fromMap(row, kFields);
}

void ZOVAEngineerDAO::modifyEngineer(int32_t, const QString &, const QString &) {}

bool ZOVAEngineerDAO::modifyEngineerModifyDate(int32_t engineerID, const std::optional<QString> &dateValue)
{
    // Only an absent value stops here; a present but empty string goes on to the update.
    if (!dateValue)
        return false;
    return updateWhereIsInTable({{QStringLiteral("engineerModifyTime"), *dateValue}}, QStringLiteral("engineerID"),
                                engineerID, kTable);
}

bool ZOVAEngineerDAO::modifyEngineerRecordCount(int32_t engineerID, const std::optional<QString> &countValue)
{
    if (!countValue)
        return false;
    return updateWhereIsInTable({{QStringLiteral("projectRecordCount"), *countValue}}, QStringLiteral("engineerID"),
                                engineerID, kTable);
}

int32_t ZOVAEngineerDAO::addEngineerWithModel(const ZOVAEngineerModel &m)
{
    // The shared pointer is declared before the transaction, which holds the raw pointer, so it is
    // released after the transaction ends.
    auto database = db();
    StoreTransaction transaction(database.get());
    if (!transaction.ok())
        return -1;
    // engineerID is left out, so an id already set in the model is ignored and the insert's row id
    // is the answer.
    const FMColumnValues dict = {
        {QStringLiteral("engineerCreatTime"), text(m.engineerCreateTime)},
        {QStringLiteral("engineerModifyTime"), text(m.engineerModifyTime)},
        {QStringLiteral("engineerIntroduction"), text(m.engineerIntroduction)},
        {QStringLiteral("engineerName"), text(m.engineerName)},
        {QStringLiteral("engineerPicture"), text(m.engineerPicture)},
        {QStringLiteral("projectRecordCount"), text(m.projectRecordCount)},
    };
    const int64_t id = insertReturningRowId(dict, kTable);
    if (id < 0)
        return -1;
    if (m.engineerRecordArray && !m.engineerRecordArray->empty()
        && !m_records.addEngineerRecordWithArray(*m.engineerRecordArray))
        return -1;
    return transaction.commit() ? int32_t(id) : -1;
}

bool ZOVAEngineerDAO::delEngineerWithEngineerID(int32_t engineerID)
{
    auto database = db();
    StoreTransaction transaction(database.get());
    if (!transaction.ok())
        return false;
    if (!m_details.delHistoryDetailByEngineerID(engineerID))
        return false;
    // The called method opens a StoreTransaction of its own inside this one. If it fails, && skips
    // the outer commit, so the readings' delete is not committed either.
    return delEngineerRowsWithEngineerID(engineerID) && transaction.commit();
}

bool ZOVAEngineerDAO::delEngineerRowsWithEngineerID(int32_t engineerID)
{
    auto database = db();
    StoreTransaction transaction(database.get());
    if (!transaction.ok())
        return false;
    if (!m_records.delEngineerRecordWithEngineerID(engineerID))
        return false;
    if (!removeIsInTable(QStringLiteral("engineerID"), engineerID, kTable))
        return false;
    return transaction.commit();
}

std::vector<ZOVAEngineerModel> ZOVAEngineerDAO::getAllEngineers(bool *ok)
{
    const auto guard = lock();
    auto database = db();
    return Rows::firstPage(database.get(), QStringLiteral("select * from tb_Engineer"), {}, kFields, ok);
}

std::vector<ZOVAEngineerModel> ZOVAEngineerDAO::getAllEngineerswithAll()
{
    // Held across all the reads below. getAllEngineers() takes the lock again, so it has to allow
    // nesting on one thread.
    const auto guard = lock();
    std::vector<ZOVAEngineerModel> list = getAllEngineers();
    // One pass over the records, keeping the first 10000 of each project as its own
    // capped list would.
    std::unordered_map<int32_t, std::vector<ZOVAEngineerRecordModel>> byProject;
    for (const ZOVAEngineerModel &m : list)
        byProject.emplace(m.engineerID, std::vector<ZOVAEngineerRecordModel>());
    // This query is not paged, so the cap is applied per project in the loop: of 10003 records of
    // one project, the first 10000 are kept. Records whose project is not in the list are skipped.
    const FMRows rows = queryByConfition(QStringLiteral("select * from tb_Engineer_record"));
    for (const QVariantMap &row : rows) {
        const auto it = byProject.find(integer(row, QStringLiteral("engineerID")));
        if (it != byProject.end() && it->second.size() < size_t(kPageSize))
            it->second.push_back(ZOVAEngineerRecordDAO::modelFromRow(row));
    }
    // Flattened so that attachDetails() runs once for all projects. The map's order between
    // projects is arbitrary, but each project's records stay in sequence, and regrouping by
    // engineerID keeps that.
    std::vector<ZOVAEngineerRecordModel> all;
    for (auto &[id, records] : byProject)
        all.insert(all.end(), records.begin(), records.end());
    m_records.attachDetails(all);
    std::unordered_map<int32_t, std::vector<ZOVAEngineerRecordModel>> withData;
    for (ZOVAEngineerRecordModel &r : all)
        withData[r.engineerID].push_back(std::move(r));
    // operator[] makes an empty entry for a project without records, so its list is present but
    // empty rather than absent.
    for (ZOVAEngineerModel &m : list)
        m.engineerRecordArray = std::move(withData[m.engineerID]);
    return list;
}

ZOVAEngineerModel ZOVAEngineerDAO::getEngineerByEngineerID(int32_t engineerID)
{
    const auto guard = lock();
    const FMRows rows = queryByConfitionCurrentPagePageSize(QStringLiteral("select * from tb_Engineer where engineerID = ?"),
                                                            0, kPageSize, {engineerID});
    ZOVAEngineerModel m;
    if (rows.isEmpty())
        return m;
    m = modelFromRow(rows.first());
    m.engineerRecordArray = m_records.getEngineerRecordsByEngineerID(engineerID);
    return m;
}
