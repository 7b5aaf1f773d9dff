#include "StoreLock.h"

namespace {
thread_local std::recursive_mutex *t_lock = nullptr;
}

std::recursive_mutex &StoreLock::writerMutex()
{
    // Never destroyed: store work still queued at exit may take it after statics are gone.
    static auto *m = new std::recursive_mutex;
    return *m;
}

std::recursive_mutex &StoreLock::mutex()
{
    return t_lock ? *t_lock : writerMutex();
}

void StoreLock::bindThread(std::recursive_mutex *lock)
{
    t_lock = lock;
}
