/*
 * Finalizes, rewinds and describes one SQLite prepared statement; close() clears the handle once
 * it is finalized, so the destructor can follow an explicit close() without finalizing twice.
 */
#include "FMStatement.h"

#include <sqlite3.h>

FMStatement::~FMStatement()
{
    close();
}

void FMStatement::close()
{
    if (m_statement) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }
    m_openInCursor = false;
}

void FMStatement::reset()
{
    if (m_statement)
        sqlite3_reset(m_statement);
}

QString FMStatement::description() const
{
    return QStringLiteral("FMStatement(0x%1) %2 hit(s) for query %3")
        .arg(quintptr(this), 0, 16)
        .arg(m_useCount)
        .arg(m_query);
}
