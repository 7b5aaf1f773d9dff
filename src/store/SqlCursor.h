#pragma once

#include <QByteArrayView>

#include <mutex>

#include <sqlite3.h>

class FMDatabase;

// One prepared statement stepped row by row on a connection, whose lock it holds for its
// life; finalised with the object. A statement that does not prepare, or a step that fails,
// is logged (naming `what`), noted on the connection and marks the cursor failed, so a
// caller streaming rows out can tell a short read from the end.
class SqlCursor
{
public:
    SqlCursor(FMDatabase &db, const char *sql, const char *what);
    ~SqlCursor() { sqlite3_finalize(m_stmt); }
    SqlCursor(const SqlCursor &) = delete;
    SqlCursor &operator=(const SqlCursor &) = delete;

    // Binds a value to the 1-based parameter `index` before the first step.
    void bind(int index, int value) { sqlite3_bind_int(m_stmt, index, value); }
    bool next();
    bool have() const { return m_have; }
    bool failed() const { return m_failed; }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    int int32(int column) const { return sqlite3_column_int(m_stmt, column); }
    // The stored bytes as UTF-8, valid until the next step: NULL reads as a null view, or
    // as an empty one in the second form.
    QByteArrayView optionalUtf8(int column) const
    {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return bytes ? QByteArrayView(bytes, sqlite3_column_bytes(m_stmt, column)) : QByteArrayView();
    }
    QByteArrayView utf8(int column) const
    {
        const QByteArrayView bytes = optionalUtf8(column);
        return bytes.isNull() ? QByteArrayView("", 0) : bytes;
    }

private:
    FMDatabase &m_db;
    std::lock_guard<std::recursive_mutex> m_guard;
    sqlite3_stmt *m_stmt = nullptr;
    const char *m_what;
    bool m_have = false;
    bool m_done = false;
    bool m_failed = false;
};
