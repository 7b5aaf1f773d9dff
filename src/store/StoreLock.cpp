#include "StoreLock.h"

std::recursive_mutex &StoreLock::mutex()
{
    static std::recursive_mutex m;
    return m;
}
