#pragma once

#include <mutex>

// Serialises the statements on one connection to the record store. Most threads use the
// writer's connection (the store service's writer thread, and start-up code and tests that
// call the store directly), whose lock is writerMutex(); a snapshot reader thread of the
// store service has a connection of its own and a lock of its own, so mutex() answers the
// lock of the connection the calling thread uses. It is recursive because data-access
// objects call each other inside one transaction. Anyone replacing "sample.sqlite" (cloud
// restores, setting a damaged file aside) takes writerMutex() after the service's pending
// work.
class StoreLock
{
public:
    static std::recursive_mutex &mutex();
    static std::recursive_mutex &writerMutex();
    // A reader thread's own lock (nullptr: back to the writer's).
    static void bindThread(std::recursive_mutex *lock);
};

using StoreGuard = std::lock_guard<std::recursive_mutex>;
