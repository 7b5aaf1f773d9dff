// The reachability checker over a fake source.
#include "AnalyticsFixture.h"
#include "GAIReachabilityChecker.h"
#include "LogCapture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

namespace {

// Drives the checker through a fake source and records what its delegate hears. Flags passed to
// the fake's report go through the checker, become a status and land in the recorder's list, so
// the list shows both values and suppressed repeats. The fake is installed as the default source
// before a checker is created and set back to null at the end, because the last test relies on the
// system source. Each recorder is declared before its checker and so outlives it.
struct Recorder : GAIReachabilityDelegate {
    QList<int> statuses;
    std::unique_ptr<GAIReachabilityChecker> *owner = nullptr; // destroy the checker in the callback
    void reachabilityStatusChanged(GAIReachabilityChecker *, int status) override
    {
        // The status is stored before the checker is destroyed, so the report that triggers the
        // destruction is still recorded.
        statuses << status;
        if (owner)
            owner->reset();
    }
};

TEST(GAIReachabilityChecker, FlagsGiveStatuses)
{
    const quint32 R = kGAIReachabilityFlagsReachable, C = kGAIReachabilityFlagsConnectionRequired,
                  T = kGAIReachabilityFlagsConnectionOnTraffic, D = kGAIReachabilityFlagsConnectionOnDemand,
                  I = kGAIReachabilityFlagsInterventionRequired, W = kGAIReachabilityFlagsIsWWAN;
    const struct {
        quint32 flags;
        int status;
    } cases[] = {{0, 1}, {R, 2}, {R | W, 3}, {R | C, 1}, {R | C | D, 2}, {R | C | T, 2}, {R | C | D | I, 1}, {C | D, 1}, {W, 1}};
    for (const auto &c : cases)
        EXPECT_EQ(GAIReachabilityChecker::statusForFlags(c.flags), c.status) << c.flags;
}

TEST(GAIReachabilityChecker, ReportsChangesOnlyAndTheFirstAfterEveryStart)
{
    GAIReachabilityChecker::setDefaultApi(&FakeReachability::api());
    Recorder recorder;
    auto checker = GAIReachabilityChecker::create(&recorder, "collector.test");
    ASSERT_NE(checker, nullptr);
    ASSERT_TRUE(checker->start());
    ASSERT_TRUE(checker->start()); // no second reference
    EXPECT_EQ(FakeReachability::scheduled(), 1);
    FakeReachability::report(kGAIReachabilityFlagsReachable);
    FakeReachability::report(kGAIReachabilityFlagsReachable);
    FakeReachability::report(0);
    // Three reports give two entries: the second "reachable" repeats the current status and is
    // dropped.
    EXPECT_EQ(recorder.statuses, QList<int>({2, 1}));
    LogCapture log;
    checker->setReachabilityApi(nullptr);
    EXPECT_TRUE(log.contains("Cannot change reachability API while reachability running; call stop first."));
    checker->stop();
    // Stopping resets the status to 0, which no flags in the table produce. That is why the first
    // report after a restart is delivered even though it is 1 again.
    EXPECT_EQ(checker->reachabilityStatus(), 0);
    EXPECT_EQ(FakeReachability::scheduled(), 0);
    ASSERT_TRUE(checker->start());
    FakeReachability::report(0);
    EXPECT_EQ(recorder.statuses, QList<int>({2, 1, 1}));
    GAIReachabilityChecker::setDefaultApi(nullptr);
}

TEST(GAIReachabilityChecker, TheDelegateMayDestroyTheCheckerInItsCallback)
{
    GAIReachabilityChecker::setDefaultApi(&FakeReachability::api());
    Recorder recorder;
    std::unique_ptr<GAIReachabilityChecker> checker = GAIReachabilityChecker::create(&recorder, "collector.test");
    recorder.owner = &checker;
    ASSERT_TRUE(checker->start());
    FakeReachability::report(kGAIReachabilityFlagsReachable);
    // The callback emptied this pointer while the checker was still reporting, so the checker must
    // not touch its own members after calling the delegate. Destruction also unschedules the
    // source.
    EXPECT_EQ(checker, nullptr);
    EXPECT_EQ(FakeReachability::scheduled(), 0);
    EXPECT_EQ(recorder.statuses, QList<int>({2}));
    GAIReachabilityChecker::setDefaultApi(nullptr);
}

TEST(GAIReachabilityChecker, EmptyHostGivesNoChecker)
{
    LogCapture log;
    Recorder recorder;
    EXPECT_EQ(GAIReachabilityChecker::create(&recorder, ""), nullptr);
    EXPECT_TRUE(log.contains("ERROR: Invalid host specified."));
}

TEST(GAIReachabilityChecker, TheSystemSourceHonoursOfflineMode)
{
    qputenv("ZOVA_OFFLINE", "1");
    Recorder recorder;
    auto checker = GAIReachabilityChecker::create(&recorder, "127.0.0.1");
    ASSERT_TRUE(checker->start());
    // The loop pumps events until a status arrives. The 5000 ms limit makes a silent source fail
    // the expectation below instead of hanging.
    QDeadlineTimer deadline(5000);
    while (recorder.statuses.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Offline mode gives 1 even though the host is the loopback address.
    EXPECT_EQ(recorder.statuses, QList<int>({1}));
    checker.reset();
    qunsetenv("ZOVA_OFFLINE");
}

} // namespace
