#include "DB.h"

#include "AppPaths.h"
#include "Logging.h"
#include "ZovaResources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <sqlite3.h>

#include <chrono>
#include <thread>

DB::~DB()
{
    closeDatabase();
}

QString DB::databaseFilePath()
{
    return QDir(AppPaths::documents()).filePath(QStringLiteral("sample.sqlite"));
}

QString DB::templatePath()
{
    return QStringLiteral(":/sample.sqlite");
}

bool DB::onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

namespace {

// Another connection's lock is waited for a while before a statement answers busy; the main
// thread gives up soon, so a window never freezes on a store another program holds.
int waitForLock(void *, int count)
{
    constexpr int stepMs = 5;
    const int limitMs = DB::onMainThread() ? DB::MainThreadBusyMs : DB::BusyTimeoutMs;
    if (count * stepMs >= limitMs)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    return 1;
}

} // namespace

void DB::useWriteAheadLog(sqlite3 *handle)
{
    sqlite3_busy_handler(handle, waitForLock, nullptr);
    // Readers (exports, the whole-file check) and the writer then never block each other,
    // and a kill at any moment still leaves one whole store: the log beside the file is
    // read back into it on the next opening. The mode is kept in the file itself. A store
    // that cannot take it (read-only, locked) stays in the rollback journal.
    sqlite3_stmt *mode = nullptr;
    QByteArray answer;
    if (sqlite3_prepare_v2(handle, "PRAGMA journal_mode=WAL", -1, &mode, nullptr) == SQLITE_OK
        && sqlite3_step(mode) == SQLITE_ROW)
        answer = reinterpret_cast<const char *>(sqlite3_column_text(mode, 0));
    sqlite3_finalize(mode);
    if (answer != "wal")
        qCDebug(lcStore).noquote() << QStringLiteral("the record store stays in its rollback journal: %1")
                                          .arg(QString::fromUtf8(sqlite3_errmsg(handle)));
}

bool DB::initDatabase()
{
    const QString path = databaseFilePath();
    if (!QFile::exists(path)) {
        zovaInitResources();
        const QString source = templatePath();
        qCDebug(lcStore).noquote() << source;
        if (!QFile::exists(source)) {
            qCDebug(lcStore).noquote() << QStringLiteral("no template %1 in the bundle; starting an empty store").arg(source);
        } else if (!QFile::copy(source, path)) {
            qCWarning(lcStore).noquote() << QStringLiteral("error: could not copy %1 to %2").arg(source, path);
        } else {
            // Files copied out of the bundle are read-only.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        }
    }
    db = std::shared_ptr<FMDatabase>(FMDatabase::databaseWithPath(path));
    // Every use of the connection happens under the store lock, so SQLite's own
    // per-call mutex would only add cost.
    if (db->openWithFlags(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX)) {
        db->setShouldCacheStatements(true);
        useWriteAheadLog(db->sqliteHandle());
        return true;
    }
    qCWarning(lcStore).noquote() << QStringLiteral("Failed to open database.");
    return false;
}

void DB::closeDatabase()
{
    if (db)
        db->close();
}

std::shared_ptr<FMDatabase> DB::getDatabase()
{
    if (initDatabase())
        return db;
    return nullptr;
}
