/*
 * Chooses the runner that carries work to the record store and supplies the default read.
 * current() returns the installed runner or else the static StoreServiceRunner, which passes
 * writes and reads to StoreService. SynchronousRunner overrides only run(), so its reads go
 * through the default runRead() and onto the writer too.
 */
#include "TaskRunner.h"

#include "StoreService.h"
#include "ZOVADBManager.h"

namespace {
class StoreServiceRunner : public TaskRunner
{
public:
    void run(Work work, QObject *context, std::function<void()> done) override
    {
        StoreService::instance().write(context, std::move(work), std::move(done));
    }
    void runRead(Work work, QObject *context, std::function<void()> done, Failed failed) override
    {
        StoreService::instance().read(context, std::move(work), std::move(done), std::move(failed));
    }
};

class SynchronousRunner : public TaskRunner
{
public:
    void run(Work work, QObject *, std::function<void()> done) override
    {
        StoreService::instance().writeAndWait(work);
        // Runs on the calling thread before run() returns; the context is not consulted.
        done();
    }
};

TaskRunner *&installed()
{
    static TaskRunner *runner = nullptr;
    return runner;
}
} // namespace

void TaskRunner::runRead(Work work, QObject *context, std::function<void()> done, Failed failed)
{
    // Shared by both lambdas: readHere is handed it to report a failure, and the completion takes
    // an empty reason as success.
    auto reason = std::make_shared<QString>();
    run([work = std::move(work), reason](ZOVADBManager &db) { StoreService::readHere(db, work, reason.get()); },
        context, [reason, done = std::move(done), failed = std::move(failed)] {
            if (reason->isEmpty())
                done();
            else if (failed)
                failed(*reason);
            else
                StoreService::tellReadFailure(*reason);
        });
}

TaskRunner &TaskRunner::current()
{
    static StoreServiceRunner store;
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
