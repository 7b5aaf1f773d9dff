/*
 * Gives a table its new indexes over many calls of step(), with the build's position kept in the
 * file as the presence of a shadow table or a set-aside table. next() looks for those and picks
 * the one action that follows. In the usual course begin() makes the shadow with its triggers,
 * copyChunk() fills it in rowid order and calls swap() in its last transaction, and clearAside()
 * empties what swap() or abandon() renamed. A fresh object can therefore carry on a build that
 * another one began.
 */
#include "IndexedCopyBuild.h"

#include "Logging.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <atomic>
#include <mutex>
#include <optional>

namespace {

// Never destroyed: the store's writer may run a step while the process's statics go.
struct Seams
{
    std::mutex mutex;
    IndexedCopyBuild::FreeBytes freeBytes;
    IndexedCopyBuild::Observer observer;
};

Seams &seams()
{
    static auto *kept = new Seams;
    return *kept;
}

std::atomic<qint64> fixedChunkRows{0};

QByteArray quoted(const QByteArray &name)
{
    return '"' + QByteArray(name).replace('"', "\"\"") + '"';
}

// One statement with its bound integers; answers SQLite's code, and the rows it changed.
int run(sqlite3 *db, const QByteArray &sql, std::initializer_list<qint64> values = {}, qint64 *changed = nullptr)
{
    sqlite3_stmt *statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr);
    int at = 0;
    for (const qint64 value : values)
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_int64(statement, ++at, value);
    while (rc == SQLITE_OK || rc == SQLITE_ROW)
        rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE)
        rc = SQLITE_OK;
    else
        rc = sqlite3_extended_errcode(db);
    sqlite3_finalize(statement);
    if (changed)
        *changed = sqlite3_changes64(db);
    return rc;
}

// No row, or a statement that fails, gives nullopt, while a NULL value gives an engaged optional
// with empty text. max(rowid) of an empty table takes that second way, and copyChunk() counts on
// it.
std::optional<QByteArray> firstText(sqlite3 *db, const QByteArray &sql, const QByteArray &bound = {})
{
    sqlite3_stmt *statement = nullptr;
    std::optional<QByteArray> text;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr) == SQLITE_OK
        && (bound.isNull() || sqlite3_bind_text(statement, 1, bound.constData(), int(bound.size()), SQLITE_TRANSIENT) == SQLITE_OK)
        && sqlite3_step(statement) == SQLITE_ROW)
        text = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    return text;
}

qint64 number(sqlite3 *db, const QByteArray &sql)
{
    const std::optional<QByteArray> text = firstText(db, sql);
    return text ? text->toLongLong() : -1;
}

bool exists(sqlite3 *db, const char *type, const QByteArray &name)
{
    sqlite3_stmt *statement = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = ?1 AND name = ?2 COLLATE NOCASE", -1,
                           &statement, nullptr)
        == SQLITE_OK) {
        sqlite3_bind_text(statement, 1, type, -1, SQLITE_STATIC);
        sqlite3_bind_text(statement, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        found = sqlite3_step(statement) == SQLITE_ROW;
    }
    sqlite3_finalize(statement);
    return found;
}

QByteArray triggerName(const QByteArray &shadow, const char *what)
{
    return shadow + '_' + what;
}

constexpr const char *kTriggers[] = {"insert", "update", "delete"};

// The transaction of one step: rolled back unless committed.
class Transaction
{
public:
    // IMMEDIATE takes the write lock at the start, so what a step reads inside its transaction
    // cannot be changed by another connection before it writes.
    explicit Transaction(sqlite3 *db) : m_db(db), m_rc(run(db, "BEGIN IMMEDIATE")), m_began(m_rc == SQLITE_OK) {}
    ~Transaction()
    {
        // A failed statement may leave the transaction open (a full disk does).
        if (m_began && !m_done && !sqlite3_get_autocommit(m_db))
            run(m_db, "ROLLBACK");
    }
    int rc() const { return m_rc; }
    // Runs `sql` while every statement so far succeeded.
    int then(const QByteArray &sql, std::initializer_list<qint64> values = {}, qint64 *changed = nullptr)
    {
        if (m_rc == SQLITE_OK)
            m_rc = run(m_db, sql, values, changed);
        return m_rc;
    }
    int commit()
    {
        then("COMMIT");
        m_done = m_rc == SQLITE_OK;
        return m_rc;
    }

private:
    sqlite3 *m_db;
    int m_rc;
    bool m_began;
    bool m_done = false;
};

// Success answers More even when the work has just ended. Done comes from a later look at the
// file, in next() or plainStep().
IndexedCopyBuild::Progress outcome(sqlite3 *db, int rc, const char *what)
{
    if (rc == SQLITE_OK)
        return IndexedCopyBuild::Progress::More;
    // Cut short for the user's write or a quit: nothing of it is in the file, and it runs again.
    if ((rc & 0xff) == SQLITE_INTERRUPT)
        return IndexedCopyBuild::Progress::More;
    qCWarning(lcStore).noquote() << QStringLiteral("the reading index build could not %1: %2 (%3)")
                                        .arg(QLatin1String(what), QString::fromUtf8(sqlite3_errmsg(db)))
                                        .arg(rc);
    return IndexedCopyBuild::Progress::Failed;
}

} // namespace

IndexedCopyBuild::IndexedCopyBuild(QByteArray table, QList<QByteArray> indexes, QList<QByteArray> retired)
    : m_table(std::move(table)), m_shadow(shadowName(m_table)), m_aside(asideName(m_table)),
      m_indexes(std::move(indexes)), m_retired(std::move(retired))
{
}

// The two suffixes are how a later run recognises a build cut short: under another suffix, the
// tables it left would no longer be found.
QByteArray IndexedCopyBuild::shadowName(const QByteArray &table)
{
    return table + "_build";
}

QByteArray IndexedCopyBuild::asideName(const QByteArray &table)
{
    return table + "_old";
}

void IndexedCopyBuild::setFreeBytes(FreeBytes source)
{
    std::lock_guard lock(seams().mutex);
    seams().freeBytes = std::move(source);
}

void IndexedCopyBuild::setChunkRows(qint64 rows)
{
    fixedChunkRows = rows;
}

void IndexedCopyBuild::setObserver(Observer observer)
{
    std::lock_guard lock(seams().mutex);
    seams().observer = std::move(observer);
}

bool IndexedCopyBuild::madeByBuild(const QByteArray &table, const QByteArray &type, const QByteArray &name,
                                   const QByteArray &onTable)
{
    const QByteArray shadow = shadowName(table).toLower();
    const QByteArray aside = asideName(table).toLower();
    const QByteArray on = onTable.toLower();
    if (type == "table")
        return name.toLower() == shadow || name.toLower() == aside;
    if (type == "index")
        return on == shadow || on == aside;
    if (type == "trigger") {
        for (const char *what : kTriggers)
            if (name.toLower() == triggerName(shadow, what))
                return on == table.toLower();
    }
    return false;
}

bool IndexedCopyBuild::unfinished(sqlite3 *db, const QByteArray &table)
{
    return exists(db, "table", shadowName(table)) || exists(db, "table", asideName(table));
}

// Split at single spaces, the name is piece 5, after CREATE, INDEX, IF, NOT and EXISTS. UNIQUE or
// a double space would shift it, so the constructor's statements must keep this exact form.
QByteArray IndexedCopyBuild::indexName(const QByteArray &statement)
{
    // "CREATE INDEX IF NOT EXISTS name ON …"
    return statement.split(' ').value(5);
}

// CREATE INDEX IF NOT EXISTS i ON t(a) becomes CREATE INDEX i ON t_build(a); the match needs the
// parenthesis right after the table name. Without IF NOT EXISTS, a name already taken fails the
// transaction instead of leaving the shadow short of an index.
QByteArray IndexedCopyBuild::onShadow(const QByteArray &statement) const
{
    QByteArray sql = statement;
    return sql.replace(" IF NOT EXISTS ", " ").replace(" ON " + m_table + '(', " ON " + m_shadow + '(');
}

// Indexes are looked up by name alone, so those on a shadow or set-aside table count as present;
// the last check keeps such a file from passing as finished.
bool IndexedCopyBuild::upToDate(sqlite3 *db) const
{
    for (const QByteArray &statement : m_indexes)
        if (!exists(db, "index", indexName(statement)))
            return false;
    for (const QByteArray &name : m_retired)
        if (exists(db, "index", name))
            return false;
    return !unfinished(db, m_table);
}

IndexedCopyBuild::Progress IndexedCopyBuild::step(sqlite3 *db)
{
    if (const qint64 fixed = fixedChunkRows.load(); fixed > 0)
        m_copyRows = m_deleteRows = fixed;
    const bool aside = exists(db, "table", m_aside);
    const bool shadow = !aside && exists(db, "table", m_shadow);
    const Progress progress = next(db);
    if (progress != Progress::More)
        return progress;
    Observer observer;
    {
        std::lock_guard lock(seams().mutex);
        observer = seams().observer;
    }
    if (observer) {
        const bool asideNow = exists(db, "table", m_aside);
        const bool shadowNow = exists(db, "table", m_shadow);
        // The set-aside table is asked about first, as in next(). Swapped is any step that ended
        // without the shadow, an abandoned copy included, and Plain is what remains, such as one
        // CREATE INDEX.
        const Did did = aside    ? (asideNow ? Did::Cleared : Did::Dropped)
                        : shadow ? (shadowNow ? Did::Copied : Did::Swapped)
                        : shadowNow ? Did::Began
                                    : Did::Plain;
        observer(db, did);
    }
    return progress;
}

IndexedCopyBuild::Progress IndexedCopyBuild::next(sqlite3 *db)
{
    // This order is a rule. While a table stands under the set-aside name, swap() and abandon()
    // cannot rename another to it, so it goes before a copy begins or continues. The shadow comes
    // before the index check because its indexes already bear the final names.
    if (exists(db, "table", m_aside))
        return clearAside(db);
    if (exists(db, "table", m_shadow))
        return copyChunk(db);
    if (upToDate(db))
        return Progress::Done;
    if (!m_decided) {
        m_decided = true;
        // A table of a few chunks is indexed in less time than one chunk of a copy takes.
        const qint64 fixed = fixedChunkRows.load();
        const qint64 plainBelow = fixed > 0 ? fixed : PlainBelowRows;
        // The inner LIMIT spares a huge table the full scan: with 5,000,000 rows and a threshold
        // of 20,000 the count stops at 20,000, and the disk decides. With 12,000 rows the plain
        // way is taken.
        m_plain = number(db, "SELECT count(*) FROM (SELECT 1 FROM " + m_table + " LIMIT "
                                 + QByteArray::number(plainBelow) + ")") < plainBelow
                  || !roomForCopy(db);
    }
    if (m_plain)
        return plainStep(db);
    // Index names are the file's: one the table has already (an earlier build cut short)
    // goes before the shadow can have it.
    for (const QByteArray &statement : m_indexes)
        if (const QByteArray name = indexName(statement); exists(db, "index", name))
            return dropFinalIndex(db, name);
    return begin(db);
}

bool IndexedCopyBuild::readColumns(sqlite3 *db)
{
    sqlite3_stmt *statement = nullptr;
    const QByteArray sql = "PRAGMA table_info(" + quoted(m_table) + ')';
    QList<QByteArray> columns;
    int keys = 0;
    bool integerKey = false;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            columns << quoted(reinterpret_cast<const char *>(sqlite3_column_text(statement, 1)));
            if (sqlite3_column_int(statement, 5) > 0) {
                ++keys;
                // Only the declared type INTEGER, in upper or lower case, makes a single key
                // column the rowid; INT does not. With several key columns the count decides
                // instead.
                integerKey = qstricmp(reinterpret_cast<const char *>(sqlite3_column_text(statement, 2)), "INTEGER") == 0;
            }
        }
    }
    sqlite3_finalize(statement);
    if (columns.isEmpty())
        return false;
    // An INTEGER PRIMARY KEY is the rowid; any other table's rowid is copied beside its columns.
    if (keys != 1 || !integerKey)
        columns.prepend("rowid");
    // With id INTEGER PRIMARY KEY and v the list is "id","v"; with id TEXT PRIMARY KEY it is
    // rowid,"id","v".
    m_columns = columns.join(',');
    return true;
}

bool IndexedCopyBuild::roomForCopy(sqlite3 *db)
{
    const std::optional<QByteArray> create =
        firstText(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1", m_table);
    if (!create || create->toUpper().contains("WITHOUT ROWID")) {
        qCInfo(lcStore) << "the reading indexes are built by CREATE INDEX: the readings table cannot be copied by rowid";
        return false;
    }
    const QString folder = QFileInfo(QString::fromUtf8(sqlite3_db_filename(db, "main"))).absolutePath();
    qint64 free = -1;
    {
        std::lock_guard lock(seams().mutex);
        free = seams().freeBytes ? seams().freeBytes(folder) : QStorageInfo(folder).bytesAvailable();
    }
    // Pages in use across the whole file, not just the table's. With 30,000 pages of 4,096 bytes,
    // 5,000 of them free, 102,400,000 bytes are used, and the copy needs 271,908,864, shown as 259
    // MB.
    const qint64 used = (number(db, "PRAGMA page_count") - number(db, "PRAGMA freelist_count")) * number(db, "PRAGMA page_size");
    const qint64 needed = 2 * used + MarginBytes;
    if (free < needed) {
        qCInfo(lcStore).noquote() << QStringLiteral("the reading indexes are built by CREATE INDEX, each step long: "
                                                    "%1 MB free on the disk, a copy of the readings needs %2 MB")
                                         .arg(free >> 20)
                                         .arg(needed >> 20);
        return false;
    }
    return true;
}

// One statement for each call, retired indexes first, so the pages they free can serve the new
// ones.
IndexedCopyBuild::Progress IndexedCopyBuild::plainStep(sqlite3 *db)
{
    for (const QByteArray &name : m_retired)
        if (exists(db, "index", name))
            return outcome(db, run(db, "DROP INDEX IF EXISTS " + quoted(name)), "drop a retired index");
    for (const QByteArray &statement : m_indexes)
        if (!exists(db, "index", indexName(statement)))
            return outcome(db, run(db, statement), "create an index");
    return Progress::Done;
}

IndexedCopyBuild::Progress IndexedCopyBuild::dropFinalIndex(sqlite3 *db, const QByteArray &name)
{
    // An index holds only what the table holds: its pages need no overwriting, which would
    // make this one write long.
    const qint64 secure = number(db, "PRAGMA secure_delete");
    run(db, "PRAGMA secure_delete=OFF");
    const int rc = run(db, "DROP INDEX IF EXISTS " + quoted(name));
    // Put back after a failed drop too: the setting belongs to the connection, and clearAside()'s
    // deletes count on it. A value that could not be read (-1) goes back as 0.
    run(db, "PRAGMA secure_delete=" + QByteArray::number(std::max<qint64>(secure, 0)));
    return outcome(db, rc, "drop an index an earlier build left");
}

IndexedCopyBuild::Progress IndexedCopyBuild::begin(sqlite3 *db)
{
    const std::optional<QByteArray> create =
        firstText(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1", m_table);
    // The second group takes an optional quote, and \2 asks for the same one after the name:
    // CREATE TABLE t(a) and CREATE TABLE "t"(a) both become CREATE TABLE t_build(a). The anchor
    // keeps the replacement to the head of the text.
    const QRegularExpression name(QStringLiteral("^(\\s*CREATE\\s+TABLE\\s+)(\"?)%1\\2")
                                      .arg(QRegularExpression::escape(QString::fromUtf8(m_table))),
                                  QRegularExpression::CaseInsensitiveOption);
    QString shadowCreate = create ? QString::fromUtf8(*create) : QString();
    if (!create || !name.match(shadowCreate).hasMatch() || !readColumns(db)) {
        qCWarning(lcStore) << "the reading index build cannot read the readings table's layout";
        m_plain = true;
        return Progress::More;
    }
    // The same text as the store's own, so that the table, once renamed, reads as it did.
    shadowCreate.replace(name, QStringLiteral("\\1") + QString::fromUtf8(m_shadow));
    qCInfo(lcStore) << "the reading indexes are built on a copy of the readings, a chunk at a time";

    QByteArray news;
    for (const QByteArray &column : m_columns.split(','))
        news += (news.isEmpty() ? "" : ",") + ("new." + column);
    // Rows at or below the copy's highest rowid are in the shadow; above it, a later chunk
    // copies them.
    const QByteArray mirror = "INSERT INTO " + m_shadow + '(' + m_columns + ") SELECT " + news
                              + " WHERE new.rowid <= (SELECT max(rowid) FROM " + m_shadow + ");";
    // Table, indexes and triggers appear in one transaction, so copying starts only once the
    // triggers stand; a row copied before them could change without the shadow learning of it.
    Transaction t(db);
    t.then(shadowCreate.toUtf8());
    for (const QByteArray &statement : m_indexes)
        t.then(onShadow(statement));
    // The delete comes first because a REPLACE can remove the old row without firing the delete
    // trigger, and the stale copy would block the insert. While the shadow is empty, max(rowid) is
    // NULL, the comparison is not true, and nothing is mirrored.
    t.then("CREATE TRIGGER " + triggerName(m_shadow, "insert") + " AFTER INSERT ON " + m_table + " BEGIN DELETE FROM "
           + m_shadow + " WHERE rowid = new.rowid; " + mirror + " END");
    // An update may move a row to another rowid, so both places are cleared. If row 40,000 is the
    // shadow's last and is updated, deleting it lowers the maximum to, say, 39,999: the mirror
    // skips the row, and the next chunk, starting above 39,999, copies it with its new values.
    t.then("CREATE TRIGGER " + triggerName(m_shadow, "update") + " AFTER UPDATE ON " + m_table + " BEGIN DELETE FROM "
           + m_shadow + " WHERE rowid = old.rowid; DELETE FROM " + m_shadow + " WHERE rowid = new.rowid; " + mirror
           + " END");
    t.then("CREATE TRIGGER " + triggerName(m_shadow, "delete") + " AFTER DELETE ON " + m_table + " BEGIN DELETE FROM "
           + m_shadow + " WHERE rowid = old.rowid; END");
    return outcome(db, t.commit(), "begin the copy of the readings");
}

void IndexedCopyBuild::sized(qint64 &chunk, qint64 rows, qint64 ms)
{
    if (rows < chunk)
        return;
    // Scaled to ChunkMs: 20,000 rows in 600 ms give 5,000 for the next chunk. 20,000 rows in 30 ms
    // aim at 100,000, which the fourfold cap cuts to 80,000. A time of 0 ms counts as 1, which
    // avoids a division by zero.
    const qint64 aim = rows * ChunkMs / std::max<qint64>(ms, 1);
    chunk = std::clamp(aim, std::max<qint64>(chunk / 4, 500), std::min<qint64>(chunk * 4, 2000000));
}

IndexedCopyBuild::Progress IndexedCopyBuild::copyChunk(sqlite3 *db)
{
    // Changes to rows already copied reach the shadow only through these triggers, so all three
    // must stand before another chunk is added.
    for (const char *what : kTriggers)
        if (!exists(db, "trigger", triggerName(m_shadow, what))) {
            qCWarning(lcStore) << "the copy of the readings lacks its trigger" << what
                               << "and may miss changes: it is cleared away and made again";
            return abandon(db);
        }
    if (m_columns.isEmpty() && !readColumns(db))
        return outcome(db, SQLITE_ERROR, "read the readings table's columns");
    QElapsedTimer clock;
    clock.start();
    qint64 copied = 0;
    bool last = false;
    int rc = SQLITE_OK;
    {
        // The block ends this transaction before abandon() can begin its own, as SQLite does not
        // nest BEGIN.
        Transaction t(db);
        const std::optional<QByteArray> top = firstText(db, "SELECT max(rowid) FROM " + m_shadow);
        const qint64 from = top && !top->isEmpty() ? top->toLongLong() : std::numeric_limits<qint64>::min();
        // Rowid order is what makes max(rowid) a bookmark: without the ORDER BY, a chunk could
        // take high rows first, and the next one, starting above them, would leave out those
        // below.
        t.then("INSERT INTO " + m_shadow + '(' + m_columns + ") SELECT " + m_columns + " FROM " + m_table
                   + " WHERE rowid > ?1 ORDER BY rowid LIMIT ?2",
               {from, m_copyRows}, &copied);
        // Caught up: the last rows and the swap in one transaction, so nothing comes between.
        last = t.rc() == SQLITE_OK && copied < m_copyRows;
        // A full chunk does not count as the last: 40,000 rows in chunks of 20,000 take a third
        // step, which copies none and swaps.
        rc = last && !swap(db) ? sqlite3_extended_errcode(db) : t.commit();
    }
    if ((rc & 0xff) == SQLITE_FULL) {
        // The copy would hold the disk full: it goes, and the indexes are made in place.
        qCWarning(lcStore) << "the disk is full: the copy of the readings is cleared away and the reading indexes "
                              "are built by CREATE INDEX";
        // This object may have resumed a copy without deciding anything. With m_decided unset,
        // next() would weigh the disk again once space is free and could begin another copy.
        m_decided = m_plain = true;
        return abandon(db);
    }
    const Progress progress = outcome(db, rc, last ? "swap the copy in" : "copy readings");
    if (progress == Progress::More && !last)
        sized(m_copyRows, copied, clock.elapsed());
    if (rc == SQLITE_OK && last)
        qCInfo(lcStore) << "the readings with their new indexes replaced the readings table";
    return progress;
}

IndexedCopyBuild::Progress IndexedCopyBuild::abandon(sqlite3 *db)
{
    // Set aside as the old table is after a swap, and emptied the same way.
    Transaction t(db);
    // The triggers go in the same transaction as the rename, so no change is mirrored into a copy
    // being emptied. The copy's indexes keep their final names until clearAside() drops the table.
    for (const char *what : kTriggers)
        t.then("DROP TRIGGER IF EXISTS " + triggerName(m_shadow, what));
    t.then("ALTER TABLE " + m_shadow + " RENAME TO " + m_aside);
    return outcome(db, t.commit(), "give up the copy of the readings");
}

// Runs inside copyChunk()'s open transaction and neither begins nor commits one, so the renames
// take effect together with the last rows.
bool IndexedCopyBuild::swap(sqlite3 *db)
{
    int rc = SQLITE_OK;
    for (const char *what : kTriggers)
        if (rc == SQLITE_OK)
            rc = run(db, "DROP TRIGGER IF EXISTS " + triggerName(m_shadow, what));
    // A key AUTOINCREMENT handed out once is never handed out again, deleted row or not.
    if (rc == SQLITE_OK && exists(db, "table", "sqlite_sequence")) {
        // If the old table's sequence stands at 900 and its highest row left is 850, the shadow's
        // own sequence is 850 and is raised to 900. A table without AUTOINCREMENT has no row here,
        // and both statements change nothing.
        const QByteArray before = "(SELECT seq FROM sqlite_sequence WHERE name = '" + m_table + "')";
        rc = run(db, "UPDATE sqlite_sequence SET seq = max(seq, coalesce(" + before + ", seq)) WHERE name = '" + m_shadow + "'");
        // A shadow into which no row was copied may have no sequence row to raise, so one is
        // added. This comes before the renames, which carry the sequence rows over to the new
        // names.
        if (rc == SQLITE_OK)
            rc = run(db, "INSERT INTO sqlite_sequence(name, seq) SELECT '" + m_shadow + "', seq FROM sqlite_sequence WHERE name = '"
                             + m_table + "' AND NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = '" + m_shadow + "')");
    }
    // Read while m_table still names the old table; after the renames the same query would find
    // the shadow's text.
    const std::optional<QByteArray> create =
        firstText(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1", m_table);
    if (rc == SQLITE_OK && !create)
        rc = SQLITE_ERROR;
    if (rc == SQLITE_OK)
        rc = run(db, "ALTER TABLE " + m_table + " RENAME TO " + m_aside);
    if (rc == SQLITE_OK)
        rc = run(db, "ALTER TABLE " + m_shadow + " RENAME TO " + m_table);
    // A rename quotes the new name in the schema's text: the table and its indexes get back
    // the very text the store makes, byte for byte, which every version reads (the same
    // objects, so SQLite's own view of them stays right).
    if (rc == SQLITE_OK)
        rc = run(db, "PRAGMA writable_schema=ON");
    const auto restore = [&](const char *type, const QByteArray &name, const QByteArray &sql) {
        sqlite3_stmt *statement = nullptr;
        int result = sqlite3_prepare_v2(db, "UPDATE sqlite_master SET sql = ?3 WHERE type = ?1 AND name = ?2", -1,
                                        &statement, nullptr);
        if (result == SQLITE_OK) {
            sqlite3_bind_text(statement, 1, type, -1, SQLITE_STATIC);
            sqlite3_bind_text(statement, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(statement, 3, sql.constData(), int(sql.size()), SQLITE_TRANSIENT);
            result = sqlite3_step(statement) == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(db);
        }
        sqlite3_finalize(statement);
        return result;
    };
    if (rc == SQLITE_OK)
        rc = restore("table", m_table, *create);
    // SQLite stores an index's text without IF NOT EXISTS, so it is cut here to match what the
    // store's own CREATE INDEX would leave.
    for (const QByteArray &statement : m_indexes)
        if (rc == SQLITE_OK)
            rc = restore("index", indexName(statement), QByteArray(statement).replace(" IF NOT EXISTS ", " "));
    // Runs after a failure too: the setting belongs to the connection, and a rollback does not
    // undo it.
    run(db, "PRAGMA writable_schema=OFF");
    return rc == SQLITE_OK;
}

IndexedCopyBuild::Progress IndexedCopyBuild::clearAside(sqlite3 *db)
{
    QElapsedTimer clock;
    clock.start();
    Transaction t(db);
    qint64 deleted = 0;
    // Short deletes, each overwriting what it frees: the old table goes without one long write.
    t.then("DELETE FROM " + m_aside + " WHERE rowid IN (SELECT rowid FROM " + m_aside + " ORDER BY rowid LIMIT ?1)",
           {m_deleteRows}, &deleted);
    // Fewer rows than asked for means the table is now empty, so the DROP has little left to free.
    // In chunks of 20,000, a table of 45,000 rows goes in three steps, the third deleting 5,000
    // and dropping it.
    const bool last = t.rc() == SQLITE_OK && deleted < m_deleteRows;
    if (last)
        t.then("DROP TABLE " + m_aside);
    const Progress progress = outcome(db, t.commit(), "clear the old readings table");
    if (progress == Progress::More && last)
        qCInfo(lcStore) << "the readings table as it was before its indexes is gone";
    // A last chunk is not used for sizing, as its time covers the drop as well.
    if (progress == Progress::More && !last)
        sized(m_deleteRows, deleted, clock.elapsed());
    return progress;
}
