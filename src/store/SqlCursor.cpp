/*
 * Prepares one statement under the connection's lock, then hands out its rows one step at a time,
 * telling a failure to both the log and the connection.
 */
#include "SqlCursor.h"

#include "FMDatabase.h"
#include "Logging.h"

SqlCursor::SqlCursor(FMDatabase &db, const char *sql, const char *what) : m_db(db), m_guard(db.lock()), m_what(what)
{
    sqlite3 *handle = db.sqliteHandle();
    if (!handle || sqlite3_prepare_v2(handle, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
        qCWarning(lcStore) << m_what << "query failed:" << (handle ? sqlite3_errmsg(handle) : "no record store");
        m_db.noteFailure(handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QStringLiteral("the record store is not open"));
        m_failed = true;
    }
}

bool SqlCursor::next()
{
    // Once done, the statement is not stepped again: SQLite would run it anew from its first row.
    if (!m_stmt || m_done)
        return m_have = false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return m_have = true;
    if (rc != SQLITE_DONE) {
        qCWarning(lcStore) << m_what << "read failed:" << sqlite3_errstr(rc);
        m_db.noteFailure(QString::fromUtf8(sqlite3_errstr(rc)));
        m_failed = true;
    }
    m_done = true;
    return m_have = false;
}
