// The root and tracked screens, against a loopback collector.
#include "AnalyticsFixture.h"
#include "GAI.h"
#include "GAIDispatcher.h"
#include "GAITrackedViewController.h"
#include "LogCapture.h"

#include <QThread>

#include <gtest/gtest.h>

namespace {

TEST_F(AnalyticsFixture, RootKeepsOneTrackerPerTrimmedIdAndTheFirstIsTheDefault)
{
    LogCapture log;
    GAI &gai = GAI::sharedInstance();
    EXPECT_EQ(gai.trackerWithTrackingId("  \n"), nullptr);
    EXPECT_TRUE(log.contains("ERROR: Null or empty application tracking id supplied. Cannot create tracker."));
    GAITracker *t = gai.trackerWithTrackingId(" UA-73519046-02\n");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->trackingId(), "UA-73519046-02");
    EXPECT_EQ(gai.trackerWithTrackingId("UA-73519046-02"), t);
    EXPECT_EQ(gai.defaultTracker(), t);
    GAITracker *other = gai.trackerWithTrackingId("UA-1");
    EXPECT_NE(other, t);
    EXPECT_EQ(gai.defaultTracker(), t);
    EXPECT_EQ(t->clientId(), gai.clientId());
    EXPECT_EQ(t->clientId().size(), 36);
}

TEST_F(AnalyticsFixture, NamedScreensSendOneAppviewPerAppearance)
{
    GAI::sharedInstance().setDispatchInterval(0);
    ASSERT_NE(GAI::sharedInstance().trackerWithTrackingId("UA-73519046-02"), nullptr);
    LogCapture log;
    GAITrackedViewController named, unnamed;
    named.setTrackedViewName("MainController");
    named.viewDidAppear(true);
    unnamed.viewDidAppear(true);
    named.viewDidAppear(false);
    ASSERT_TRUE(collector.waitForRequests(2));
    settle();
    ASSERT_EQ(collector.requestCount(), 2);
    for (const auto &request : collector.requests()) {
        const auto pairs = bodyPairs(request.body);
        EXPECT_EQ(valueOf(pairs, "t"), "appview");
        EXPECT_EQ(valueOf(pairs, "cd"), "MainController");
        EXPECT_EQ(valueOf(pairs, "tid"), "UA-73519046-02");
        EXPECT_EQ(valueOf(pairs, "sr"), "320x568");
    }
    EXPECT_FALSE(log.contains("sendView: failed"));
}

TEST_F(AnalyticsFixture, ScreenWithoutDefaultTrackerLogsItsFailure)
{
    LogCapture log;
    GAI::sharedInstance().setDefaultTracker(nullptr);
    GAITrackedViewController named;
    named.setTrackedViewName("HistoryController");
    named.viewDidAppear(true);
    EXPECT_TRUE(log.contains("ERROR: Tracked view controller sendView: failed."));
}

TEST_F(AnalyticsFixture, DispatcherIsMadeOnTheMainThreadOnly)
{
    GAIError error;
    std::shared_ptr<GAIDispatcher> made;
    QThread *thread = QThread::create([&] { made = GAIDispatcher::dispatcherWithDatastorePath(QString(), 120, &error); });
    thread->start();
    thread->wait();
    delete thread;
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(error.description, "Dispatcher must be initialized on main thread.");
}

TEST_F(AnalyticsFixture, ResetMakesANewDefaultTrackerWithANewDispatcher)
{
    GAI &gai = GAI::sharedInstance();
    GAITracker *first = gai.trackerWithTrackingId("UA-73519046-02");
    const auto oldDispatcher = gai.dispatcher();
    gai.reset();
    EXPECT_EQ(gai.defaultTracker(), nullptr);
    GAITracker *again = gai.trackerWithTrackingId("UA-73519046-02");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(gai.defaultTracker(), again);
    EXPECT_NE(gai.dispatcher(), oldDispatcher);
    (void)first;
}

} // namespace
