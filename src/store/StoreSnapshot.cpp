#include "StoreSnapshot.h"

#include "BaseDao.h"
#include "DB.h"
#include "FMDatabase.h"
#include "Logging.h"

#include <QFile>

#include <sqlite3.h>

namespace {

// The file the shared connection reads (a test may have put another one in its place).
QByteArray storeFile()
{
    StoreGuard guard(StoreLock::writerMutex());
    auto shared = BaseDao::sharedDatabase();
    if (!shared || !shared->sqliteHandle())
        return {};
    const char *name = sqlite3_db_filename(shared->sqliteHandle(), "main");
    return name ? QByteArray(name) : QByteArray();
}

bool run(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A connection in write-ahead-log mode with a read transaction begun, or null.
sqlite3 *openReader(const QByteArray &file)
{
    sqlite3 *db = nullptr;
    if (file.isEmpty()
        || sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, DB::BusyTimeoutMs);
    sqlite3_stmt *mode = nullptr;
    bool wal = sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &mode, nullptr) == SQLITE_OK
               && sqlite3_step(mode) == SQLITE_ROW
               && qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(mode, 0)), "wal") == 0;
    sqlite3_finalize(mode);
    // The read transaction starts with its first read: every statement after it sees the
    // store as it was then.
    if (!wal || !run(db, "PRAGMA query_only=1") || !run(db, "BEGIN")
        || !run(db, "SELECT count(*) FROM sqlite_master")) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

} // namespace

StoreSnapshot::StoreSnapshot()
{
    // A snapshot reader of the store service already reads one snapshot on its own
    // connection, under that connection's lock.
    if (std::shared_ptr<FMDatabase> reader = BaseDao::threadConnection()) {
        m_shared = reader;
        m_handle = reader->sqliteHandle();
        return;
    }
    m_own = openReader(storeFile());
    if (m_own) {
        m_handle = m_own;
        return;
    }
    m_guard.emplace(StoreLock::mutex());
    m_shared = BaseDao::sharedDatabase();
    m_handle = m_shared ? m_shared->sqliteHandle() : nullptr;
    if (!m_handle)
        qCWarning(lcStore) << "no record store to read";
}

StoreSnapshot::~StoreSnapshot()
{
    if (m_own) {
        run(m_own, "COMMIT");
        sqlite3_close_v2(m_own);
    }
}
