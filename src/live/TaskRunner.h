#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class ZOVADBManager;

// How screens and flows reach the record store: through the store service, writes (saves,
// deletes, edits) on its writer in the order asked, reads (lists, loads, exports) on its
// snapshot readers, with the answer handed back to the asking object's thread (dropped when
// `context` is gone). The work is handed the store of the connection it runs on, builds new
// objects and returns them; only the completion puts them into screens. A read whose
// statement fails answers `failed` instead (by default the user is told), never an empty
// answer. Tests install a synchronous runner so no test waits on a thread.
class TaskRunner
{
public:
    using Failed = std::function<void(const QString &reason)>;
    using Work = std::function<void(ZOVADBManager &)>;

    virtual ~TaskRunner() = default;
    virtual void run(Work work, QObject *context, std::function<void()> done) = 0;
    // A read: by default run() with the read's failure check around it.
    virtual void runRead(Work work, QObject *context, std::function<void()> done, Failed failed);

    // The installed runner (the store service unless a test installed another).
    static TaskRunner &current();
    // Installs a runner (not owned); nullptr restores the store service.
    static void setCurrent(TaskRunner *runner);
    // Runs everything on the store service's writer and waits for it (tests).
    static TaskRunner &synchronous();

    // A write.
    template <typename T>
    static void call(QObject *context, std::function<T(ZOVADBManager &)> work, std::function<void(T)> done)
    {
        call<T>(current(), context, std::move(work), std::move(done));
    }
    // The same on a given runner (a class that was handed its runner).
    template <typename T>
    static void call(TaskRunner &runner, QObject *context, std::function<T(ZOVADBManager &)> work,
                     std::function<void(T)> done)
    {
        auto result = std::make_shared<T>();
        runner.run([result, work = std::move(work)](ZOVADBManager &db) { *result = work(db); }, context,
                   [result, done = std::move(done)] { done(std::move(*result)); });
    }
    // A read.
    template <typename T>
    static void read(QObject *context, std::function<T(ZOVADBManager &)> work, std::function<void(T)> done,
                     Failed failed = {})
    {
        read<T>(current(), context, std::move(work), std::move(done), std::move(failed));
    }
    template <typename T>
    static void read(TaskRunner &runner, QObject *context, std::function<T(ZOVADBManager &)> work,
                     std::function<void(T)> done, Failed failed = {})
    {
        auto result = std::make_shared<T>();
        runner.runRead([result, work = std::move(work)](ZOVADBManager &db) { *result = work(db); }, context,
                       [result, done = std::move(done)] { done(std::move(*result)); }, std::move(failed));
    }
};
