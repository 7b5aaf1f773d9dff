#include "StoreSalvage.h"

#include "AppPaths.h"
#include "Logging.h"
#include "StorePages.h"
#include "StoreTables.h"

#include <QByteArrayList>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QHash>
#include <QFile>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <tuple>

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

// The rows of a table the damaged store held and the new one (`fresh`) lacks; -1 when its
// indexes cannot tell.
qint64 rowsLeftBehind(sqlite3 *fresh, const QByteArray &table, const IndexFacts &facts)
{
    if (facts.fullCount >= 0)
        return std::max<qint64>(0, facts.fullCount - singleNumber(fresh, "SELECT count(*) FROM " + quoted(table)));
    if (facts.conditions.isEmpty() || !facts.partialsRead)
        return -1;
    // A reading belongs to one owner, so its table's partial indexes together list them all.
    const qint64 copied =
        singleNumber(fresh, "SELECT count(*) FROM " + quoted(table) + " WHERE (" + facts.conditions.join(") OR (") + ")");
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
    qint64 unreadable() const { return m_unreadable; }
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

// A connection of its own to the fresh file: what is read from pages goes in there, and
// the closing steps run there, so a damaged store whose schema does not read (its first
// page) gives what its pages hold all the same.
class Fresh
{
public:
    explicit Fresh(const QString &path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
            return;
        }
        sqlite3_exec(m_db, "PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    }
    ~Fresh() { sqlite3_close(m_db); }
    Fresh(const Fresh &) = delete;
    Fresh &operator=(const Fresh &) = delete;
    sqlite3 *get() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
};

// One table's rows as its leaf pages hold them, into the fresh file.
class PageCopy
{
public:
    PageCopy(sqlite3 *fresh, const QByteArray &table) : m_alias(table != StoreTables::OutboxKeys)
    {
        QByteArrayList columns;
        {
            Statement info(fresh, "PRAGMA table_info(" + quoted(table) + ")");
            while (info && sqlite3_step(info.get()) == SQLITE_ROW)
                columns << quoted(reinterpret_cast<const char *>(sqlite3_column_text(info.get(), 1)));
        }
        m_columns = int(columns.size());
        // Every table of ours but the keys' has its row id as its first column; the keys'
        // row id goes over as it was.
        QByteArrayList marks;
        for (int i = 1; i <= m_columns + (m_alias ? 0 : 1); ++i)
            marks << "?" + QByteArray::number(i);
        const QByteArray names = m_alias ? columns.join(',') : "rowid," + columns.join(',');
        m_insert = std::make_unique<Statement>(fresh, "INSERT OR IGNORE INTO " + quoted(table) + "(" + names
                                                          + ") VALUES(" + marks.join(',') + ")");
    }
    bool ready() const { return m_columns > 0 && m_insert && *m_insert; }

    // Whether a row of a page no tree of the store reaches is one of this table's: it has
    // its columns, and its first is what the table keeps there.
    bool fits(const StorePages::Row &row) const
    {
        if (int(row.values.size()) != m_columns)
            return false;
        const StorePages::Value &first = row.values.front();
        return m_alias ? first.type == StorePages::Value::Null
                       : first.type == StorePages::Value::Blob && first.bytes.size() == 16;
    }
    // A row of a page of this table's own tree: columns added to the table later are absent.
    bool insert(const StorePages::Row &row)
    {
        if (row.values.empty() || int(row.values.size()) > m_columns)
            return false;
        sqlite3_stmt *stmt = m_insert->get();
        sqlite3_clear_bindings(stmt);
        int index = 1;
        if (!m_alias)
            sqlite3_bind_int64(stmt, index++, row.rowid);
        for (size_t c = 0; c < row.values.size(); ++c, ++index) {
            const StorePages::Value &v = row.values[c];
            if (c == 0 && m_alias) {
                sqlite3_bind_int64(stmt, index, row.rowid);
                continue;
            }
            switch (v.type) {
            case StorePages::Value::Null:
                sqlite3_bind_null(stmt, index);
                break;
            case StorePages::Value::Integer:
                sqlite3_bind_int64(stmt, index, v.integer);
                break;
            case StorePages::Value::Real:
                sqlite3_bind_double(stmt, index, v.real);
                break;
            case StorePages::Value::Text:
                sqlite3_bind_text(stmt, index, v.bytes.constData(), int(v.bytes.size()), SQLITE_STATIC);
                break;
            case StorePages::Value::Blob:
                sqlite3_bind_blob(stmt, index, v.bytes.constData(), int(v.bytes.size()), SQLITE_STATIC);
                break;
            }
        }
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        return rc == SQLITE_DONE;
    }

private:
    bool m_alias;
    int m_columns = 0;
    std::unique_ptr<Statement> m_insert;
};

// The store's trees as its pages show them, and the tables that go over by their pages.
struct PagePlan
{
    bool schemaRead = false;
    QSet<QByteArray> tables;                  // in the damaged store's schema
    QHash<QByteArray, StorePages::Tree> trees; // of those tables
    std::vector<char> claimed;                // pages some tree (or the free list) holds
    QSet<QByteArray> byPages;                 // tables whose tree does not read from its top
};

PagePlan planPages(sqlite3 *from, StorePages &pages)
{
    PagePlan plan;
    std::vector<std::tuple<QByteArray, QByteArray, qint64>> schema;
    {
        Statement list(from, "SELECT type, name, rootpage FROM main.sqlite_master");
        int rc = SQLITE_ERROR;
        while (list && (rc = sqlite3_step(list.get())) == SQLITE_ROW)
            schema.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(list.get(), 0)),
                                reinterpret_cast<const char *>(sqlite3_column_text(list.get(), 1)),
                                sqlite3_column_int64(list.get(), 2));
        plan.schemaRead = rc == SQLITE_DONE;
    }
    if (plan.schemaRead) {
        for (const auto &[type, name, root] : schema)
            if (type == "table")
                plan.tables.insert(name);
    }
    if (!pages.ok())
        return plan;
    if (plan.schemaRead) {
        pages.claimFreelist(plan.claimed);
        pages.walk(1, true, plan.claimed);
        for (const auto &[type, name, root] : schema) {
            if (root <= 0 || root > qint64(pages.pageCount()))
                continue;
            const StorePages::Tree tree = pages.walk(quint32(root), type == "table", plan.claimed);
            if (type == "table")
                plan.trees.insert(name, tree);
        }
    }
    for (const StoreTables::Table &each : StoreTables::all()) {
        const QByteArray table(each.name);
        if (!plan.schemaRead || (plan.tables.contains(table) && plan.trees.value(table).innerDamaged))
            plan.byPages.insert(table);
    }
    return plan;
}

// The table leaf pages no tree of the store reaches: those a damaged inner page (or first
// page) named. One pass over the file.
std::vector<quint32> orphanLeaves(StorePages &pages, const PagePlan &plan, const StoreSalvage::Stop &stop,
                                  bool *stopped)
{
    std::vector<quint32> leaves;
    for (quint32 page = 2; page <= pages.pageCount(); ++page) {
        if (page % 1024 == 0 && stop && stop()) {
            *stopped = true;
            break;
        }
        if (page < plan.claimed.size() && plan.claimed[page])
            continue;
        if (pages.isTableLeaf(page))
            leaves.push_back(page);
    }
    return leaves;
}

// The tables read from their pages, into the fresh file: the leaves their tree still reaches,
// then those it no longer does whose rows fit the table.
bool copyByPages(StorePages &pages, const PagePlan &plan, sqlite3 *fresh, const StoreSalvage::Stop &stop,
                 StoreSalvage::Counts &counts)
{
    std::map<QByteArray, std::unique_ptr<PageCopy>> copies;
    for (const QByteArray &table : plan.byPages) {
        auto copy = std::make_unique<PageCopy>(fresh, table);
        if (copy->ready())
            copies.emplace(table, std::move(copy));
    }
    if (copies.empty())
        return true;
    bool stopped = false;
    const std::vector<quint32> orphans = orphanLeaves(pages, plan, stop, &stopped);
    if (stopped)
        return false;
    sqlite3_exec(fresh, "BEGIN", nullptr, nullptr, nullptr);
    std::vector<StorePages::Row> rows;
    qint64 unreadable = 0;
    const auto stopNow = [&stop, &stopped](size_t done) {
        if (done % 256 == 0 && stop && stop())
            stopped = true;
        return stopped;
    };
    size_t done = 0;
    for (auto &[table, copy] : copies) {
        for (quint32 leaf : plan.trees.value(table).leaves) {
            if (stopNow(++done))
                break;
            rows.clear();
            pages.rows(leaf, rows, &unreadable);
            for (const StorePages::Row &row : rows)
                counts.fromPages += copy->insert(row) ? 1 : 0;
        }
    }
    for (quint32 leaf : orphans) {
        if (stopNow(++done))
            break;
        rows.clear();
        pages.rows(leaf, rows, &unreadable);
        for (const StorePages::Row &row : rows)
            for (auto &[table, copy] : copies)
                if (copy->fits(row)) {
                    counts.fromPages += copy->insert(row) ? 1 : 0;
                    break;
                }
    }
    sqlite3_exec(fresh, stopped ? "ROLLBACK" : "COMMIT", nullptr, nullptr, nullptr);
    if (unreadable > 0)
        qCWarning(lcStore) << unreadable << "rows of leaf pages the damaged store's tree no longer reaches could not be read";
    qCInfo(lcStore).noquote() << "rows read from the damaged store's leaf pages of" << QByteArrayList(plan.byPages.values()).join(", ")
                              << ":" << counts.fromPages;
    return !stopped;
}

// The recordings and project records the fresh file holds fewer readings of than their
// header counts: those the damage took readings from.
QSet<qint32> ownersShort(sqlite3 *fresh, const char *sql)
{
    QSet<qint32> owners;
    Statement list(fresh, sql);
    while (list && sqlite3_step(list.get()) == SQLITE_ROW)
        owners.insert(sqlite3_column_int(list.get(), 0));
    return owners;
}

} // namespace

namespace {

QString lostNotePath()
{
    return QDir(AppPaths::library()).filePath(QStringLiteral("store-lost"));
}

const char *const kLostSets[] = {"headers", "records", "readingsOf", "recordReadingsOf"};

QSet<qint32> *lostSet(StoreSalvage::Lost &lost, int which)
{
    QSet<qint32> *sets[] = {&lost.headers, &lost.records, &lost.readingsOf, &lost.recordReadingsOf};
    return sets[which];
}

} // namespace

void StoreSalvage::Lost::keep() const
{
    if (!any()) {
        forget();
        return;
    }
    QJsonObject note{{QStringLiteral("keys"), keys}};
    Lost copy = *this;
    for (int i = 0; i < 4; ++i) {
        QJsonArray ids;
        for (qint32 id : std::as_const(*lostSet(copy, i)))
            ids.append(id);
        note.insert(QLatin1String(kLostSets[i]), ids);
    }
    QSaveFile file(lostNotePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(note).toJson(QJsonDocument::Compact)) < 0
        || !file.commit())
        qCWarning(lcStore).noquote() << "what the renewal could not read could not be noted:" << file.errorString();
}

StoreSalvage::Lost StoreSalvage::Lost::kept()
{
    Lost lost;
    QFile file(lostNotePath());
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return lost;
    const QJsonObject note = QJsonDocument::fromJson(file.read(qint64(16) << 20)).object();
    lost.keys = note.value(QStringLiteral("keys")).toBool();
    for (int i = 0; i < 4; ++i)
        for (const QJsonValue id : note.value(QLatin1String(kLostSets[i])).toArray())
            lostSet(lost, i)->insert(qint32(id.toInteger()));
    return lost;
}

void StoreSalvage::Lost::forget()
{
    QFile::remove(lostNotePath());
}

StoreSalvage::Counts StoreSalvage::copyReadable(sqlite3 *from, const QString &freshPath, const Stop &stop)
{
    Counts counts;
    if (!from)
        return counts;
    const char *damagedFile = sqlite3_db_filename(from, "main");
    StorePages pages(damagedFile ? QFile::decodeName(damagedFile) : QString());
    PagePlan plan = planPages(from, pages);
    if (!plan.byPages.isEmpty())
        qCWarning(lcStore).noquote() << "the damaged record store's tree does not read from its top for"
                                     << QByteArrayList(plan.byPages.values()).join(", ")
                                     << (plan.schemaRead ? "" : "(its first page does not read)")
                                     << "- their leaf pages are read instead";
    sqlite3_stmt *attach = nullptr;
    bool attached = false;
    if (sqlite3_prepare_v2(from, "ATTACH DATABASE ? AS renewed", -1, &attach, nullptr) == SQLITE_OK) {
        const QByteArray fresh = QFile::encodeName(freshPath);
        sqlite3_bind_text(attach, 1, fresh.constData(), int(fresh.size()), SQLITE_TRANSIENT);
        attached = sqlite3_step(attach) == SQLITE_DONE;
    }
    sqlite3_finalize(attach);
    if (!attached && plan.byPages.isEmpty()) {
        qCWarning(lcStore).noquote() << "no row of the damaged record store could be copied into the new one:"
                                     << sqlite3_errmsg(from);
        return counts;
    }
    // Per table, what its indexes in the damaged store still tell of its rows.
    QHash<QByteArray, IndexFacts> facts;
    QHash<QByteArray, qint64> unreadableIds;
    if (attached) {
        // Each range is a statement of its own: a read that meets the damage ends the
        // transaction it is in, and undoes no more than its own range. The new file is
        // synced once, when it is whole.
        sqlite3_exec(from, "PRAGMA renewed.journal_mode=MEMORY; PRAGMA renewed.synchronous=OFF", nullptr, nullptr,
                     nullptr);
        for (const StoreTables::Table &each : StoreTables::all()) {
            const QByteArray table(each.name);
            // A table either side lacks (or whose schema cannot be read) has nothing to give.
            if (!plan.tables.contains(table)
                || singleNumber(from, "SELECT count(*) FROM renewed.sqlite_master WHERE type = 'table' AND name = '"
                                          + table + "'")
                       != 1)
                continue;
            facts.insert(table, indexFacts(from, table));
            if (plan.byPages.contains(table))
                continue;
            TableCopy copy(from, table, stop);
            if (!copy.ready())
                continue;
            // Ids below 1 come only from stores made by hand.
            Statement below(from, "INSERT OR IGNORE INTO renewed." + quoted(table) + " SELECT * FROM main."
                                      + quoted(table) + " WHERE rowid <= 0");
            if (below)
                sqlite3_step(below.get());
            // The top from the table itself, else from what its indexes list.
            qint64 top = singleNumber(from, "SELECT max(rowid) FROM main." + quoted(table));
            if (top < 0)
                top = facts.value(table).top;
            copy.copy(top);
            copy.logUnreadable();
            unreadableIds.insert(table, copy.unreadable());
            if (copy.stopped()) {
                counts.stopped = true;
                break;
            }
        }
        sqlite3_exec(from, "DETACH DATABASE renewed", nullptr, nullptr, nullptr);
    }
    Fresh fresh(freshPath);
    if (!counts.stopped && fresh.get())
        counts.stopped = !copyByPages(pages, plan, fresh.get(), stop, counts);
    if (counts.stopped) {
        qCInfo(lcStore) << "the copy of the damaged record store's rows was stopped before its end";
        return counts;
    }
    if (!fresh.get())
        return counts;
    sqlite3 *db = fresh.get();
    QHash<QByteArray, qint64> behind;
    for (const StoreTables::Table &each : StoreTables::all()) {
        const QByteArray table(each.name);
        counts.copied += std::max<qint64>(0, singleNumber(db, "SELECT count(*) FROM " + quoted(table)));
        behind.insert(table, plan.schemaRead ? rowsLeftBehind(db, table, facts.value(table)) : -1);
    }
    // Readings are counted below; the other tables tell only that some rows did not read.
    for (const StoreTables::Table &each : StoreTables::all()) {
        const QByteArray table(each.name);
        if (table == kReadings || table == StoreTables::OutboxKeys)
            continue;
        const StorePages::Tree tree = plan.trees.value(table);
        if (unreadableIds.value(table) > 0 || behind.value(table, -1) > 0 || tree.leafDamaged
            || (plan.byPages.contains(table) && tree.innerDamaged && tree.leaves.empty()))
            counts.otherRowsLost = true;
    }
    // Where no index can tell, a recording's own count tells what its readings were.
    counts.readingsLost = behind.value(kReadings, -1);
    if (counts.readingsLost < 0)
        counts.readingsLost = std::max<qint64>(
            0, singleNumber(db, "SELECT coalesce(sum(max(0, CAST(h.recordCount AS INTEGER) - (SELECT count(*) FROM "
                                "tb_History_detail d WHERE d.historyRecordID = h.historyRecordID AND "
                                "d.historyRecordID <> -1))), 0) FROM tb_History h"));
    // The keys of the outbox tell the replay which recordings it stored; where some did not
    // read, a kept recording is looked for by what it holds.
    const QByteArray keys(StoreTables::OutboxKeys);
    counts.lost.keys = !plan.schemaRead
                       || (plan.tables.contains(keys)
                           && (behind.value(keys, -1) != 0 || unreadableIds.value(keys) > 0
                               || plan.trees.value(keys).leafDamaged));
    counts.lost.readingsOf = ownersShort(
        db, "SELECT historyRecordID FROM tb_History h WHERE trim(recordCount) <> '' AND trim(recordCount) NOT GLOB "
            "'*[^0-9]*' AND CAST(trim(recordCount) AS INTEGER) > (SELECT count(*) FROM tb_History_detail d WHERE "
            "d.historyRecordID = h.historyRecordID AND d.historyRecordID <> -1)");
    counts.lost.recordReadingsOf = ownersShort(
        db, "SELECT engineerRecordID FROM tb_Engineer_record r WHERE trim(engineerRecordCount) <> '' AND "
            "trim(engineerRecordCount) NOT GLOB '*[^0-9]*' AND CAST(trim(engineerRecordCount) AS INTEGER) > (SELECT "
            "count(*) FROM tb_History_detail d WHERE d.engineerID = r.engineerID AND d.engineerRecordID = "
            "r.engineerRecordID AND d.engineerID <> -1)");
    // Readings whose owner was lost keep an owner: they stay in sight, and a recording made
    // later never takes over their ids. An owner whose own row reads keeps it.
    struct Owner
    {
        const char *table;
        const char *sql;
        QSet<qint32> *made; // the ids of the rows made, where the replay is told them
    };
    const Owner owners[] = {
        {"tb_History",
         "INSERT INTO tb_History(historyRecordID, recordName, recordMode, sampleRate, sampleSize, recordDate, "
         "recordType, recordFunction, recordCount) SELECT d.historyRecordID, 'Recovered ' || d.historyRecordID, 'Auto', "
         "'1', 0, min(d.recordTime), 'N', max(d.valueType), count(*) FROM tb_History_detail d WHERE "
         "d.historyRecordID <> -1 AND NOT EXISTS (SELECT 1 FROM tb_History h WHERE h.historyRecordID = "
         "d.historyRecordID) GROUP BY d.historyRecordID RETURNING historyRecordID",
         &counts.lost.headers},
        {"tb_Engineer_record",
         "INSERT INTO tb_Engineer_record(engineerRecordID, engineerRecordName, engineerRecordPicture, engineerID, "
         "engineerRecTime, engineerRecordCount) SELECT d.engineerRecordID, 'Recovered ' || d.engineerRecordID, ' ', "
         "min(d.engineerID), min(d.recordTime), count(*) FROM tb_History_detail d WHERE d.engineerID <> -1 AND "
         "NOT EXISTS (SELECT 1 FROM tb_Engineer_record r WHERE r.engineerRecordID = d.engineerRecordID) GROUP BY "
         "d.engineerRecordID RETURNING engineerRecordID",
         &counts.lost.records},
        {"tb_Engineer",
         "INSERT INTO tb_Engineer(engineerID, engineerName, engineerPicture, engineerCreatTime, "
         "engineerModifyTime, projectRecordCount) SELECT r.engineerID, 'Recovered ' || r.engineerID, ' ', "
         "min(r.engineerRecTime), max(r.engineerRecTime), count(*) FROM tb_Engineer_record r WHERE NOT EXISTS "
         "(SELECT 1 FROM tb_Engineer e WHERE e.engineerID = r.engineerID) GROUP BY r.engineerID RETURNING engineerID",
         nullptr},
    };
    for (const Owner &owner : owners) {
        qint64 recovered = 0;
        {
            Statement made(db, owner.sql);
            int rc = SQLITE_ERROR;
            while (made && (rc = sqlite3_step(made.get())) == SQLITE_ROW) {
                ++recovered;
                if (owner.made)
                    owner.made->insert(sqlite3_column_int(made.get(), 0));
            }
            if (rc != SQLITE_DONE)
                qCWarning(lcStore) << "the readings of lost" << owner.table << "rows could not be given an owner:"
                                   << sqlite3_errmsg(db);
        }
        if (recovered > 0)
            qCWarning(lcStore) << recovered << owner.table << "rows lost with the damage had readings; those are kept under"
                               << "\"Recovered\"";
        // Without an index to tell, the headers known lost are those whose readings came over.
        if (std::find(std::begin(kHeaderTables), std::end(kHeaderTables), QByteArray(owner.table))
            != std::end(kHeaderTables))
            counts.recordingsLost += std::max(behind.value(owner.table, -1), recovered);
    }
    // A recording's count is what it holds now: History shows it, and the viewer sizes by it.
    sqlite3_exec(db,
                 "UPDATE tb_History SET recordCount = (SELECT count(*) FROM tb_History_detail d WHERE "
                 "d.historyRecordID = tb_History.historyRecordID AND d.historyRecordID <> -1) WHERE historyRecordID IN "
                 "(SELECT historyRecordID FROM tb_History h WHERE trim(recordCount) <> '' AND trim(recordCount) NOT GLOB "
                 "'*[^0-9]*' AND CAST(trim(recordCount) AS INTEGER) <> (SELECT count(*) FROM tb_History_detail d WHERE "
                 "d.historyRecordID = h.historyRecordID AND d.historyRecordID <> -1));"
                 "UPDATE tb_Engineer_record SET engineerRecordCount = (SELECT count(*) FROM tb_History_detail d WHERE "
                 "d.engineerID = tb_Engineer_record.engineerID AND d.engineerRecordID = "
                 "tb_Engineer_record.engineerRecordID AND d.engineerID <> -1) WHERE engineerRecordID IN (SELECT "
                 "engineerRecordID FROM tb_Engineer_record r WHERE trim(engineerRecordCount) <> '' AND "
                 "trim(engineerRecordCount) NOT GLOB '*[^0-9]*' AND CAST(trim(engineerRecordCount) AS INTEGER) <> "
                 "(SELECT count(*) FROM tb_History_detail d WHERE d.engineerID = r.engineerID AND d.engineerRecordID = "
                 "r.engineerRecordID AND d.engineerID <> -1))",
                 nullptr, nullptr, nullptr);
    if (QFile file(freshPath); file.open(QIODevice::ReadWrite))
        ::fsync(file.handle());
    counts.lost.keep();
    qCInfo(lcStore) << "rows carried over from the damaged record store:" << counts.copied
                    << "- readings that could not be read:" << counts.readingsLost
                    << "- recordings whose header could not be read:" << counts.recordingsLost
                    << (counts.otherRowsLost ? "- some rows of other tables could not be read" : "");
    return counts;
}
