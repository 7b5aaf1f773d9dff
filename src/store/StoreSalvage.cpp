#include "StoreSalvage.h"

#include "Logging.h"
#include "StoreTables.h"

#include <QByteArrayList>
#include <QHash>
#include <QFile>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <limits>

namespace {

const char kReadings[] = "tb_History_detail";
// The headers of recordings and of project records: what the user knows as recordings.
const char *const kHeaderTables[] = {"tb_History", "tb_Engineer_record"};

constexpr qint64 kRange = 4096;
constexpr qint64 kLargest = std::numeric_limits<qint64>::max();

class Statement
{
public:
    Statement(sqlite3 *db, const QByteArray &sql)
    {
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &m_statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(m_statement);
            m_statement = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    explicit operator bool() const { return m_statement; }
    sqlite3_stmt *get() const { return m_statement; }

    // Runs it once with these ids bound; its first step's answer.
    int run(qint64 first, qint64 second = 0)
    {
        if (!m_statement)
            return SQLITE_ERROR;
        sqlite3_bind_int64(m_statement, 1, first);
        if (sqlite3_bind_parameter_count(m_statement) > 1)
            sqlite3_bind_int64(m_statement, 2, second);
        const int rc = sqlite3_step(m_statement);
        m_value = rc == SQLITE_ROW ? sqlite3_column_int64(m_statement, 0) : 0;
        sqlite3_reset(m_statement);
        return rc;
    }
    qint64 value() const { return m_value; }

private:
    sqlite3_stmt *m_statement = nullptr;
    qint64 m_value = 0;
};

// -1 when the statement fails or answers NULL.
qint64 singleNumber(sqlite3 *db, const QByteArray &sql)
{
    Statement statement(db, sql);
    if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW
        || sqlite3_column_type(statement.get(), 0) == SQLITE_NULL)
        return -1;
    return sqlite3_column_int64(statement.get(), 0);
}

QByteArray quoted(const QByteArray &name)
{
    QByteArray inner = name;
    return '"' + inner.replace('"', "\"\"") + '"';
}

// What the damaged store's indexes on a table still tell of its rows: they live on pages of
// their own, so they often read where the table's pages do not.
struct IndexFacts
{
    qint64 top = -1;        // the highest row id an index lists
    qint64 fullCount = -1;  // rows, from an index over every row
    qint64 partialCount = 0;
    bool partialsRead = true;
    QByteArrayList conditions; // of the partial indexes
};

IndexFacts indexFacts(sqlite3 *db, const QByteArray &table)
{
    IndexFacts facts;
    std::vector<std::pair<QByteArray, QByteArray>> indexes;
    {
        Statement list(db, "SELECT name, sql FROM main.sqlite_master WHERE type = 'index' AND tbl_name = ?1");
        if (!list)
            return facts;
        sqlite3_bind_text(list.get(), 1, table.constData(), int(table.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(list.get()) == SQLITE_ROW) {
            const QByteArray name = reinterpret_cast<const char *>(sqlite3_column_text(list.get(), 0));
            const QByteArray sql = reinterpret_cast<const char *>(sqlite3_column_text(list.get(), 1));
            const qsizetype where = sql.toUpper().lastIndexOf(" WHERE ");
            indexes.emplace_back(name, where < 0 ? QByteArray() : sql.mid(where + 7).trimmed());
        }
    }
    for (const auto &[name, condition] : indexes) {
        const QByteArray sql = "SELECT count(*), max(rowid) FROM main." + quoted(table) + " INDEXED BY " + quoted(name)
                               + (condition.isEmpty() ? QByteArray() : " WHERE " + condition);
        Statement scan(db, sql);
        if (!scan || sqlite3_step(scan.get()) != SQLITE_ROW) {
            if (!condition.isEmpty())
                facts.partialsRead = false;
            continue;
        }
        const qint64 count = sqlite3_column_int64(scan.get(), 0);
        if (sqlite3_column_type(scan.get(), 1) != SQLITE_NULL)
            facts.top = std::max(facts.top, qint64(sqlite3_column_int64(scan.get(), 1)));
        if (condition.isEmpty()) {
            facts.fullCount = std::max(facts.fullCount, count);
        } else {
            facts.partialCount += count;
            facts.conditions << condition;
        }
    }
    return facts;
}

// The rows of a table the damaged store held and the new one lacks; -1 when its indexes
// cannot tell.
qint64 rowsLeftBehind(sqlite3 *db, const QByteArray &table, const IndexFacts &facts)
{
    if (facts.fullCount >= 0)
        return std::max<qint64>(0, facts.fullCount - singleNumber(db, "SELECT count(*) FROM renewed." + quoted(table)));
    if (facts.conditions.isEmpty() || !facts.partialsRead)
        return -1;
    // A reading belongs to one owner, so its table's partial indexes together list them all.
    const qint64 copied = singleNumber(db, "SELECT count(*) FROM renewed." + quoted(table) + " WHERE ("
                                               + facts.conditions.join(") OR (") + ")");
    return copied < 0 ? -1 : std::max<qint64>(0, facts.partialCount - copied);
}

// One table's rows, range by range.
class TableCopy
{
public:
    TableCopy(sqlite3 *db, const QByteArray &table, const StoreSalvage::Stop &stop)
        : m_table(table), m_stop(stop),
          m_range(db, "INSERT OR IGNORE INTO renewed." + quoted(table) + " SELECT * FROM main." + quoted(table)
                          + " WHERE rowid BETWEEN ?1 AND ?2"),
          // A lookup of one id reads no page but its own (a range steps on to the next).
          m_one(db, "INSERT OR IGNORE INTO renewed." + quoted(table) + " SELECT * FROM main." + quoted(table)
                        + " WHERE rowid = ?1"),
          m_seek(db, "SELECT rowid FROM main." + quoted(table) + " WHERE rowid >= ?1 ORDER BY rowid LIMIT 1")
    {
    }
    bool ready() const { return m_range && m_one && m_seek; }
    bool stopped() const { return m_stopped; }
    void logUnreadable() const
    {
        if (m_unreadable > 0)
            qCWarning(lcStore).noquote() << m_table << ":" << m_unreadable << "row ids tried from" << m_firstUnreadable
                                         << "to" << m_lastUnreadable << "could not be read";
    }

    // Every row with an id of 1 or more. `top`: the highest id known to exist (-1: unknown);
    // below it a range that cannot be read is split, above it seeks find where rows read again.
    void copy(qint64 top)
    {
        qint64 from = 1;
        while (!stop()) {
            qint64 id = 0;
            const Seek found = seek(from, &id);
            if (found == Seek::End)
                return;
            if (found == Seek::Row) {
                const qint64 high = id > kLargest - kRange ? kLargest : id + kRange - 1;
                split(id, high);
                if (high == kLargest)
                    return;
                from = high + 1;
                continue;
            }
            if (from <= top) {
                const qint64 high = std::min(top, from > kLargest - kRange ? kLargest : from + kRange - 1);
                split(from, high);
                if (high == kLargest)
                    return;
                from = high + 1;
                continue;
            }
            // Past every id known, and the damage holds the table's last pages: seeks ever
            // further on find where rows read again, and the ids skipped are tried one by one.
            qint64 past = -1;
            for (int bit = 0; bit < 63 && !stop(); ++bit) {
                const qint64 step = qint64(1) << bit;
                if (step > kLargest - from)
                    break;
                if (seek(from + step, &id) != Seek::Failed) {
                    past = from + step;
                    break;
                }
            }
            if (past < 0) {
                split(from, from > kLargest - kRange ? kLargest : from + kRange - 1);
                return;
            }
            split(from, past - 1);
            from = past;
        }
    }

private:
    enum class Seek { Failed, End, Row };

    bool stop()
    {
        if (!m_stopped && m_stop && m_stop())
            m_stopped = true;
        return m_stopped;
    }

    Seek seek(qint64 from, qint64 *id)
    {
        const int rc = m_seek.run(from);
        *id = m_seek.value();
        return rc == SQLITE_ROW ? Seek::Row : rc == SQLITE_DONE ? Seek::End : Seek::Failed;
    }

    // Copies the ids [low, high]; a range that fails is halved until only the rows that
    // cannot be read are left.
    void split(qint64 low, qint64 high)
    {
        if (stop())
            return;
        if (low == high) {
            if (m_one.run(low) != SQLITE_DONE) {
                ++m_unreadable;
                m_firstUnreadable = std::min(m_firstUnreadable, low);
                m_lastUnreadable = std::max(m_lastUnreadable, low);
            }
            return;
        }
        if (m_range.run(low, high) == SQLITE_DONE)
            return;
        const qint64 middle = low + (high - low) / 2;
        split(low, middle);
        split(middle + 1, high);
    }

    QByteArray m_table;
    const StoreSalvage::Stop &m_stop;
    Statement m_range;
    Statement m_one;
    Statement m_seek;
    bool m_stopped = false;
    qint64 m_unreadable = 0;
    qint64 m_firstUnreadable = kLargest;
    qint64 m_lastUnreadable = 0;
};

} // namespace

StoreSalvage::Counts StoreSalvage::copyReadable(sqlite3 *from, const QString &freshPath, const Stop &stop)
{
    Counts counts;
    if (!from)
        return counts;
    sqlite3_stmt *attach = nullptr;
    if (sqlite3_prepare_v2(from, "ATTACH DATABASE ? AS renewed", -1, &attach, nullptr) != SQLITE_OK) {
        sqlite3_finalize(attach);
        return counts;
    }
    const QByteArray fresh = QFile::encodeName(freshPath);
    sqlite3_bind_text(attach, 1, fresh.constData(), int(fresh.size()), SQLITE_TRANSIENT);
    const int attached = sqlite3_step(attach);
    sqlite3_finalize(attach);
    if (attached != SQLITE_DONE) {
        qCWarning(lcStore).noquote() << "the new record store could not be opened for the rows of the damaged one:"
                                     << sqlite3_errmsg(from);
        return counts;
    }
    // Each range is a statement of its own: a read that meets the damage ends the
    // transaction it is in, and undoes no more than its own range. The new file is synced
    // once, when it is whole.
    sqlite3_exec(from, "PRAGMA renewed.journal_mode=MEMORY; PRAGMA renewed.synchronous=OFF", nullptr, nullptr, nullptr);
    // Per table, -1 where its indexes cannot tell.
    QHash<QByteArray, qint64> behind;
    for (const StoreTables::Table &each : StoreTables::all()) {
        const QByteArray table(each.name);
        const QByteArray literal = "'" + table + "'";
        // A table either side lacks (or whose schema cannot be read) has nothing to give.
        if (singleNumber(from, "SELECT count(*) FROM main.sqlite_master WHERE type = 'table' AND name = " + literal) != 1
            || singleNumber(from, "SELECT count(*) FROM renewed.sqlite_master WHERE type = 'table' AND name = " + literal)
                   != 1)
            continue;
        TableCopy copy(from, table, stop);
        if (!copy.ready())
            continue;
        // Ids below 1 come only from stores made by hand.
        Statement below(from, "INSERT OR IGNORE INTO renewed." + quoted(table) + " SELECT * FROM main." + quoted(table)
                                  + " WHERE rowid <= 0");
        if (below)
            sqlite3_step(below.get());
        const IndexFacts facts = indexFacts(from, table);
        // The top from the table itself, else from what its indexes list.
        qint64 top = singleNumber(from, "SELECT max(rowid) FROM main." + quoted(table));
        if (top < 0)
            top = facts.top;
        copy.copy(top);
        copy.logUnreadable();
        if (copy.stopped()) {
            counts.stopped = true;
            break;
        }
        behind.insert(table, rowsLeftBehind(from, table, facts));
    }
    if (counts.stopped) {
        sqlite3_exec(from, "DETACH DATABASE renewed", nullptr, nullptr, nullptr);
        qCInfo(lcStore) << "the copy of the damaged record store's rows was stopped before its end";
        return counts;
    }
    for (const StoreTables::Table &each : StoreTables::all())
        counts.copied += std::max<qint64>(0, singleNumber(from, QByteArray("SELECT count(*) FROM renewed.") + each.name));
    // Where no index can tell, a recording's own count tells what its readings were.
    counts.readingsLost = behind.value(kReadings, -1);
    if (counts.readingsLost < 0)
        counts.readingsLost = std::max<qint64>(
            0, singleNumber(from, "SELECT coalesce(sum(max(0, CAST(h.recordCount AS INTEGER) - (SELECT count(*) FROM "
                                  "renewed.tb_History_detail d WHERE d.historyRecordID = h.historyRecordID AND "
                                  "d.historyRecordID <> -1))), 0) FROM renewed.tb_History h"));
    // Readings whose owner was lost keep an owner: they stay in sight, and a recording made
    // later never takes over their ids. An owner whose own row reads keeps it.
    const std::pair<const char *, const char *> owners[] = {
        {"tb_History",
        "INSERT INTO renewed.tb_History(historyRecordID, recordName, recordMode, sampleRate, sampleSize, recordDate, "
        "recordType, recordFunction, recordCount) SELECT d.historyRecordID, 'Recovered ' || d.historyRecordID, 'Auto', "
        "'1', 0, min(d.recordTime), 'N', max(d.valueType), count(*) FROM renewed.tb_History_detail d WHERE "
        "d.historyRecordID <> -1 AND NOT EXISTS (SELECT 1 FROM renewed.tb_History h WHERE h.historyRecordID = "
        "d.historyRecordID) GROUP BY d.historyRecordID"},
        {"tb_Engineer_record",
        "INSERT INTO renewed.tb_Engineer_record(engineerRecordID, engineerRecordName, engineerRecordPicture, engineerID, "
        "engineerRecTime, engineerRecordCount) SELECT d.engineerRecordID, 'Recovered ' || d.engineerRecordID, ' ', "
        "min(d.engineerID), min(d.recordTime), count(*) FROM renewed.tb_History_detail d WHERE d.engineerID <> -1 AND "
        "NOT EXISTS (SELECT 1 FROM renewed.tb_Engineer_record r WHERE r.engineerRecordID = d.engineerRecordID) GROUP BY "
        "d.engineerRecordID"},
        {"tb_Engineer",
        "INSERT INTO renewed.tb_Engineer(engineerID, engineerName, engineerPicture, engineerCreatTime, "
        "engineerModifyTime, projectRecordCount) SELECT r.engineerID, 'Recovered ' || r.engineerID, ' ', "
        "min(r.engineerRecTime), max(r.engineerRecTime), count(*) FROM renewed.tb_Engineer_record r WHERE NOT EXISTS "
        "(SELECT 1 FROM renewed.tb_Engineer e WHERE e.engineerID = r.engineerID) GROUP BY r.engineerID"},
    };
    for (const auto &[table, sql] : owners) {
        const bool ran = sqlite3_exec(from, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
        const qint64 recovered = ran ? sqlite3_changes(from) : 0;
        if (recovered > 0)
            qCWarning(lcStore) << recovered << table << "rows lost with the damage had readings; those are kept under"
                               << "\"Recovered\"";
        // Without an index to tell, the headers known lost are those whose readings came over.
        if (std::find(std::begin(kHeaderTables), std::end(kHeaderTables), QByteArray(table)) != std::end(kHeaderTables))
            counts.recordingsLost += std::max(behind.value(table, -1), recovered);
    }
    sqlite3_exec(from, "DETACH DATABASE renewed", nullptr, nullptr, nullptr);
    if (QFile file(freshPath); file.open(QIODevice::ReadWrite))
        ::fsync(file.handle());
    qCInfo(lcStore) << "rows carried over from the damaged record store:" << counts.copied
                    << "- readings that could not be read:" << counts.readingsLost
                    << "- recordings whose header could not be read:" << counts.recordingsLost;
    return counts;
}
