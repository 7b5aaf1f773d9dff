#pragma once

#include <mutex>

// The one process-wide lock that serialises every statement of every connection to the
// record store. It is recursive because data-access objects call each other inside one
// transaction. Anyone touching "sample.sqlite" directly (backup snapshots, restores)
// takes it too, after ZOVADBManager::waitForPendingWork().
class StoreLock
{
public:
    static std::recursive_mutex &mutex();
};

using StoreGuard = std::lock_guard<std::recursive_mutex>;
