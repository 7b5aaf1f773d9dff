// Loaded into the app by the quit benchmark (LD_PRELOAD) to stand for a step of the quit that
// never ends: the thread pool's wait for the background work blocks for ten seconds. However
// long a step takes, the process is to be gone within the quit's budget.
#include <QThreadPool>

#include <unistd.h>

bool QThreadPool::waitForDone(int)
{
    ::sleep(10);
    return false;
}
