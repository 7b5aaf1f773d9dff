/*
 * Holds the connection's lock and an immediate transaction for the object's life, rolling back
 * unless commit() succeeded. Inside a transaction already open it only joins, leaving commit and
 * rollback to the outer one.
 */
#include "StoreTransaction.h"

#include "FMDatabase.h"
#include "Logging.h"

StoreTransaction::StoreTransaction(FMDatabase *db) : m_db(db)
{
    if (!m_db)
        return;
    // Locked before asking, or another thread's transaction could be taken for an outer one.
    m_guard = std::unique_lock(m_db->lock());
    if (m_db->inTransaction()) {
        m_ok = true;
        return;
    }
    m_ok = m_db->beginImmediateTransaction();
    m_owner = m_ok;
    if (!m_ok)
        FMDatabase::problemLog(m_db->lastErrorCode()).noquote() << QStringLiteral("Err %1: %2").arg(m_db->lastErrorCode()).arg(m_db->lastErrorMessage());
}

StoreTransaction::~StoreTransaction()
{
    if (m_owner && !m_done && !m_db->rollback())
        FMDatabase::problemLog(m_db->lastErrorCode()).noquote() << QStringLiteral("Err %1: %2").arg(m_db->lastErrorCode()).arg(m_db->lastErrorMessage());
}

bool StoreTransaction::commit()
{
    if (!m_ok)
        return false;
    // Joined: nothing is on disk until the outer commit.
    if (!m_owner)
        return true;
    // On failure m_done stays unset, so the destructor rolls back.
    if (!m_db->commit()) {
        FMDatabase::problemLog(m_db->lastErrorCode()).noquote() << QStringLiteral("Err %1: %2").arg(m_db->lastErrorCode()).arg(m_db->lastErrorMessage());
        return false;
    }
    m_done = true;
    return true;
}
