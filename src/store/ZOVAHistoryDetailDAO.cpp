/*
 * Reads, writes, counts and deletes the readings in tb_History_detail, which belong to a recording
 * or to a project record. Reads build models through readDetails, for one owner or grouped by
 * owner in a full pass, or fill ReadingColumns straight from the cursor through readColumns. Bulk
 * writes go through insertDetails, which sends fifty rows per statement through binders that
 * remember what is already bound. Count texts from the header tables only guide reservations and
 * the choice of query, not which readings are returned. Queries by one owner shut out -1, the id
 * that marks a missing owner.
 */
#include "ZOVAHistoryDetailDAO.h"

#include "HugePages.h"
#include "Logging.h"
#include "StoreTransaction.h"
#include "StoredText.h"

#include <sqlite3.h>

#include <QHash>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

namespace {

size_t boundedHint(FMDatabase &db, int hint);

// Reserves room for about `count` readings (a hint from a count text, bounded by the
// table's highest id), in huge pages where it is large.
void reserveReadings(FMDatabase &db, std::vector<ZOVAHistoryDetailModel> &list, int hint)
{
    // A hint of 0 or less reserves nothing, and the list grows by itself.
    const size_t count = boundedHint(db, hint);
    if (count == 0)
        return;
    try {
        // Can throw for a count the machine cannot hold; that must not fail the read, which works
        // without the reservation.
        list.reserve(size_t(count));
    } catch (const std::exception &) {
        return; // the list grows as it is filled instead
    }
    HugePages::advise(list.data(), list.capacity() * sizeof(ZOVAHistoryDetailModel));
}

const QString kTable = QStringLiteral("tb_History_detail");

// A count text's hint bounded by the table's highest id (a wrong count only costs regrowth).
size_t boundedHint(FMDatabase &db, int hint)
{
    if (hint <= 0)
        return 0;
    // With ids counting up from 1, a table cannot hold more rows than its highest id, so a count
    // of 5000 over a highest id of 1200 gives 1200. The outer max keeps a negative highest id from
    // turning into a huge size_t.
    const int64_t bound = db.intForQuery(QStringLiteral("select max(historyDetailRecordID) from tb_History_detail"));
    return size_t(std::max<int64_t>(0, std::min<int64_t>(hint, bound)));
}

// One call into SQLite for the value, then its bytes and length from it (a text stays on its
// page: nothing is copied).
ReadingColumns::Utf8 utf8At(sqlite3_stmt *stmt, int column)
{
    sqlite3_value *value = sqlite3_column_value(stmt, column);
    // The text call comes before the length call: it may convert the value to UTF-8, and the
    // length has to be that of the converted bytes. The pointer holds only until the cursor steps
    // on.
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(value));
    if (!bytes)
        return {};
    return {bytes, sqlite3_value_bytes(value)};
}

// Steps the owner's readings straight into columns: no model, no string per reading.
// `ownerTerms` finds the owner's readings through its index; `ownerFilter` tells them
// apart without it (its unary plus keeps the planner off the index). Readings of one owner
// are mostly stored in one go, so their ids form one run: reading that run of the table in
// id order skips a seek through the index per reading. Where the run is far longer than
// the count hint (other readings lie between them), the index is read instead. Room is
// made for the hint's readings, never more than the run holds, and what stays unused is
// given back.
void readColumns(FMDatabase &db, const QString &ownerTerms, const QString &ownerFilter, const QVariantList &owner,
                 size_t hint, ReadingColumns &columns)
{
    QString where = ownerTerms;
    QVariantList arguments = owner;
    // Without a hint the query stays on ownerTerms and nothing is reserved.
    if (hint > 0) {
        // Closes the parenthesis that each subselect below opens. The owner's terms appear in
        // both, so their values are bound twice.
        const QString ids = QStringLiteral(" from tb_History_detail where ") + ownerTerms + QLatin1Char(')');
        auto span = db.executeQuery(QStringLiteral("select (select min(historyDetailRecordID)") + ids
                                        + QStringLiteral(", (select max(historyDetailRecordID)") + ids,
                                    owner + owner);
        if (!span || !span->next())
            return;
        sqlite3_stmt *spanStmt = span->statement() ? span->statement()->statement() : nullptr;
        // min() over no rows is NULL. This also covers an owner of -1, which ownerTerms excludes,
        // so ownerFilter can do without that test.
        if (!spanStmt || sqlite3_column_type(spanStmt, 0) == SQLITE_NULL)
            return; // no readings
        const int64_t first = sqlite3_column_int64(spanStmt, 0);
        const int64_t last = sqlite3_column_int64(spanStmt, 1);
        span->close();
        // Both ends count: ids 101 to 1100 make a run of 1000.
        const uint64_t run = uint64_t(last - first) + 1;
        // A hint of 1000 accepts a run of up to 3024 ids; beyond that, too many rows of other
        // owners would be stepped over. The added 1024 lets small owners with scattered ids use
        // the range as well.
        if (run <= uint64_t(hint) * 2 + 1024) {
            where = QStringLiteral("historyDetailRecordID between ? and ? and ") + ownerFilter;
            arguments = QVariantList{qlonglong(first), qlonglong(last)} + owner;
            // A hint above the run is cut to it, since the range cannot give more readings than it
            // has ids.
            hint = size_t(std::min<uint64_t>(hint, run));
        }
        columns.reserve(hint);
    }
    // The owner's ids are one reading's: read once, not stepped with every reading.
    auto rs = db.executeQuery(QStringLiteral("select historyDetailRecordID,recordNumble,value,valueName,recordTime,"
                                             "valueUnit,valueExtra,valueType from tb_History_detail where ")
                                  + where + QStringLiteral(" order by historyDetailRecordID"),
                              arguments);
    if (!rs)
        return;
    sqlite3_stmt *stmt = rs->statement() ? rs->statement()->statement() : nullptr;
    // The texts point into SQLite's current row, so append has to take them over before next()
    // moves on.
    while (rs->next())
        columns.append(sqlite3_column_int(stmt, 0), sqlite3_column_int(stmt, 1), float(sqlite3_column_double(stmt, 2)),
                       utf8At(stmt, 3), utf8At(stmt, 4), utf8At(stmt, 5), utf8At(stmt, 6), utf8At(stmt, 7));
    rs->close();
    columns.releaseSpare();
    if (columns.empty())
        return;
    // The stored ids of the first reading replace those the caller set, so the columns also show
    // an owner id of the other kind if that reading carries one.
    auto first = db.executeQuery(QStringLiteral("select historyRecordID,engineerID,engineerRecordID from tb_History_detail "
                                                "where historyDetailRecordID = ?"),
                                 {qlonglong(columns.id(0))});
    sqlite3_stmt *ownerStmt = first && first->statement() ? first->statement()->statement() : nullptr;
    if (ownerStmt && first->next())
        columns.setOwner(sqlite3_column_int(ownerStmt, 0), sqlite3_column_int(ownerStmt, 1),
                         sqlite3_column_int(ownerStmt, 2));
    if (first)
        first->close();
}

// Binds one text column of the bulk insert from a UTF-8 buffer of its own. Bindings stay
// in place across sqlite3_reset, so a text that is the very same string as the previous
// row's (units, functions) is not bound again at all.
class TextBinder
{
public:
    explicit TextBinder(int index) : m_index(index) {}
    void bind(sqlite3_stmt *stmt, const std::optional<QString> &text)
    {
        if (!text) {
            // The state starts as Unbound, so a first null is bound explicitly, and further nulls
            // in a row cost nothing.
            if (m_state != State::Null)
                sqlite3_bind_null(stmt, m_index);
            m_state = State::Null;
            return;
        }
        const QChar *data = text->constData();
        const qsizetype size = text->size();
        // Comparing the address is enough because the caller's list keeps its strings alive and
        // unchanged during the insert; equal texts at different addresses are merely bound again.
        // In a group the comparison is with the same position of the previous group, not with the
        // reading just before.
        if (m_state == State::Text && data == m_lastData && size == m_lastSize)
            return;
        m_lastData = data;
        m_lastSize = size;
        m_state = State::Text;
        m_buffer.resize(size_t(size));
        const char16_t *units = reinterpret_cast<const char16_t *>(data);
        bool ascii = true;
        // ASCII units equal their UTF-8 bytes, so a unit such as mm is narrowed in place. The text
        // °C stops at its first unit, 0xB0, and is converted anew as a whole, into three bytes.
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t u = units[i];
            if (u >= 0x80) {
                ascii = false;
                break;
            }
            m_buffer[size_t(i)] = char(u);
        }
        if (!ascii) {
            const QByteArray utf8 = text->toUtf8();
            m_buffer.assign(utf8.constData(), size_t(utf8.size()));
        }
        // SQLITE_STATIC makes SQLite keep the pointer instead of a copy, so m_buffer may not
        // change while the statement runs and must outlive the binding; insertDetails clears the
        // bindings before its binders go. A present but empty text is bound as an empty string,
        // not NULL, as data() is never null.
        sqlite3_bind_text(stmt, m_index, m_buffer.data(), int(m_buffer.size()), SQLITE_STATIC);
    }

private:
    enum class State { Unbound, Null, Text };
    int m_index;
    State m_state = State::Unbound;
    const QChar *m_lastData = nullptr;
    qsizetype m_lastSize = -1;
    std::string m_buffer;
};

// The ten values of one reading, bound from parameter `first` + 1 on (one row of a
// statement that inserts several).
class RowBinder
{
public:
    // first is the number of parameters taken by the rows before: 0 gives parameters 1 to 10, and
    // 10 gives 11 to 20. The offsets follow the column order of insertSQL, so the two have to
    // change together.
    explicit RowBinder(int first)
        : m_first(first), m_name(first + 4), m_time(first + 5), m_unit(first + 8), m_extra(first + 9),
          m_type(first + 10)
    {
    }
    // `owner` null: the ids the reading carries.
    void bind(sqlite3_stmt *stmt, const ZOVAHistoryDetailModel &m, const int32_t *owner)
    {
        // owner holds the recording id, the project id and the project record id, in that order;
        // all three replace the reading's own.
        sqlite3_bind_int(stmt, m_first + 1, owner ? owner[0] : m.historyRecordID);
        sqlite3_bind_int(stmt, m_first + 2, m.recordNumble);
        // Widening a float to double is exact; the loads narrow the value back to float.
        sqlite3_bind_double(stmt, m_first + 3, double(m.value));
        m_name.bind(stmt, m.valueName);
        m_time.bind(stmt, m.recordTime);
        sqlite3_bind_int(stmt, m_first + 6, owner ? owner[1] : m.engineerID);
        sqlite3_bind_int(stmt, m_first + 7, owner ? owner[2] : m.engineerRecordID);
        m_unit.bind(stmt, m.valueUnit);
        m_extra.bind(stmt, m.valueExtra);
        m_type.bind(stmt, m.valueType);
    }

private:
    int m_first;
    TextBinder m_name, m_time, m_unit, m_extra, m_type;
};

// Readings go in this many to a statement: SQLite then keeps its place in the indexes from
// one row to the next instead of searching them again for every reading, which makes a
// save with the indexes cheaper than a row-at-a-time insert without them.
constexpr size_t kRowsPerInsert = 50;

// Readings repeat their unit, function, time and often their displayed value; each
// distinct text is made once and shared (QString is implicitly shared), which saves an
// allocation and fresh memory per column and row.
class TextColumn
{
public:
    explicit TextColumn(int index) : m_index(index) {}
    // Three steps, cheapest first: the same bytes as the last text read, then a text seen earlier,
    // then a new QString. A missing column and SQL NULL both give nullopt.
    std::optional<QString> read(sqlite3_stmt *stmt)
    {
        if (m_index < 0 || sqlite3_column_type(stmt, m_index) == SQLITE_NULL)
            return std::nullopt;
        const char *bytes = reinterpret_cast<const char *>(sqlite3_column_text(stmt, m_index));
        const int size = sqlite3_column_bytes(stmt, m_index);
        if (!bytes)
            return std::nullopt;
        if (m_valid && size_t(size) == m_lastBytes.size() && std::memcmp(bytes, m_lastBytes.data(), size_t(size)) == 0)
            return m_lastValue;
        m_lastBytes.assign(bytes, size_t(size));
        m_valid = true;
        // fromRawData wraps SQLite's bytes without copying, which is enough for a lookup; the key
        // inserted below is a real copy, because those bytes do not outlive the row.
        const auto it = m_seen.constFind(QByteArray::fromRawData(bytes, size));
        if (it != m_seen.constEnd()) {
            m_lastValue = it.value();
        } else {
            m_lastValue = StoredText::fromUtf8(QByteArrayView(bytes, size));
            // Bounds the memory for a column whose texts are nearly all different. Clearing only
            // drops the sharing; strings already handed out stay valid.
            if (m_seen.size() >= kMaxDistinct)
                m_seen.clear();
            m_seen.insert(QByteArray(bytes, size), m_lastValue);
        }
        return m_lastValue;
    }

private:
    static constexpr qsizetype kMaxDistinct = 4096;
    int m_index;
    bool m_valid = false;
    std::string m_lastBytes;
    QString m_lastValue;
    QHash<QByteArray, QString> m_seen;
};

// Steps a "select * from tb_History_detail ..." cursor into models; `accept` sees the
// owner ids first and can skip a row before its texts are read.
template<typename Accept, typename Sink>
void readDetails(FMResultSet &rs, Accept accept, Sink sink)
{
    // Looked up by name, as select * follows the table's own column order. Positions are fixed for
    // the cursor, so once is enough.
    const int iId = rs.columnIndexForName(QStringLiteral("historyDetailRecordID"));
    const int iNumble = rs.columnIndexForName(QStringLiteral("recordNumble"));
    const int iValue = rs.columnIndexForName(QStringLiteral("value"));
    const int iHistory = rs.columnIndexForName(QStringLiteral("historyRecordID"));
    const int iEngineer = rs.columnIndexForName(QStringLiteral("engineerID"));
    const int iEngineerRecord = rs.columnIndexForName(QStringLiteral("engineerRecordID"));
    const int iName = rs.columnIndexForName(QStringLiteral("valueName"));
    TextColumn time(rs.columnIndexForName(QStringLiteral("recordTime")));
    TextColumn unit(rs.columnIndexForName(QStringLiteral("valueUnit")));
    TextColumn extra(rs.columnIndexForName(QStringLiteral("valueExtra")));
    TextColumn type(rs.columnIndexForName(QStringLiteral("valueType")));
    sqlite3_stmt *stmt = rs.statement() ? rs.statement()->statement() : nullptr;
    while (rs.next()) {
        ZOVAHistoryDetailModel m;
        m.historyRecordID = sqlite3_column_int(stmt, iHistory);
        m.engineerID = sqlite3_column_int(stmt, iEngineer);
        m.engineerRecordID = sqlite3_column_int(stmt, iEngineerRecord);
        // m holds only its three owner ids at this point, so accept must not look at anything
        // else.
        if (!accept(m))
            continue;
        m.historyDetailRecordID = sqlite3_column_int(stmt, iId);
        m.recordNumble = sqlite3_column_int(stmt, iNumble);
        m.value = float(sqlite3_column_double(stmt, iValue));
        m.valueName = rs.stringForColumnIndex(iName);
        m.recordTime = time.read(stmt);
        m.valueUnit = unit.read(stmt);
        m.valueExtra = extra.read(stmt);
        m.valueType = type.read(stmt);
        sink(std::move(m));
    }
    rs.close();
}

// Every row of the cursor onto the list; nothing when the query failed.
void appendDetails(const std::unique_ptr<FMResultSet> &rs, std::vector<ZOVAHistoryDetailModel> &list)
{
    if (rs)
        readDetails(*rs, [](const ZOVAHistoryDetailModel &) { return true; },
                    [&](ZOVAHistoryDetailModel &&m) { list.push_back(std::move(m)); });
}

// One pass over the whole table, grouping the rows whose key is wanted.
template<typename Key, typename KeyOf>
std::unordered_map<Key, std::vector<ZOVAHistoryDetailModel>> groupDetails(FMDatabase &database,
                                                                          const QSet<Key> &wanted, KeyOf keyOf)
{
    std::unordered_map<Key, std::vector<ZOVAHistoryDetailModel>> groups;
    // Ordered by id, so the readings in each group are in ascending id order. An owner without
    // readings gets no entry, which is why both attachDetails methods test for end().
    auto rs = database.executeQuery(QStringLiteral("select * from tb_History_detail order by historyDetailRecordID"));
    // The key is taken before push_back moves from m: std::move alone changes nothing.
    if (rs)
        readDetails(*rs, [&](const ZOVAHistoryDetailModel &m) { return wanted.contains(keyOf(m)); },
                    [&](ZOVAHistoryDetailModel &&m) { groups[keyOf(m)].push_back(std::move(m)); });
    return groups;
}

} // namespace

ZOVAHistoryDetailDAO::ZOVAHistoryDetailDAO(std::shared_ptr<FMDatabase> db) : BaseDao(std::move(db)) {}

const QString &ZOVAHistoryDetailDAO::insertSQL()
{
    static const QString sql = QStringLiteral(
        "INSERT INTO tb_History_detail (historyRecordID,recordNumble,value,valueName,recordTime,engineerID,"
        "engineerRecordID,valueUnit,valueExtra,valueType) VALUES (?,?,?,?,?,?,?,?,?,?)");
    return sql;
}

const QString &ZOVAHistoryDetailDAO::groupInsertSQL()
{
    // One row from insertSQL and 49 more, thus 500 parameters, numbered as RowBinder expects.
    static const QString sql = insertSQL() + QStringLiteral(",(?,?,?,?,?,?,?,?,?,?)").repeated(kRowsPerInsert - 1);
    return sql;
}

bool ZOVAHistoryDetailDAO::modifyHistoryDetailValueNameByHistoryDetailID(int32_t historyDetailID,
                                                                        const std::optional<QString> &newName)
{
    if (!newName)
        return false;
    return updateWhereIsInTable({{QStringLiteral("valueName"), *newName}}, QStringLiteral("historyDetailRecordID"),
                                historyDetailID, kTable);
}

// engineerDetailID is compared with engineerRecordID, so the new name goes to every reading of
// that project record, not to a single one.
bool ZOVAHistoryDetailDAO::modifyEngineerDetailValueNameByEngineerID(int32_t engineerID, int32_t engineerDetailID,
                                                                    const std::optional<QString> &newName)
{
    if (!newName)
        return false;
    return run(QStringLiteral("UPDATE tb_History_detail SET valueName = ? WHERE engineerID = ? AND engineerRecordID = ? "
                              "AND engineerID <> -1"),
               {*newName, engineerID, engineerDetailID});
}

// The zeros are not used: without the override each reading keeps the owner ids it carries.
bool ZOVAHistoryDetailDAO::addHistoryDetailWithArr(const std::vector<ZOVAHistoryDetailModel> &details)
{
    return insertDetails(details, false, 0, 0, 0);
}

bool ZOVAHistoryDetailDAO::addHistoryDetail(const ZOVAHistoryDetailModel &m)
{
    const FMColumnValues dict = {
        {QStringLiteral("historyRecordID"), m.historyRecordID},
        {QStringLiteral("recordNumble"), m.recordNumble},
        {QStringLiteral("value"), m.value},
        {QStringLiteral("valueName"), text(m.valueName)},
        {QStringLiteral("recordTime"), text(m.recordTime)},
        {QStringLiteral("engineerID"), m.engineerID},
        {QStringLiteral("engineerRecordID"), m.engineerRecordID},
        {QStringLiteral("valueUnit"), text(m.valueUnit)},
        {QStringLiteral("valueExtra"), text(m.valueExtra)},
        {QStringLiteral("valueType"), text(m.valueType)},
    };
    return insertInTable(dict, kTable);
}

bool ZOVAHistoryDetailDAO::addHistoryDetailWithOwner(const std::vector<ZOVAHistoryDetailModel> &details,
                                                     int32_t historyRecordID, int32_t engineerID,
                                                     int32_t engineerRecordID)
{
    return insertDetails(details, true, historyRecordID, engineerID, engineerRecordID);
}

bool ZOVAHistoryDetailDAO::insertDetails(const std::vector<ZOVAHistoryDetailModel> &details, bool overrideOwner,
                                         int32_t historyRecordID, int32_t engineerID, int32_t engineerRecordID)
{
    const auto guard = lock();
    auto database = db();
    if (!database)
        return false;
    // Tested after the connection, so an empty list succeeds only while there is a database; it
    // opens no transaction.
    if (details.empty())
        return true;
    StoreTransaction transaction(database.get());
    if (!transaction.ok())
        return false;
    const int32_t ownerIds[3] = {historyRecordID, engineerID, engineerRecordID};
    const int32_t *owner = overrideOwner ? ownerIds : nullptr;
    // The readings in whole groups, then the rest one by one.
    const size_t grouped = details.size() / kRowsPerInsert * kRowsPerInsert;
    size_t next = 0;
    // 120 readings give grouped = 100: two statements of 50, then 20 single rows. With 30, grouped
    // is 0 and the first pass is skipped; with 100, the second is. next carries over from one pass
    // to the other.
    for (const size_t rows : {kRowsPerInsert, size_t(1)}) {
        const size_t end = rows == 1 ? details.size() : grouped;
        if (next == end)
            continue;
        const QString &sql = rows == 1 ? insertSQL() : groupInsertSQL();
        auto statement = database->preparedStatement(sql);
        if (!statement)
            return logIfError(false);
        sqlite3_stmt *stmt = statement->statement();
        // Built anew for each statement, since a binder's memory of what is bound holds for one
        // statement only.
        std::vector<RowBinder> binders;
        binders.reserve(rows);
        for (size_t r = 0; r < rows; ++r)
            binders.emplace_back(int(r) * 10);
        for (; next < end; next += rows) {
            for (size_t r = 0; r < rows; ++r)
                binders[r].bind(stmt, details[next + r], owner);
            const int rc = database->stepStatement(stmt);
            if (rc != SQLITE_DONE) {
                FMDatabase::problemLog(rc).noquote() << QStringLiteral("Unknown error calling sqlite3_step (%1: %2) eu")
                                                            .arg(rc)
                                                            .arg(QString::fromUtf8(sqlite3_errmsg(database->sqliteHandle())));
                FMDatabase::problemLog(rc).noquote() << QStringLiteral("DB Query: %1").arg(insertSQL());
                sqlite3_reset(stmt);
                // Drops the pointers into the binders' buffers, which are freed on return.
                sqlite3_clear_bindings(stmt);
                return false;
            }
            // Makes the statement ready for the next rows but keeps its bindings, which is what
            // TextBinder counts on.
            sqlite3_reset(stmt);
        }
        // Has to happen while binders still exists: the bindings point into its buffers, and the
        // prepared statement may be used again.
        sqlite3_clear_bindings(stmt);
        statement->setUseCount(statement->useCount() + 1);
    }
    return transaction.commit();
}

std::vector<ZOVAHistoryDetailModel> ZOVAHistoryDetailDAO::getAllDetail()
{
    const auto guard = lock();
    std::vector<ZOVAHistoryDetailModel> list;
    auto database = db();
    if (!database)
        return list;
    // First page only, kPageSize rows at most, unlike the loads by owner, which have no limit.
    auto rs = database->executeQuery(QStringLiteral("select * from tb_History_detail order by historyDetailRecordID limit ?,?"), {0, kPageSize});
    appendDetails(rs, list);
    return list;
}

std::vector<ZOVAHistoryDetailModel> ZOVAHistoryDetailDAO::getHistoryDetailByEngineerID(int32_t engineerID,
                                                                                      int32_t engineerRecordID)
{
    const auto guard = lock();
    std::vector<ZOVAHistoryDetailModel> list;
    auto database = db();
    if (!database)
        return list;
    // The record's count text sizes the list (a hint: a wrong count only costs regrowth).
    reserveReadings(*database, list, database->intForQuery(
        QStringLiteral("select engineerRecordCount from tb_Engineer_record where engineerRecordID = ? and engineerID = ?"),
        {engineerRecordID, engineerID}));
    auto rs = database->executeQuery(
        QStringLiteral("select * from tb_History_detail where engineerID = ? and engineerRecordID = ? and engineerID <> -1 "
                       "order by historyDetailRecordID"),
        {engineerID, engineerRecordID});
    appendDetails(rs, list);
    return list;
}

std::vector<ZOVAHistoryDetailModel> ZOVAHistoryDetailDAO::getHistoryDetailByRecordId(int32_t historyRecordID)
{
    const auto guard = lock();
    std::vector<ZOVAHistoryDetailModel> list;
    auto database = db();
    if (!database)
        return list;
    reserveReadings(*database, list, database->intForQuery(
        QStringLiteral("select recordCount from tb_History where historyRecordID = ?"), {historyRecordID}));
    auto rs = database->executeQuery(
        QStringLiteral("select * from tb_History_detail where historyRecordID = ? and historyRecordID <> -1 "
                       "order by historyDetailRecordID"),
                                     {historyRecordID});
    appendDetails(rs, list);
    return list;
}

ReadingColumns ZOVAHistoryDetailDAO::readingColumnsByRecordId(int32_t historyRecordID)
{
    const auto guard = lock();
    ReadingColumns columns;
    auto database = db();
    if (!database)
        return columns;
    // Set before reading, so that columns without any readings still name the owner asked for.
    columns.setOwner(historyRecordID, -1, -1);
    const size_t hint = boundedHint(*database, database->intForQuery(
        QStringLiteral("select recordCount from tb_History where historyRecordID = ?"), {historyRecordID}));
    readColumns(*database, QStringLiteral("historyRecordID = ? and historyRecordID <> -1"),
                QStringLiteral("+historyRecordID = ?"), {historyRecordID}, hint, columns);
    return columns;
}

ReadingColumns ZOVAHistoryDetailDAO::readingColumnsByEngineerID(int32_t engineerID, int32_t engineerRecordID)
{
    const auto guard = lock();
    ReadingColumns columns;
    auto database = db();
    if (!database)
        return columns;
    columns.setOwner(-1, engineerID, engineerRecordID);
    const size_t hint = boundedHint(*database, database->intForQuery(
        QStringLiteral("select engineerRecordCount from tb_Engineer_record where engineerRecordID = ? and engineerID = ?"),
        {engineerRecordID, engineerID}));
    readColumns(*database, QStringLiteral("engineerID = ? and engineerRecordID = ? and engineerID <> -1"),
                QStringLiteral("+engineerID = ? and +engineerRecordID = ?"), {engineerID, engineerRecordID}, hint,
                columns);
    return columns;
}

std::unordered_map<int32_t, std::vector<ZOVAHistoryDetailModel>>
ZOVAHistoryDetailDAO::getHistoryDetailsByRecordIds(const QSet<int32_t> &historyRecordIDs)
{
    const auto guard = lock();
    auto database = db();
    // With no ids wanted, the pass over the whole table is spared.
    if (!database || historyRecordIDs.isEmpty())
        return {};
    return groupDetails(*database, historyRecordIDs, [](const ZOVAHistoryDetailModel &m) { return m.historyRecordID; });
}

int64_t ZOVAHistoryDetailDAO::engineerKey(int32_t engineerID, int32_t engineerRecordID)
{
    // Project id in the upper half, record id in the lower: (2, 5) gives 8589934597. The step
    // through uint32_t matters for negative record ids; without it -1 would extend its sign over
    // the upper half and the key would be the same for every project.
    return (int64_t(engineerID) << 32) | int64_t(uint32_t(engineerRecordID));
}

std::unordered_map<int64_t, std::vector<ZOVAHistoryDetailModel>>
ZOVAHistoryDetailDAO::getHistoryDetailsByEngineerKeys(const QSet<int64_t> &keys)
{
    const auto guard = lock();
    auto database = db();
    if (!database || keys.isEmpty())
        return {};
    return groupDetails(*database, keys,
                        [](const ZOVAHistoryDetailModel &m) { return engineerKey(m.engineerID, m.engineerRecordID); });
}

namespace {
// count(*) yields a row even for an owner without readings, so 0 is a true count, while a failed
// query gives nullopt. Callers must not read nullopt as none.
std::optional<qint64> countOf(FMDatabase &database, const QString &sql, const QVariantList &arguments)
{
    auto rs = database.executeQuery(sql, arguments);
    sqlite3_stmt *stmt = rs && rs->statement() ? rs->statement()->statement() : nullptr;
    const qint64 count = stmt && rs->next() ? sqlite3_column_int64(stmt, 0) : 0;
    const bool ok = stmt && !rs->failed();
    if (rs)
        rs->close();
    return ok ? std::optional(count) : std::nullopt;
}
} // namespace

std::optional<qint64> ZOVAHistoryDetailDAO::readingCountByRecordId(int32_t historyRecordID)
{
    const auto guard = lock();
    return countOf(*db(),
                   QStringLiteral("SELECT count(*) FROM tb_History_detail WHERE historyRecordID = ? AND "
                                  "historyRecordID <> -1"),
                   {historyRecordID});
}

std::optional<qint64> ZOVAHistoryDetailDAO::readingCountByEngineerID(int32_t engineerID, int32_t engineerRecordID)
{
    const auto guard = lock();
    return countOf(*db(),
                   QStringLiteral("SELECT count(*) FROM tb_History_detail WHERE engineerID = ? AND "
                                  "engineerRecordID = ? AND engineerID <> -1"),
                   {engineerID, engineerRecordID});
}

// Readings of project records carry -1 as recording id. Without the second condition, a call with
// -1 would delete all of those.
bool ZOVAHistoryDetailDAO::delHistoryDetailByRecordId(int32_t historyRecordID)
{
    return run(QStringLiteral("DELETE FROM tb_History_detail WHERE historyRecordID = ? AND historyRecordID <> -1"),
               {historyRecordID});
}

// Leaves the record's own row and its count text alone; delEngineerRecordWithReadings pairs this
// with the row's delete.
bool ZOVAHistoryDetailDAO::delHistoryDetailByEngineerIDAndEngineerRecID(int32_t engineerID, int32_t engineerRecordID)
{
    return run(QStringLiteral("DELETE FROM tb_History_detail WHERE engineerID = ? AND engineerRecordID = ? "
                              "AND engineerID <> -1"),
               {engineerID, engineerRecordID});
}

// Takes the readings of all the project's records at once. With -1 it takes none, where readings
// stored for recordings would otherwise match.
bool ZOVAHistoryDetailDAO::delHistoryDetailByEngineerID(int32_t engineerID)
{
    return run(QStringLiteral("DELETE FROM tb_History_detail WHERE engineerID = ? AND engineerID <> -1"), {engineerID});
}
