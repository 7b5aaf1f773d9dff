/*
 * Checks how an alert finds its answer. An answerer is asked first and may give a button index or
 * decline; a presenter shows the alert and answers later through the completion it was handed;
 * with neither, button 0 answers at once. Calls from another thread wait for the main thread's
 * event loop. Both hooks are static and here capture locals by reference, so each case removes
 * them before it returns.
 */
#include "Alert.h"
#include "LogCapture.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

TEST(AlertTest, WithoutPresenterTheCancelButtonAnswers)
{
    LogCapture log;
    int answer = -1;
    Alert::confirm(100, "Restore?", "OK", "Cancel", [&](int i) { answer = i; });
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(log.contains("Restore?"));
    // Adding 10 tells this answer from the 0 left by the confirmation above.
    Alert::alert("Warning", "No meter", "OK", [&](int i) { answer = i + 10; });
    EXPECT_EQ(answer, 10);
}

TEST(AlertTest, AnswererAndPresenter)
{
    QList<Alert::Request> seen;
    Alert::setAnswerer([&](const Alert::Request &r) -> std::optional<int> {
        seen << r;
        // Tag 101 is declined, and a declined alert is not answered by the cancel button instead.
        return r.tag == 101 ? std::nullopt : std::optional<int>(1);
    });
    int answer = -1;
    Alert::confirm(100, "Q", "Yes", "No", [&](int i) { answer = i; });
    EXPECT_EQ(answer, 1);
    ASSERT_EQ(seen.size(), 1);
    // The cancel button comes first in the list, so index 0 is "No" and the 1 given above is
    // "Yes".
    EXPECT_EQ(seen[0].buttons, (QStringList{"No", "Yes"}));
    answer = -1;
    Alert::confirm(101, "Q2", "Yes", "No", [&](int i) { answer = i; });
    EXPECT_EQ(answer, -1); // left unanswered
    Alert::setAnswerer({});

    Alert::Completion pending;
    Alert::setPresenter([&](const Alert::Request &, Alert::Completion done) { pending = done; });
    Alert::alert("T", "M", "OK", [&](int i) { answer = i; });
    EXPECT_EQ(answer, -1);
    ASSERT_TRUE(pending);
    // The caller hears nothing until the presenter runs the completion it kept.
    pending(0);
    EXPECT_EQ(answer, 0);
    Alert::setPresenter({});
}

TEST(AlertTest, AnswersArriveOnTheMainThread)
{
    QThread *answeredOn = nullptr;
    Alert::setAnswerer([&](const Alert::Request &) -> std::optional<int> {
        answeredOn = QThread::currentThread();
        return 1;
    });
    std::thread worker([] { Alert::confirm(100, "Q", "Yes", "No", [](int) {}); });
    worker.join();
    // The worker has ended, but its alert is still queued until events are processed.
    EXPECT_EQ(answeredOn, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(answeredOn, QCoreApplication::instance()->thread());
    Alert::setAnswerer({});
}

// An alert shown from a worker and dismissed from it at once is taken away by the
// presenter after it was presented, never before (which would leave it up for good).
TEST(AlertTest, ADismissalReachesThePresenterAfterItsAlert)
{
    QStringList events;
    Alert::setPresenter([&](const Alert::Request &r, Alert::Completion) { events << QStringLiteral("show %1").arg(r.id); },
                        [&](quint64 id) { events << QStringLiteral("dismiss %1").arg(id); });
    quint64 fromWorker = 0;
    std::thread worker([&] {
        // The number is returned before anything is shown, so the worker can dismiss an alert that
        // is still queued.
        fromWorker = Alert::alert("Meter not available", "The meter is not at /dev/pts/0.", "OK");
        Alert::dismiss(fromWorker);
    });
    worker.join();
    EXPECT_TRUE(events.isEmpty());
    const quint64 fromMain = Alert::alert("T", "M", "OK");
    EXPECT_NE(fromMain, fromWorker);
    EXPECT_NE(fromWorker, 0u);
    QCoreApplication::processEvents();
    // The main thread's alert is shown within its own call and so overtakes the worker's, which
    // was made earlier but waits in the queue.
    EXPECT_EQ(events, (QStringList{QStringLiteral("show %1").arg(fromMain), QStringLiteral("show %1").arg(fromWorker),
                                   QStringLiteral("dismiss %1").arg(fromWorker)}));
    Alert::setPresenter({});
}
