#include "SqlCursor.h"

#include "Logging.h"

SqlCursor::SqlCursor(sqlite3 *db, const char *sql, const char *what) : m_what(what)
{
    if (!db || sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
        qCWarning(lcStore) << m_what << "query failed:" << (db ? sqlite3_errmsg(db) : "no record store");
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
        m_failed = true;
    }
    m_done = true;
    return m_have = false;
}
