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

Problem integrityProblem(const QString &path)
{
    sqlite3 *db = nullptr;
    // Read-write, so that a hot journal left by a crash is rolled back rather than
    // mistaken for damage.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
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

bool createTables(const QString &path)
{
    return ZOVADBManager::defaultManager().createAllTableNeeded() && hasAllTables(path);
}

} // namespace

QString RecordStoreCheck::damagedPath(const QString &path, const QDateTime &when)
{
    const QString base =
        path + QStringLiteral(".damaged-") + QLocale::c().toString(when, QStringLiteral("yyyyMMdd-HHmmss"));
    QString candidate = base;
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = base + QStringLiteral("-%1").arg(n);
    return candidate;
}

RecordStoreCheck::Result RecordStoreCheck::check(const QString &path, const QDateTime &now)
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
    Problem problem = integrityProblem(path);
    if (problem == Problem::None && tableNameTaken(path))
        problem = Problem::Tables;
    if (problem == Problem::None) {
        if (createTables(path))
            return Result{Outcome::Sound, Problem::None, QString()};
        problem = Problem::Tables;
    }
    BaseDao::closeSharedDatabase();

    const QString kept = damagedPath(path, now);
    if (!QFile::rename(path, kept)) {
        qCWarning(lcStore).noquote() << "the damaged record store" << path << "could not be moved aside";
        return Result{Outcome::NotKept, problem, QString()};
    }
    // A journal belongs to the file it was written for.
    const QString journal = path + QStringLiteral("-journal");
    if (QFileInfo::exists(journal))
        QFile::rename(journal, kept + QStringLiteral("-journal"));
    qCWarning(lcStore).noquote() << "the damaged record store was kept as" << kept << "- starting a new one";
    if (!createTables(path))
        qCWarning(lcStore).noquote() << "the new record store" << path << "could not get its tables";
    return Result{Outcome::Renewed, problem, kept};
}
