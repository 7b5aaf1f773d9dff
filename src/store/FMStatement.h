#pragma once

#include <QString>
#include <cstdint>

struct sqlite3_stmt;

// A prepared statement, owned: closing or destroying it finalizes the handle.
class FMStatement
{
public:
    FMStatement() = default;
    ~FMStatement();
    FMStatement(const FMStatement &) = delete;
    FMStatement &operator=(const FMStatement &) = delete;

    void close();
    void reset();

    sqlite3_stmt *statement() const { return m_statement; }
    void setStatement(sqlite3_stmt *statement) { m_statement = statement; }
    QString query() const { return m_query; }
    void setQuery(const QString &query) { m_query = query; }
    int32_t useCount() const { return m_useCount; }
    void setUseCount(int32_t count) { m_useCount = count; }
    QString description() const;

    // Set while a cursor is still reading from this statement, so that the same SQL
    // text run meanwhile gets a statement of its own instead of resetting the cursor.
    bool openInCursor() const { return m_openInCursor; }
    void setOpenInCursor(bool open) { m_openInCursor = open; }

private:
    sqlite3_stmt *m_statement = nullptr;
    QString m_query;
    int32_t m_useCount = 0;
    bool m_openInCursor = false;
};
