/*
 * Keeps the rows of tb_History, one header per recording, and joins them with readings that
 * m_details reads and writes. Loads come in three weights: models without readings, models with
 * their readings attached, and a compact HistoryHeaderList filled straight from SQLite's cells.
 * Stores with readings go through addHeaderWith, which inserts the header first because the
 * readings may need its new id, then commits both together. Deleting takes the readings first and
 * the header last, again in one transaction. Column names appear in kFields, headerColumns and
 * getHistoryHeaderList, and the three have to agree.
 */
#include "ZOVAHistoryDAO.h"

#include "ModelRows.h"
#include "StoreTransaction.h"
#include "ZOVAHistoryDetailDAO.h"

namespace {
const QString kTable = QStringLiteral("tb_History");

using Rows = ModelRows<ZOVAHistoryModel>;
// Member and column share a name except for recordCount, which fills historyRecordCount.
// historyDetailArray has no column and stays absent until a load attaches it.
const Rows::Field kFields[] = {
    Rows::number("historyRecordID", &ZOVAHistoryModel::historyRecordID),
    Rows::number("sampleSize", &ZOVAHistoryModel::sampleSize),
    Rows::text("gps", &ZOVAHistoryModel::gps),
    Rows::text("recordDate", &ZOVAHistoryModel::recordDate),
    Rows::text("recordMode", &ZOVAHistoryModel::recordMode),
    Rows::text("recordType", &ZOVAHistoryModel::recordType),
    Rows::text("sampleRate", &ZOVAHistoryModel::sampleRate),
    Rows::text("recordName", &ZOVAHistoryModel::recordName),
    Rows::text("recordFunction", &ZOVAHistoryModel::recordFunction),
    Rows::text("recordCount", &ZOVAHistoryModel::historyRecordCount),
};
} // namespace

ZOVAHistoryDAO::ZOVAHistoryDAO(std::shared_ptr<FMDatabase> db, ZOVAHistoryDetailDAO &details)
    : BaseDao(std::move(db)), m_details(details)
{
}

ZOVAHistoryModel ZOVAHistoryDAO::modelFromRow(const QVariantMap &row)
{
    return Rows::fromMap(row, kFields);
}

// Takes the guard itself, so callers that already hold it, such as getAllHistorywithArray, lock
// twice; the lock has to be re-entrant.
std::vector<ZOVAHistoryModel> ZOVAHistoryDAO::headers(const QString &sql, const QVariantList &arguments, bool *ok)
{
    const auto guard = lock();
    auto database = db();
    return Rows::firstPage(database.get(), sql, arguments, kFields, ok);
}

// Collects the ids first so that the readings table is read once for the whole list, not once per
// header. A header without readings ends with an empty list, not an absent one.
void ZOVAHistoryDAO::attachDetails(std::vector<ZOVAHistoryModel> &list)
{
    QSet<int32_t> ids;
    for (const ZOVAHistoryModel &m : list)
        ids.insert(m.historyRecordID);
    auto groups = m_details.getHistoryDetailsByRecordIds(ids);
    for (ZOVAHistoryModel &m : list) {
        auto it = groups.find(m.historyRecordID);
        if (it == groups.end()) {
            m.historyDetailArray.emplace();
        } else {
            // Moved, not copied, as a recording can hold many readings. This relies on each id
            // being listed once: a repeated id would find its group erased and get an empty list.
            m.historyDetailArray = std::move(it->second);
            groups.erase(it);
        }
    }
}

std::vector<ZOVAHistoryModel> ZOVAHistoryDAO::getAllHistory(bool *ok)
{
    return headers(QStringLiteral("select * from tb_History"), {}, ok);
}

std::vector<ZOVAHistoryModel> ZOVAHistoryDAO::getFirstHistory(int32_t count, bool *ok)
{
    // A negative count becomes 0 and one above kPageSize becomes kPageSize: -3 asks for 0 rows, 20
    // for 20.
    const auto guard = lock();
    auto database = db();
    return Rows::firstPage(database.get(), QStringLiteral("select * from tb_History"), {}, kFields, ok,
                           std::clamp(count, 0, kPageSize));
}

// Builds no model: cells go from SQLite's row to the list as UTF-8, and only those held in another
// form pass through QString.
HistoryHeaderList ZOVAHistoryDAO::getHistoryHeaderList(const std::optional<QString> &recordType, int32_t count,
                                                       bool *ok)
{
    struct Text
    {
        const char *column;
        HistoryHeaderList::Field field;
    };
    // Pairs each text column with the list field it fills; the two numbers, historyRecordID and
    // sampleSize, go through addRow instead.
    static constexpr Text kTexts[] = {
        {"recordName", HistoryHeaderList::Name},     {"recordMode", HistoryHeaderList::Mode},
        {"sampleRate", HistoryHeaderList::Rate},     {"recordDate", HistoryHeaderList::Date},
        {"gps", HistoryHeaderList::Gps},             {"recordType", HistoryHeaderList::Type},
        {"recordFunction", HistoryHeaderList::Function}, {"recordCount", HistoryHeaderList::Count},
    };
    const auto guard = lock();
    auto database = db();
    const int32_t limit = std::clamp(count, 0, kPageSize);
    QVariantList arguments;
    if (recordType)
        arguments << *recordType;
    // Bound in the order of the placeholders: the type, when there is one, then offset 0 and the
    // row limit.
    arguments << 0 << limit;
    auto rs = database ? database->executeQuery(recordType
                                                    ? QStringLiteral("select * from tb_History where recordType = ? limit ?,?")
                                                    : QStringLiteral("select * from tb_History limit ?,?"),
                                                arguments)
                       : nullptr;
    // Null when the query failed; the list then stays empty and ok becomes false.
    sqlite3_stmt *stmt = rs && rs->statement() ? rs->statement()->statement() : nullptr;
    HistoryHeaderList list;
    if (stmt) {
        list = HistoryHeaderList::withRoom(size_t(limit));
        // Column positions are found once, before stepping, as they are the same for every row. A
        // text column with a negative index is skipped below and its field stays unset.
        const int idColumn = Rows::columnIndex(stmt, "historyRecordID");
        const int sizeColumn = Rows::columnIndex(stmt, "sampleSize");
        int columns[std::size(kTexts)];
        for (size_t t = 0; t < std::size(kTexts); ++t)
            columns[t] = Rows::columnIndex(stmt, kTexts[t].column);
        while (rs->next()) {
            // The row has to exist before its texts: setText names a field but no row.
            list.addRow(Rows::integerAt(stmt, idColumn), Rows::integerAt(stmt, sizeColumn));
            for (size_t t = 0; t < std::size(kTexts); ++t) {
                const int c = columns[t];
                if (c < 0)
                    continue;
                // The cell itself, looked up once: each column call pays SQLite's own checks
                // again, and three of them a cell were some third of the read.
                sqlite3_value *cell = sqlite3_column_value(stmt, c);
                if (sqlite3_value_type(cell) == SQLITE_TEXT && sqlite3_value_encoding(cell) == SQLITE_UTF8) {
                    // The bytes as SQLite holds them; a UTF-16 store's texts are converted below.
                    const auto *bytes = static_cast<const char *>(sqlite3_value_blob(cell));
                    // bytes stays valid only until the next step, so the text has to be taken over
                    // here.
                    list.setText(kTexts[t].field, bytes, size_t(sqlite3_value_bytes(cell)));
                } else if (const std::optional<QString> other = sqlite3_value_type(cell) == SQLITE_TEXT
                                                                    ? Rows::textAt(stmt, c)
                                                                    : Rows::nonTextAt(stmt, c)) {
                    const QByteArray utf8 = other->toUtf8();
                    list.setText(kTexts[t].field, utf8.constData(), size_t(utf8.size()));
                }
            }
        }
    }
    if (ok)
        *ok = stmt && !rs->failed();
    return list;
}

std::vector<ZOVAHistoryModel> ZOVAHistoryDAO::getAllHistorywithArray()
{
    const auto guard = lock();
    auto list = headers(QStringLiteral("select * from tb_History"), {}, nullptr);
    attachDetails(list);
    return list;
}

std::vector<ZOVAHistoryModel> ZOVAHistoryDAO::getHistoryByRecordType(const QString &recordType)
{
    const auto guard = lock();
    auto list = headers(QStringLiteral("select * from tb_History where recordType = ?"), {recordType}, nullptr);
    attachDetails(list);
    return list;
}

std::vector<ZOVAHistoryModel> ZOVAHistoryDAO::getHistoryHeadersByRecordType(const QString &recordType, bool *ok)
{
    return headers(QStringLiteral("select * from tb_History where recordType = ?"), {recordType}, ok);
}

QHash<int32_t, int64_t> ZOVAHistoryDAO::getReadingCountsByRecordType(const QString &recordType, bool *ok)
{
    // A count text of 120 with blanks around it is trimmed and cast to 120. An empty text, 12a or
    // -5 fails the digit test, and a NULL makes the test NULL, so all of these take the counted
    // branch. Rows read before a failure stay in the result, with ok set to false.
    const auto guard = lock();
    auto database = db();
    // A header's count text is stored in the same transaction as its readings, so it is
    // the count; only a header without a plain number there (an older or foreign file) has
    // its own readings counted, through the recording index.
    auto rs = database ? database->executeQuery(
                             QStringLiteral("select historyRecordID as id, case when trim(recordCount) <> '' and "
                                            "trim(recordCount) not glob '*[^0-9]*' then cast(trim(recordCount) as "
                                            "integer) else (select count(*) from tb_History_detail d where "
                                            "d.historyRecordID = h.historyRecordID and d.historyRecordID <> -1) end "
                                            "as n from tb_History h where recordType = ?"),
                             {recordType})
                       : nullptr;
    sqlite3_stmt *stmt = rs && rs->statement() ? rs->statement()->statement() : nullptr;
    QHash<int32_t, int64_t> counts;
    while (stmt && rs->next())
        counts.insert(sqlite3_column_int(stmt, 0), sqlite3_column_int64(stmt, 1));
    if (ok)
        *ok = stmt && !rs->failed();
    return counts;
}

ZOVAHistoryModel ZOVAHistoryDAO::getHistoryByHistoryRecordID(int32_t historyRecordID)
{
    const auto guard = lock();
    const FMRows rows = headerRows(historyRecordID);
    // Returned without a readings list if the id is missing, whereas a header found without
    // readings gets an empty one; the two cases can be told apart by that.
    ZOVAHistoryModel m;
    if (rows.isEmpty())
        return m;
    m = modelFromRow(rows.first());
    m.historyDetailArray = m_details.getHistoryDetailByRecordId(historyRecordID);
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
    // Readings go by recording id, and -1 matches none of them, so the project records' readings
    // cannot be swept up here.
    if (!m_details.delHistoryDetailByRecordId(historyRecordID))
        return false;
    if (!removeIsInTable(QStringLiteral("historyRecordID"), historyRecordID, kTable))
        return false;
    return transaction.commit();
}

// The id is given as a column of its own instead of being left to SQLite. If the insert answers
// any other id, the header does not count as restored.
bool ZOVAHistoryDAO::restoreHeader(int32_t historyRecordID, const ZOVAHistoryModel &history)
{
    FMColumnValues dict = headerColumns(history);
    dict.insert(dict.begin(), {QStringLiteral("historyRecordID"), historyRecordID});
    return insertReturningRowId(dict, kTable) == historyRecordID;
}

bool ZOVAHistoryDAO::modifyHistoryRecordCount(int32_t historyRecordID, const QString &count)
{
    return updateWhereIsInTable({{QStringLiteral("recordCount"), count}}, QStringLiteral("historyRecordID"),
                                historyRecordID, kTable);
}

bool ZOVAHistoryDAO::hasHistory(int32_t historyRecordID, bool *ok)
{
    return rowExists(kTable, QStringLiteral("historyRecordID"), historyRecordID, ok);
}

// Opens no transaction, so a caller that also stores readings has to hold one, as addHeaderWith
// does.
int64_t ZOVAHistoryDAO::insertHeader(const ZOVAHistoryModel &m)
{
    return insertReturningRowId(headerColumns(m), kTable);
}

// Leaves out historyRecordID so that SQLite gives a new one; restoreHeader adds it back.
FMColumnValues ZOVAHistoryDAO::headerColumns(const ZOVAHistoryModel &m)
{
    return {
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
}

// addReadings is called with the new id while the transaction is still open. Its false, like a
// failed insert, leaves before commit() and gives -1, so no header remains without its readings.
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

// The new id is not passed on: the readings keep the historyRecordID they carry. No list, or an
// empty one, counts as success and stores the header alone.
int32_t ZOVAHistoryDAO::addHistory(const ZOVAHistoryModel &history)
{
    return addHeaderWith(history, [&](int32_t) {
        return !history.historyDetailArray || history.historyDetailArray->empty()
               || m_details.addHistoryDetailWithArr(*history.historyDetailArray);
    });
}

// An empty details list still stores the header, since addHistoryDetailWithOwner answers true when
// there is nothing to add.
int32_t ZOVAHistoryDAO::addHistoryWithDetails(const ZOVAHistoryModel &history,
                                              const std::vector<ZOVAHistoryDetailModel> &details)
{
    return addHeaderWith(history, [&](int32_t id) {
        return m_details.addHistoryDetailWithOwner(details, id, -1, -1);
    });
}
