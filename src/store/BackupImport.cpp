/*
 * Judges a SQLite file from outside and, on request, copies its rows into a newly made store. Both
 * entry points check the file header, open a connection whose main schema gets the store's own
 * tables, and attach the backup beside it as "backup". One shared step then checks the file,
 * compares its schema with those tables and collects the matching ones in `known`. inspect() ends
 * there, with its main schema in memory, while build() copies the rows of the known tables in one
 * transaction. A set stop flag interrupts the running SQL, and the entry points report the
 * resulting refusal as Stopped.
 */
#include "BackupImport.h"

#include "IndexedCopyBuild.h"
#include "Logging.h"
#include "ZOVADBManager.h"

#include <QFile>
#include <QStringList>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <optional>

namespace {

using Verdict = BackupImport::Verdict;
using Result = BackupImport::Result;

// Closes the handle on every way out, also after a failed open, which can still leave a handle to
// close. Whoever closes `db` by hand must set it to null afterwards, or it would be closed twice.
struct Connection
{
    sqlite3 *db = nullptr;
    ~Connection()
    {
        if (db)
            sqlite3_close(db);
    }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(db)); }
};

// Finalizes at the end of its scope; a null statement from a failed prepare is fine for
// sqlite3_finalize. Statements must be gone before the connection closes, since sqlite3_close
// refuses while one is left.
struct Statement
{
    sqlite3_stmt *st = nullptr;
    ~Statement() { sqlite3_finalize(st); }
    QString text(int column) const
    {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, column)));
    }
};

bool exec(Connection &c, const QString &sql)
{
    if (sqlite3_exec(c.db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    qCWarning(lcCloud) << "restore step failed:" << sql.left(80) << c.error();
    return false;
}

bool hasDatabaseHeader(const QString &path)
{
    // The length is given because the magic ends in a zero byte that counts. A shorter file yields
    // fewer bytes and compares unequal, so an empty file, which SQLite would open as an empty
    // database, is refused too.
    static const QByteArray magic("SQLite format 3\0", 16);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(magic.size()) == magic;
}

QString quoted(const QString &identifier)
{
    // Doubling the inner quotes keeps the name one identifier: a"b becomes "a""b".
    return QLatin1Char('"') + QString(identifier).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Column names of a table in one schema, in table order.
QStringList columnsOf(Connection &c, const char *schema, const QString &table)
{
    QStringList out;
    Statement s;
    if (sqlite3_prepare_v2(c.db, "SELECT name FROM pragma_table_info(?1, ?2)", -1, &s.st, nullptr) != SQLITE_OK)
        return out;
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(s.st, 1, name.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s.st, 2, schema, -1, SQLITE_STATIC);
    while (sqlite3_step(s.st) == SQLITE_ROW)
        out << s.text(0);
    return out;
}

QStringList tablesOf(Connection &c, const char *schema)
{
    QStringList out;
    Statement s;
    // A schema name cannot be bound as a value, so `schema` goes in as text and has to be a plain
    // identifier.
    const QByteArray sql = QByteArray("SELECT name FROM ") + schema + ".sqlite_master WHERE type = 'table'";
    if (sqlite3_prepare_v2(c.db, sql.constData(), -1, &s.st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(s.st) == SQLITE_ROW)
            out << s.text(0);
    }
    return out;
}

// The backup's quick check; NotDatabase or Damaged when it fails.
std::optional<Verdict> integrityProblem(Connection &c)
{
    Statement s;
    int rc = sqlite3_prepare_v2(c.db, "PRAGMA backup.quick_check", -1, &s.st, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(s.st);
    // The low byte is the primary result code, so extended codes match as well. This catches files
    // that have the right first 16 bytes but are no database SQLite can read.
    if ((rc & 0xff) == SQLITE_NOTADB) {
        qCWarning(lcCloud) << "backup refused: no database";
        return Verdict::NotDatabase;
    }
    // A sound database gives exactly one row, "ok". Another text, an error or a second row means
    // damage. An interrupted check ends here as well, and the caller turns it into Stopped.
    if (rc != SQLITE_ROW || s.text(0) != QLatin1String("ok") || sqlite3_step(s.st) == SQLITE_ROW) {
        qCWarning(lcCloud) << "backup refused: it fails its check:" << (rc == SQLITE_ROW ? s.text(0) : c.error());
        return Verdict::Damaged;
    }
    return std::nullopt;
}

// Everything in the backup's schema that is not one of our tables or an index on one;
// sets `known` to our tables the backup holds.
QStringList foreignObjects(Connection &c, const QStringList &ours, QStringList &known)
{
    QStringList foreign;
    Statement s;
    if (sqlite3_prepare_v2(c.db, "SELECT type, name, tbl_name, sql FROM backup.sqlite_master", -1, &s.st, nullptr)
        != SQLITE_OK) {
        // A schema that cannot be read counts as foreign, so the list is not empty and the backup
        // is refused.
        return {QStringLiteral("unreadable schema")};
    }
    // Gives the store's own spelling of a table name, or an empty string. Thus `known` holds names
    // as the main schema has them, whatever letter case the backup uses.
    auto ourName = [&](const QString &name) -> QString {
        for (const QString &table : ours) {
            if (table.compare(name, Qt::CaseInsensitive) == 0)
                return table;
        }
        return {};
    };
    while (sqlite3_step(s.st) == SQLITE_ROW) {
        const QString type = s.text(0);
        const QString name = s.text(1);
        const QString sql = s.text(3).trimmed();
        // SQLite's own bookkeeping (statistics, sequences, automatic indexes) is never copied.
        if (name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            continue;
        // A store copied while its indexes were being built: its readings table holds every row.
        if (std::any_of(ours.begin(), ours.end(), [&](const QString &table) {
                return IndexedCopyBuild::madeByBuild(table.toUtf8(), type.toUtf8(), name.toUtf8(), s.text(2).toUtf8());
            }))
            continue;
        // SQLite lists a virtual table with type "table" too, so only its SQL text tells it apart.
        // It is foreign even under one of our names.
        const bool virtualTable = sql.startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive);
        // A table is judged by its own name, an index by the table it belongs to. Whatever is
        // left, such as a view, a trigger or an unknown table, is listed as type and name, for
        // example "trigger wipe".
        if (type == QLatin1String("table") && !virtualTable && !ourName(name).isEmpty())
            known << ourName(name);
        else if (type == QLatin1String("index") && !ourName(s.text(2)).isEmpty())
            continue;
        else
            foreign << type + QLatin1Char(' ') + name;
    }
    return foreign;
}

// Our tables' rows, column by column where both sides have the column; ids stay as they
// are, since the tables refer to each other by them.
bool copyRows(Connection &c, const QStringList &tables)
{
    // One transaction covers all tables, so a failure in a later one also takes back the rows of
    // the earlier ones.
    if (!exec(c, QStringLiteral("BEGIN")))
        return false;
    for (const QString &table : tables) {
        // With store columns a, b, c and backup columns A, b, x, the list becomes "a","b": c gets
        // its default and x is dropped. The same list serves both sides of the INSERT, so values
        // cannot slip into a neighbouring column.
        const QStringList theirs = columnsOf(c, "backup", table);
        QStringList common;
        for (const QString &column : columnsOf(c, "main", table)) {
            if (theirs.contains(column, Qt::CaseInsensitive))
                common << quoted(column);
        }
        // Without a shared column there is no valid INSERT to build, so the table stays empty.
        if (common.isEmpty())
            continue;
        const QString list = common.join(QLatin1Char(','));
        // The two-argument arg() fills the markers in one pass, so a percent sign in a column name
        // is not taken for another marker.
        if (!exec(c, QStringLiteral("INSERT INTO main.%1(%2) SELECT %2 FROM backup.%1").arg(quoted(table), list))) {
            exec(c, QStringLiteral("ROLLBACK"));
            return false;
        }
    }
    return exec(c, QStringLiteral("COMMIT"));
}

// Opens `path` as the schema "backup" of `c`, whose main schema holds the store's own
// tables; then judges it: none when it is a backup this app restores.
std::optional<Result> attachAndJudge(Connection &c, const QByteArray &path, QStringList &known, bool privateCopy,
                                     const std::atomic<bool> *stop)
{
    // Reading a large backup through takes seconds: a quit ends it at once.
    if (stop)
        sqlite3_progress_handler(
            c.db, 10000, [](void *flag) { return static_cast<const std::atomic<bool> *>(flag)->load() ? 1 : 0; },
            const_cast<std::atomic<bool> *>(stop));
    // Nothing in the backup's schema may run while it is read.
    sqlite3_db_config(c.db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // Expressions stored in a schema may then call only functions marked as harmless to use there.
    sqlite3_db_config(c.db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(c.db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(c.db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    for (const char *sql : ZOVADBManager::tableStatements()) {
        if (!exec(c, QString::fromLatin1(sql)))
            return Result{Verdict::WriteFailed, {}};
    }
    // Read back from what the statements really created, before the backup is attached. SQLite's
    // own tables may be among the names, but foreignObjects() skips those by prefix before it
    // compares.
    const QStringList ours = tablesOf(c, "main");
    {
        // The inner scope finalizes the ATTACH statement before the checks begin. `path` outlives
        // it, so it can be bound without a copy.
        Statement attach;
        if (sqlite3_prepare_v2(c.db, "ATTACH DATABASE ?1 AS backup", -1, &attach.st, nullptr) != SQLITE_OK)
            return Result{Verdict::WriteFailed, {}};
        sqlite3_bind_text(attach.st, 1, path.constData(), -1, SQLITE_STATIC);
        if (sqlite3_step(attach.st) != SQLITE_DONE) {
            qCWarning(lcCloud) << "backup refused: cannot be opened:" << c.error();
            return Result{Verdict::NotDatabase, {}};
        }
    }
    // A WAL backup without its side file reads as its main file alone.
    if (privateCopy)
        sqlite3_exec(c.db, "PRAGMA backup.journal_mode=DELETE", nullptr, nullptr, nullptr);
    // This comes before the schema is read, so that a broken file is reported as Damaged and not
    // as one with a foreign schema.
    if (const auto problem = integrityProblem(c))
        return Result{*problem, {}};

    const QStringList foreign = foreignObjects(c, ours, known);
    if (!foreign.isEmpty()) {
        qCWarning(lcCloud).noquote() << "backup refused: it holds more than the store's tables:" << foreign.join(", ");
        // The log line above names every foreign object; the result carries at most the first
        // five.
        return Result{Verdict::ForeignSchema, foreign.mid(0, 5).join(QStringLiteral(", "))};
    }
    if (known.isEmpty()) {
        qCWarning(lcCloud) << "backup refused: it holds none of the store's tables";
        return Result{Verdict::NoTables, {}};
    }
    return std::nullopt;
}

} // namespace

BackupImport::Result BackupImport::inspect(const QString &backupPath, const std::atomic<bool> *stop)
{
    if (!hasDatabaseHeader(backupPath))
        return {Verdict::NotDatabase, {}};
    Connection c;
    // The URI flag holds for ATTACH as well; without it the file: address and its query below
    // would be taken as a plain file name.
    if (sqlite3_open_v2(":memory:", &c.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr) != SQLITE_OK)
        return {Verdict::WriteFailed, {}};
    // Read where it lies, without a lock or a side file beside it: the file is not ours.
    QUrl url = QUrl::fromLocalFile(backupPath);
    // With immutable=1 SQLite neither locks the file nor looks for changes, so the file must stay
    // unchanged while it is read.
    url.setQuery(QStringLiteral("mode=ro&immutable=1"));
    QStringList known;
    // The flag matters only after a refusal: a check that ran to its end counts, even if `stop`
    // was set just afterwards.
    if (const auto refused = attachAndJudge(c, url.toEncoded(), known, false, stop))
        return stop && stop->load() ? Result{Verdict::Stopped, {}} : *refused;
    return {Verdict::Accepted, {}};
}

BackupImport::Result BackupImport::build(const QString &backupPath, const QString &targetPath,
                                         const std::atomic<bool> *stop)
{
    if (!hasDatabaseHeader(backupPath)) {
        qCWarning(lcCloud) << "backup refused: no SQLite file";
        return {Verdict::NotDatabase, {}};
    }
    // The store's statements must start on an empty file, or the tables and rows of an earlier
    // attempt would mix with the new ones.
    QFile::remove(targetPath);
    // SQLite could take a leftover journal or WAL file for part of the new database and play it
    // into it.
    for (const char *side : {"-journal", "-wal", "-shm"})
        QFile::remove(targetPath + QLatin1String(side));
    Connection c;
    if (sqlite3_open_v2(QFile::encodeName(targetPath).constData(), &c.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr)
        != SQLITE_OK) {
        qCWarning(lcCloud) << "cannot create the restored store" << targetPath << (c.db ? c.error() : QString());
        return {Verdict::WriteFailed, {}};
    }
    QStringList known;
    const auto stopped = [stop] { return stop && stop->load(); };
    if (const auto refused = attachAndJudge(c, QFile::encodeName(backupPath), known, true, stop))
        return stopped() ? Result{Verdict::Stopped, {}} : *refused;
    // The progress handler set while judging is still active, so `stop` ends the copying too. The
    // target file then remains on disk without the copied rows; only Accepted means that it may be
    // used.
    if (!copyRows(c, known))
        return {stopped() ? Verdict::Stopped : Verdict::Damaged, {}};
    exec(c, QStringLiteral("DETACH DATABASE backup"));
    // Closed by hand to see the result, which the destructor would drop. On failure `db` stays
    // set, so the message can still be read and the destructor tries again.
    if (sqlite3_close(c.db) != SQLITE_OK) {
        qCWarning(lcCloud) << "the restored store could not be closed:" << c.error();
        return {Verdict::WriteFailed, {}};
    }
    c.db = nullptr;
    return {Verdict::Accepted, {}};
}
