#include "TaskRunner.h"

#include "ZOVADBManager.h"

#include <QMetaObject>

void TaskRunner::run(std::function<void()> job, std::function<void()> completion, QObject *context)
{
    QPointer<QObject> target(context);
    ZOVADBManager::defaultManager().enqueue([job = std::move(job), completion = std::move(completion), target] {
        job();
        if (target)
            QMetaObject::invokeMethod(target.data(), completion, Qt::QueuedConnection);
    });
}

TaskRunner &TaskRunner::storeWorker()
{
    static TaskRunner runner;
    return runner;
}
