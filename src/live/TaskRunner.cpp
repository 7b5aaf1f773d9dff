#include "TaskRunner.h"

#include "ZOVADBManager.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {
class StoreWorkerRunner : public TaskRunner
{
public:
    void run(std::function<void()> work, QObject *context, std::function<void()> done) override
    {
        QPointer<QObject> guard(context);
        ZOVADBManager::defaultManager().enqueue([work = std::move(work), guard, done = std::move(done)] {
            work();
            // The guard is read on the main thread only: the screen may go while we work.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [guard, done] { if (guard) done(); }, Qt::QueuedConnection);
        });
    }
};

class SynchronousRunner : public TaskRunner
{
public:
    void run(std::function<void()> work, QObject *, std::function<void()> done) override
    {
        work();
        done();
    }
};

TaskRunner *&installed()
{
    static TaskRunner *runner = nullptr;
    return runner;
}
} // namespace

TaskRunner &TaskRunner::current()
{
    static StoreWorkerRunner store;
    return installed() ? *installed() : store;
}

void TaskRunner::setCurrent(TaskRunner *runner)
{
    installed() = runner;
}

TaskRunner &TaskRunner::synchronous()
{
    static SynchronousRunner runner;
    return runner;
}
