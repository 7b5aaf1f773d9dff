#include "RecordStoreCheck.h"

#include "BaseDao.h"
#include "Logging.h"
#include "StoreLock.h"
#include "ZOVADBManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryFile>

#include <sqlite3.h>

namespace {

using Problem = RecordStoreCheck::Problem;

const char *const kTables[] = {"tb_History_detail", "tb_History", "tb_Engineer", "tb_Engineer_record",
                               "tb_Alarm_record"};

// Opening read-write changes no byte; it only asks whether writes would be allowed.
Problem writeProblem(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return Problem::ReadOnlyFile;
    file.close();
    // The rollback journal is a file of its own beside the store.
    QTemporaryFile probe(QFileInfo(path).dir().filePath(QStringLiteral(".zova-store-check-XXXXXX")));
    if (!probe.open())
        return Problem::ReadOnlyFolder;
    return Problem::None;
}

Problem integrityProblem(const QString &path, int openFlags)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, openFlags, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return Problem::NotDatabase;
    }
    Problem problem = Problem::None;
    sqlite3_stmt *check = nullptr;
    const int prepared = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr);
    if (prepared != SQLITE_OK) {
        problem = (prepared & 0xff) == SQLITE_NOTADB ? Problem::NotDatabase : Problem::Malformed;
    } else {
        const int stepped = sqlite3_step(check);
        const char *answer = stepped == SQLITE_ROW ? reinterpret_cast<const char *>(sqlite3_column_text(check, 0))
                                                   : nullptr;
        if ((stepped & 0xff) == SQLITE_NOTADB)
            problem = Problem::NotDatabase;
        else if (!answer || qstrcmp(answer, "ok") != 0)
            problem = Problem::Malformed;
    }
    if (problem != Problem::None)
        qCWarning(lcStore).noquote() << "the record store" << path << "fails its check:" << sqlite3_errmsg(db);
    sqlite3_finalize(check);
    sqlite3_close(db);
    return problem;
}

// What every statement needs before it runs: a database header and a schema that parses.
// Opened read-write, so that a hot journal left by a crash is rolled back first rather than
// mistaken for damage.
Problem schemaProblem(const QString &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return Problem::NotDatabase;
    }
    sqlite3_stmt *query = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT type, name, tbl_name, sql FROM sqlite_master", -1, &query, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW)
        rc = sqlite3_step(query);
    Problem problem = Problem::None;
    if (rc != SQLITE_DONE) {
        problem = (rc & 0xff) == SQLITE_NOTADB ? Problem::NotDatabase : Problem::Malformed;
        qCWarning(lcStore).noquote() << "the record store" << path << "fails its check:" << sqlite3_errmsg(db);
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    return problem;
}

quint32 bigEndian32(const QByteArray &bytes, int at)
{
    return quint32(quint8(bytes[at])) << 24 | quint32(quint8(bytes[at + 1])) << 16
           | quint32(quint8(bytes[at + 2])) << 8 | quint32(quint8(bytes[at + 3]));
}

// A copy cut short (an interrupted download or backup) loses its tail: the header still
// counts the pages it had. SQLite keeps that count only while the two change counters
// agree.
Problem sizeProblem(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Problem::NotDatabase;
    const QByteArray header = file.read(100);
    if (header.size() < 100)
        return Problem::None; // empty: SQLite makes it a database on first write
    qint64 pageSize = quint16(quint8(header[16]) << 8 | quint8(header[17]));
    if (pageSize == 1)
        pageSize = 65536;
    const quint32 pages = bigEndian32(header, 28);
    if (pages != 0 && bigEndian32(header, 24) == bigEndian32(header, 92) && pages * pageSize > file.size()) {
        qCWarning(lcStore).noquote() << "the record store" << path << "is shorter than its header says:"
                                     << file.size() << "of" << pages * pageSize << "bytes";
        return Problem::Malformed;
    }
    return Problem::None;
}

bool hasAllTables(const QString &path)
{
    sqlite3 *db = nullptr;
    bool all = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    sqlite3_stmt *query = nullptr;
    if (all)
        all = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?", -1,
                                 &query, nullptr) == SQLITE_OK;
    for (const char *table : kTables) {
        if (!all)
            break;
        sqlite3_reset(query);
        sqlite3_bind_text(query, 1, table, -1, SQLITE_STATIC);
        all = sqlite3_step(query) == SQLITE_ROW && sqlite3_column_int(query, 0) == 1;
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    return all;
}

// A view, index or trigger under a table's name keeps the table from being created; seen
// before anything is written, so the kept file is the user's file as it was.
bool tableNameTaken(const QString &path)
{
    sqlite3 *db = nullptr;
    bool taken = false;
    sqlite3_stmt *query = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type <> 'table' AND name = ? COLLATE NOCASE",
                              -1, &query, nullptr) == SQLITE_OK) {
        for (const char *table : kTables) {
            sqlite3_reset(query);
            sqlite3_bind_text(query, 1, table, -1, SQLITE_STATIC);
            taken = taken || (sqlite3_step(query) == SQLITE_ROW && sqlite3_column_int(query, 0) > 0);
        }
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    return taken;
}

bool createTables(const QString &path, ZOVADBManager::Indexes indexes)
{
    return ZOVADBManager::defaultManager().createAllTableNeeded(indexes) && hasAllTables(path);
}

// Under the store lock with the shared connection closed: the damaged file goes aside
// under a name of its own and a fresh store takes its place.
RecordStoreCheck::Result keepAside(const QString &path, const QDateTime &now, Problem problem, bool contentsChecked)
{
    using Outcome = RecordStoreCheck::Outcome;
    BaseDao::closeSharedDatabase();
    const QString kept = RecordStoreCheck::damagedPath(path, now);
    if (!QFile::rename(path, kept)) {
        qCWarning(lcStore).noquote() << "the damaged record store" << path << "could not be moved aside";
        return {Outcome::NotKept, problem, QString(), contentsChecked};
    }
    // A journal belongs to the file it was written for.
    const QString journal = path + QStringLiteral("-journal");
    if (QFileInfo::exists(journal))
        QFile::rename(journal, kept + QStringLiteral("-journal"));
    qCWarning(lcStore).noquote() << "the damaged record store was kept as" << kept << "- starting a new one";
    if (!createTables(path, ZOVADBManager::Indexes::Build))
        qCWarning(lcStore).noquote() << "the new record store" << path << "could not get its tables";
    return {Outcome::Renewed, problem, kept, contentsChecked};
}

} // namespace

bool RecordStoreCheck::indexesMissing(const QString &path)
{
    sqlite3 *db = nullptr;
    bool missing = false;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        missing = !ZOVADBManager::indexesUpToDate(db);
    sqlite3_close(db);
    return missing;
}

QString RecordStoreCheck::damagedPath(const QString &path, const QDateTime &when)
{
    const QString base =
        path + QStringLiteral(".damaged-") + QLocale::c().toString(when, QStringLiteral("yyyyMMdd-HHmmss"));
    QString candidate = base;
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = base + QStringLiteral("-%1").arg(n);
    return candidate;
}

RecordStoreCheck::Result RecordStoreCheck::check(const QString &path, const QDateTime &now, Depth depth)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return Result{Outcome::Absent, Problem::None, QString()};
    // A folder in its place is left to the documents check and the open, which report it.
    if (info.isDir())
        return Result{Outcome::Sound, Problem::None, QString()};

    StoreGuard guard(StoreLock::mutex());
    BaseDao::closeSharedDatabase();
    if (const Problem problem = writeProblem(path); problem != Problem::None) {
        qCWarning(lcStore).noquote() << "the record store" << path << "cannot be written; recordings cannot be saved";
        return Result{Outcome::Unwritable, problem, QString()};
    }
    Problem problem = Problem::None;
    if (depth == Depth::Header) {
        problem = schemaProblem(path);
        if (problem == Problem::None)
            problem = sizeProblem(path);
        if (problem == Problem::None && tableNameTaken(path))
            problem = Problem::Tables;
        if (problem == Problem::None && hasAllTables(path) && !indexesMissing(path))
            return Result{Outcome::Sound, Problem::None, QString()};
    }
    bool contentsChecked = false;
    if (problem == Problem::None) {
        problem = integrityProblem(path, SQLITE_OPEN_READWRITE);
        contentsChecked = true;
    }
    if (problem == Problem::None && tableNameTaken(path))
        problem = Problem::Tables;
    if (problem == Problem::None) {
        if (createTables(path, ZOVADBManager::Indexes::TablesOnly))
            return Result{Outcome::Sound, Problem::None, QString(), contentsChecked};
        problem = Problem::Tables;
    }
    return keepAside(path, now, problem, contentsChecked);
}

RecordStoreCheck::Result RecordStoreCheck::checkContents(const QString &path, const QDateTime &now)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return Result{info.exists() ? Outcome::Sound : Outcome::Absent, Problem::None, QString(), true};
    // Without the store lock: the whole file is read, and readers need not wait for that.
    const Problem problem = integrityProblem(path, SQLITE_OPEN_READONLY);
    if (problem == Problem::None)
        return Result{Outcome::Sound, Problem::None, QString(), true};
    StoreGuard guard(StoreLock::mutex());
    return keepAside(path, now, problem, true);
}
