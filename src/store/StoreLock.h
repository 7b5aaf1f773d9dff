#pragma once

#include <mutex>

// The one process-wide lock that serialises every statement on the shared connection to the
// record store. It is recursive because data-access objects call each other inside one
// transaction. Anyone replacing "sample.sqlite" (cloud restores, setting a damaged file
// aside) takes it too, after ZOVADBManager::waitForPendingWork(). Long reads and builds on
// connections of their own (StoreSnapshot, the whole-file check, index builds) do not: the
// write-ahead log lets them run beside it.
class StoreLock
{
public:
    static std::recursive_mutex &mutex();
};

using StoreGuard = std::lock_guard<std::recursive_mutex>;
