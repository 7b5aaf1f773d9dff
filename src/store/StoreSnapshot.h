#pragma once

#include "StoreLock.h"

#include <memory>
#include <optional>

class FMDatabase;
struct sqlite3;

// A consistent view of the record store for a long read (an export): on a snapshot reader of
// the store service, that reader's connection and snapshot; elsewhere a connection of its own
// with one read transaction open for the object's life. In write-ahead-log mode it holds no
// lock of ours, so saves, loads and the main thread go on meanwhile and see none of its cost.
// A store that is not in that mode (read-only, or an in-memory stand-in in a test) is read
// on the shared connection under the store lock instead, as a reader there would otherwise
// make writers fail.
class StoreSnapshot
{
public:
    StoreSnapshot();
    ~StoreSnapshot();
    StoreSnapshot(const StoreSnapshot &) = delete;
    StoreSnapshot &operator=(const StoreSnapshot &) = delete;

    // The connection to read with; null when the store cannot be opened.
    sqlite3 *handle() const { return m_handle; }
    // Whether the read runs on a connection of its own (no store lock held).
    bool ownConnection() const { return m_own != nullptr; }

private:
    sqlite3 *m_own = nullptr;
    sqlite3 *m_handle = nullptr;
    std::optional<StoreGuard> m_guard;
    std::shared_ptr<FMDatabase> m_shared;
};
