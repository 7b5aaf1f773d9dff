#include "ZOVAHistoryDAO.h"

#include "StoreLock.h"
#include "StoreTransaction.h"
#include "ZOVAHistoryDetailDAO.h"

namespace {
const QString kTable = QStringLiteral("tb_History");
}

ZOVAHistoryDAO &ZOVAHistoryDAO::defaultDAO()
{
    static ZOVAHistoryDAO dao;
    return dao;
}

ZOVAHistoryModel ZOVAHistoryDAO::modelFromRow(const QVariantMap &row)
{
    ZOVAHistoryModel m;
    m.historyRecordID = integer(row, QStringLiteral("historyRecordID"));
    m.sampleSize = integer(row, QStringLiteral("sampleSize"));
    m.gps = text(row, QStringLiteral("gps"));
    m.recordDate = text(row, QStringLiteral("recordDate"));
    m.recordMode = text(row, QStringLiteral("recordMode"));
    m.recordType = text(row, QStringLiteral("recordType"));
    m.sampleRate = text(row, QStringLiteral("sampleRate"));
    m.recordName = text(row, QStringLiteral("recordName"));
    m.recordFunction = text(row, QStringLiteral("recordFunction"));
    m.historyRecordCount = text(row, QStringLiteral("recordCount"));
    return m;
}

void ZOVAHistoryDAO::attachDetails(std::vector<ZOVAHistoryModel> &list)
{
    QSet<int32_t> ids;
    for (const ZOVAHistoryModel &m : list)
        ids.insert(m.historyRecordID);
    auto groups = ZOVAHistoryDetailDAO::defaultDAO().getHistoryDetailsByRecordIds(ids);
    for (ZOVAHistoryModel &m : list) {
        auto it = groups.find(m.historyRecordID);
        if (it == groups.end()) {
            m.historyDetailArray.emplace();
        } else {
            m.historyDetailArray = std::move(it->second);
            groups.erase(it);
        }
    }
}

std::vector<ZOVAHistoryModel> ZOVAHistoryDAO::getAllHistory()
{
    return modelsForQuery(QStringLiteral("select * from tb_History"), modelFromRow);
}

std::vector<ZOVAHistoryModel> ZOVAHistoryDAO::getAllHistorywithArray()
{
    StoreGuard guard(StoreLock::mutex());
    auto list = modelsForQuery(QStringLiteral("select * from tb_History"), modelFromRow);
    attachDetails(list);
    return list;
}

std::vector<ZOVAHistoryModel> ZOVAHistoryDAO::getHistoryByRecordType(const QString &recordType)
{
    StoreGuard guard(StoreLock::mutex());
    auto list =
        modelsForQuery(QStringLiteral("select * from tb_History where recordType = ?"), modelFromRow, {recordType});
    attachDetails(list);
    return list;
}

std::vector<ZOVAHistoryModel> ZOVAHistoryDAO::getHistoryHeadersByRecordType(const QString &recordType)
{
    return modelsForQuery(QStringLiteral("select * from tb_History where recordType = ?"), modelFromRow, {recordType});
}

QHash<int32_t, int64_t> ZOVAHistoryDAO::getReadingCountsByRecordType(const QString &recordType)
{
    // A header's count text is stored in the same transaction as its readings, so it is
    // the count; only a header without a plain number there (an older or foreign file) has
    // its own readings counted, through the recording index.
    const FMRows rows = queryByConfition(
        QStringLiteral("select historyRecordID as id, case when trim(recordCount) <> '' and trim(recordCount) "
                       "not glob '*[^0-9]*' then cast(trim(recordCount) as integer) else (select count(*) from "
                       "tb_History_detail d where d.historyRecordID = h.historyRecordID and d.historyRecordID <> -1) end as n "
                       "from tb_History h where recordType = ?"),
        {recordType});
    QHash<int32_t, int64_t> counts;
    for (const QVariantMap &row : rows)
        counts.insert(row.value(QStringLiteral("id")).toInt(), row.value(QStringLiteral("n")).toLongLong());
    return counts;
}

ZOVAHistoryModel ZOVAHistoryDAO::getHistoryByHistoryRecordID(int32_t historyRecordID)
{
    StoreGuard guard(StoreLock::mutex());
    const FMRows rows = headerRows(historyRecordID);
    ZOVAHistoryModel m;
    if (rows.isEmpty())
        return m;
    m = modelFromRow(rows.first());
    m.historyDetailArray = ZOVAHistoryDetailDAO::defaultDAO().getHistoryDetailByRecordId(historyRecordID);
    return m;
}

ZOVAHistoryModel ZOVAHistoryDAO::getHistoryHeaderByHistoryRecordID(int32_t historyRecordID)
{
    const FMRows rows = headerRows(historyRecordID);
    return rows.isEmpty() ? ZOVAHistoryModel() : modelFromRow(rows.first());
}

FMRows ZOVAHistoryDAO::headerRows(int32_t historyRecordID)
{
    return queryByConfitionCurrentPagePageSize(QStringLiteral("select * from tb_History where historyRecordID = ?"), 0,
                                               kPageSize, {historyRecordID});
}

bool ZOVAHistoryDAO::delHistoryByHistoryRecordID(int32_t historyRecordID)
{
    auto database = db();
    StoreTransaction transaction(database.get());
    if (!transaction.ok())
        return false;
    if (!ZOVAHistoryDetailDAO::defaultDAO().delHistoryDetailByRecordId(historyRecordID))
        return false;
    if (!removeIsInTable(QStringLiteral("historyRecordID"), historyRecordID, kTable))
        return false;
    return transaction.commit();
}

int64_t ZOVAHistoryDAO::insertHeader(const ZOVAHistoryModel &m)
{
    const FMColumnValues dict = {
        {QStringLiteral("recordName"), text(m.recordName)},
        {QStringLiteral("recordMode"), text(m.recordMode)},
        {QStringLiteral("sampleRate"), text(m.sampleRate)},
        {QStringLiteral("sampleSize"), m.sampleSize},
        {QStringLiteral("recordDate"), text(m.recordDate)},
        {QStringLiteral("gps"), text(m.gps)},
        {QStringLiteral("recordType"), text(m.recordType)},
        {QStringLiteral("recordFunction"), text(m.recordFunction)},
        {QStringLiteral("recordCount"), text(m.historyRecordCount)},
    };
    return insertReturningRowId(dict, kTable);
}

int32_t ZOVAHistoryDAO::addHeaderWith(const ZOVAHistoryModel &history,
                                      const std::function<bool(int32_t id)> &addReadings)
{
    auto database = db();
    StoreTransaction transaction(database.get());
    if (!transaction.ok())
        return -1;
    const int64_t id = insertHeader(history);
    if (id < 0 || !addReadings(int32_t(id)))
        return -1;
    return transaction.commit() ? int32_t(id) : -1;
}

int32_t ZOVAHistoryDAO::addHistory(const ZOVAHistoryModel &history)
{
    return addHeaderWith(history, [&](int32_t) {
        return !history.historyDetailArray || history.historyDetailArray->empty()
               || ZOVAHistoryDetailDAO::defaultDAO().addHistoryDetailWithArr(*history.historyDetailArray);
    });
}

int32_t ZOVAHistoryDAO::addHistoryWithDetails(const ZOVAHistoryModel &history,
                                              const std::vector<ZOVAHistoryDetailModel> &details)
{
    return addHeaderWith(history, [&](int32_t id) {
        return ZOVAHistoryDetailDAO::defaultDAO().addHistoryDetailWithOwner(details, id, -1, -1);
    });
}
