#pragma once

#include <mutex>

class FMDatabase;

// One write transaction on a connection, held under that connection's lock for its whole
// life. Started with BEGIN IMMEDIATE; a transaction opened while another is running on the
// same connection joins it (the outer one commits). Destroyed without a successful
// commit(), it rolls back.
class StoreTransaction
{
public:
    explicit StoreTransaction(FMDatabase *db);
    ~StoreTransaction();
    StoreTransaction(const StoreTransaction &) = delete;
    StoreTransaction &operator=(const StoreTransaction &) = delete;

    bool ok() const { return m_ok; }
    bool commit();

private:
    std::unique_lock<std::recursive_mutex> m_guard;
    FMDatabase *m_db;
    bool m_owner = false;
    bool m_ok = false;
    bool m_done = false;
};
