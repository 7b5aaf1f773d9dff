#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

// Where the browse screens run their loads, deletes and exports: on the store's worker
// thread, with the result handed back to the main thread through a queued call (dropped
// when `context` is gone). The work builds new objects and returns them; only the
// completion, on the main thread, puts them into screens. Tests install a synchronous
// runner so no test waits on a thread.
class TaskRunner
{
public:
    virtual ~TaskRunner() = default;
    virtual void run(std::function<void()> work, QObject *context, std::function<void()> done) = 0;

    // The installed runner (the store worker unless a test installed another).
    static TaskRunner &current();
    // Installs a runner (not owned); nullptr restores the store worker.
    static void setCurrent(TaskRunner *runner);
    // Runs everything at once on the calling thread.
    static TaskRunner &synchronous();

    template <typename T>
    static void call(QObject *context, std::function<T()> work, std::function<void(T)> done)
    {
        call<T>(current(), context, std::move(work), std::move(done));
    }
    // The same on a given runner (a class that was handed its runner).
    template <typename T>
    static void call(TaskRunner &runner, QObject *context, std::function<T()> work, std::function<void(T)> done)
    {
        auto result = std::make_shared<T>();
        runner.run([result, work = std::move(work)] { *result = work(); }, context,
                   [result, done = std::move(done)] { done(std::move(*result)); });
    }
};
