#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

// Runs a job off the main thread and its completion back on the main thread. The default
// queues the job on the record store's worker (so a quit that waits for the store waits for
// it too) and posts the completion, queued, to `context`; a completion whose context is
// gone is dropped. Tests run jobs inline or hold them.
class TaskRunner
{
public:
    virtual ~TaskRunner() = default;
    virtual void run(std::function<void()> job, std::function<void()> completion, QObject *context);

    static TaskRunner &storeWorker();
};
