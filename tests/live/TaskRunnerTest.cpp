#include "TaskRunner.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

// The store worker's runner: work off the main thread, results back on it, and nothing
// delivered to a screen that went away meanwhile.
TEST(TaskRunnerTest, StoreWorkerHandsResultsBackToTheMainThreadOnly)
{
    QObject screen;
    QThread *workThread = nullptr;
    QThread *doneThread = nullptr;
    int result = 0;
    bool finished = false;
    TaskRunner::call<int>(
        &screen,
        [&](ZOVADBManager &) {
            workThread = QThread::currentThread();
            return 42;
        },
        [&](int v) {
            doneThread = QThread::currentThread();
            result = v;
            finished = true;
        });
    for (int i = 0; i < 400 && !finished; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 25);
        QThread::msleep(5);
    }
    ASSERT_TRUE(finished);
    EXPECT_EQ(result, 42);
    EXPECT_NE(workThread, QThread::currentThread());
    EXPECT_EQ(doneThread, QThread::currentThread());

    auto gone = std::make_unique<QObject>();
    bool delivered = false;
    bool worked = false;
    TaskRunner::call<int>(
        gone.get(),
        [&](ZOVADBManager &) {
            QThread::msleep(50);
            worked = true;
            return 1;
        },
        [&](int) { delivered = true; });
    gone.reset();
    bool flushed = false;
    TaskRunner::call<int>(&screen, [](ZOVADBManager &) { return 0; }, [&](int) { flushed = true; });
    for (int i = 0; i < 400 && !flushed; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 25);
        QThread::msleep(5);
    }
    ASSERT_TRUE(flushed); // queued after the dropped one: it had its chance
    EXPECT_TRUE(worked);
    EXPECT_FALSE(delivered);
}
