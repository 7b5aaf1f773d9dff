#include "SqlCursor.h"

#include "Logging.h"
#include "StoreFailure.h"

SqlCursor::SqlCursor(sqlite3 *db, const char *sql, const char *what) : m_what(what)
{
    if (!db || sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
        qCWarning(lcStore) << m_what << "query failed:" << (db ? sqlite3_errmsg(db) : "no record store");
        StoreFailure::note(db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("the record store is not open"));
        m_failed = true;
    }
}

bool SqlCursor::next()
{
    if (!m_stmt || m_done)
        return m_have = false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return m_have = true;
    if (rc != SQLITE_DONE) {
        qCWarning(lcStore) << m_what << "read failed:" << sqlite3_errstr(rc);
        StoreFailure::note(QString::fromUtf8(sqlite3_errstr(rc)));
        m_failed = true;
    }
    m_done = true;
    return m_have = false;
}
