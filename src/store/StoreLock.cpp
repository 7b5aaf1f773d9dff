#include "StoreLock.h"

std::recursive_mutex &StoreLock::mutex()
{
    // Never destroyed: store work still queued at exit may take it after statics are gone.
    static auto *m = new std::recursive_mutex;
    return *m;
}
