// Trackers in virtual time: throttling, sessions, sampling, hit kinds. Hits are read back
// from the store (interval -1: nothing is sent).
#include "AnalyticsFixture.h"
#include "GAIDispatcher.h"
#include "GAITrackerImpl.h"
#include "LogCapture.h"

#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Runs one tracker in virtual time over a dispatcher whose store lies in a temporary folder, and
// judges it by what ends up stored. A test sends through the tracker, moves the clock with
// env.advance, and calls hits(), which lets pending work finish and reads the store back as
// parameters. Reading removes nothing, so counts add up through a test and indexes follow the
// order of storing. A send that returns true means the hit was built, not that it was stored,
// since sampling may still drop it.
class Tracker : public AnalyticsFixture
{
protected:
    void SetUp() override
    {
        // The base is set up first and torn down last, so the dispatcher and tracker live wholly
        // within its environment.
        AnalyticsFixture::SetUp();
        GAIError error;
        dispatcher = GAIDispatcher::dispatcherWithDatastorePath(dir.filePath("hits.sql"), -1, &error);
        // A failed ASSERT here makes the test framework skip the test body, so tests can use both
        // pointers unchecked. TearDown still runs, and resetting a null pointer does nothing.
        ASSERT_NE(dispatcher, nullptr);
        tracker = GAITrackerImpl::trackerWithDispatcher(dispatcher, "UA-73519046-02", "ZOVA Meter", "1.0");
        ASSERT_NE(tracker, nullptr);
    }
    void TearDown() override
    {
        // The tracker is let go before the dispatcher it was made with. The temporary folder is a
        // member, so it outlasts both.
        tracker.reset();
        dispatcher.reset();
        AnalyticsFixture::TearDown();
    }
    QList<GAIParameters> hits()
    {
        settle(0);
        QList<GAIParameters> out;
        // A limit of 0 means no limit: the burst test reads 60 hits this way. A failed fetch
        // becomes an empty list, and a hit whose parameters can't be read becomes an empty entry,
        // which keeps the count right.
        const auto stored = dispatcher->dataStore()->fetchHitsWithLimit(0, nullptr);
        for (const auto &hit : stored.value_or(QList<std::shared_ptr<GAIHit>>()))
            out << hit->parameters().value_or(GAIParameters());
        return out;
    }

    QTemporaryDir dir;
    std::shared_ptr<GAIDispatcher> dispatcher;
    std::shared_ptr<GAITrackerImpl> tracker;
};

TEST_F(Tracker, BurstOfSixtyThenOneEveryTwoSeconds)
{
    // No virtual time passes during the loop, so the 60 sends use up the credits and the next one
    // is refused without being stored.
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(tracker->sendView("MainController")) << i;
    EXPECT_FALSE(tracker->sendView("MainController"));
    EXPECT_EQ(hits().size(), 60);
    env.advance(10); // five credits back
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(tracker->sendView("MainController")) << i;
    EXPECT_FALSE(tracker->sendView("MainController"));
    // At one credit per two seconds this would give 500, but credits are capped, so after one more
    // view at most MaxCredits - 1 remain. The total stored is 60 + 5 + 1 = 66.
    env.advance(1000);
    tracker->sendView("MainController");
    EXPECT_LE(tracker->trackingCredits(), GAITrackerImpl::MaxCredits - 1);
    EXPECT_EQ(hits().size(), 66);
}

TEST_F(Tracker, SessionsStartWithTheFirstHitAndAfterThirtySecondsAway)
{
    // The limit is inclusive: 29 s away continues the session, exactly 30 s starts a new one.
    const struct {
        double away;
        bool starts;
    } cases[] = {{29, false}, {30, true}, {300, true}};
    tracker->sendView("A");
    tracker->sendView("B");
    QList<GAIParameters> sent = hits();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].value("sc"), "start");
    EXPECT_FALSE(sent[1].contains("sc"));
    for (const auto &c : cases) {
        tracker->appWillResignActive();
        env.advance(c.away);
        tracker->appDidBecomeActive();
        tracker->sendView("C");
        EXPECT_EQ(hits().last().contains("sc"), c.starts) << c.away;
        env.advance(5);
    }
    // With a timeout of 0, becoming active starts a session with no time away at all.
    tracker->setSessionTimeout(0);
    tracker->appDidBecomeActive();
    EXPECT_TRUE(tracker->sessionStart());
    // No hit was sent to use up the start mark, so it is cleared by hand; otherwise the last check
    // would see the old one. A negative timeout then turns timed starts off, even after 1000 s.
    tracker->setSessionStart(false);
    tracker->setSessionTimeout(-1);
    env.advance(1000);
    tracker->appDidBecomeActive();
    EXPECT_FALSE(tracker->sessionStart());
}

TEST_F(Tracker, SampleRatesAreClampedAndDecidePerClient)
{
    LogCapture log;
    tracker->setSampleRate(150);
    EXPECT_TRUE(log.contains("ERROR: Invalid sample rate 150.00 supplied - truncated to 100.00."));
    EXPECT_TRUE(tracker->sendView("A"));
    EXPECT_EQ(hits().size(), 1);
    // The rate was cut to 100, which is the field's assumed value, so "sf" is left out.
    EXPECT_FALSE(hits().first().contains("sf"));
    tracker->setSampleRate(-5);
    EXPECT_TRUE(log.contains("ERROR: Invalid sample rate -5.00 supplied - truncated to 0.00."));
    EXPECT_TRUE(tracker->sendView("B")); // built, then dropped by sampling
    EXPECT_EQ(hits().size(), 1);
    // Rate 50: the client's FNV-1a hash decides, the same way every time.
    const bool in = GAITrackerState::hashOf(tracker->clientId()) % 1000003u < 500000u;
    // Rate 50 corresponds to the threshold 500000, or 50 times 10000. A client whose hash
    // remainder lies below it gets a second stored hit; otherwise the count stays at 1.
    tracker->setSampleRate(50);
    tracker->sendView("C");
    EXPECT_EQ(hits().size(), in ? 2 : 1);
    // Empty text leaves the 32-bit FNV-1a starting value unchanged. Hashing "a" covers one round
    // of xor and multiply.
    EXPECT_EQ(GAITrackerState::hashOf(""), 2166136261u);
    EXPECT_EQ(GAITrackerState::hashOf("a"), 0xe40c292cu);
}

TEST_F(Tracker, DispatchUrlSettersRejectWrongSchemes)
{
    LogCapture log;
    const QString before = tracker->httpsDispatchUrl();
    tracker->setHttpsDispatchUrl("http://127.0.0.1/collect");
    tracker->setHttpsDispatchUrl("");
    EXPECT_EQ(tracker->httpsDispatchUrl(), before);
    EXPECT_TRUE(log.contains("ERROR: Non-HTTPS URL http://127.0.0.1/collect rejected."));
    // The two spaces are where the empty URL was inserted in the message.
    EXPECT_TRUE(log.contains("ERROR: Malformed HTTPS URL  rejected."));
    // The scheme is matched without regard to case, and the address is kept as written, right into
    // the stored hit.
    tracker->setHttpDispatchUrl("HTTP://127.0.0.1:9/collect");
    EXPECT_EQ(tracker->httpDispatchUrl(), "HTTP://127.0.0.1:9/collect");
    tracker->setUseHttps(false);
    tracker->sendView("A");
    settle(0);
    const auto stored = dispatcher->dataStore()->fetchHitsWithLimit(1, nullptr);
    ASSERT_EQ(stored->size(), 1);
    EXPECT_EQ(stored->first()->dispatchUrl(), "HTTP://127.0.0.1:9/collect");
}

TEST_F(Tracker, EveryHitKindCarriesItsFields)
{
    // Amounts are in millionths: 1500000 is sent as "1.5" and a price of 2000000 as "2". One
    // transaction gives a hit per item and then its own, so these two items take places 1 and 2
    // and the "tran" hit place 3.
    GAITransaction t{"T1", "shop", 1500000, 250000, 0, {{"P1", "Probe", "Tools", 2000000, 3}, {"P2", "Clip", "Tools", 1, 1}}};
    EXPECT_TRUE(tracker->sendEvent("cat", "act", "lab", 7));
    EXPECT_TRUE(tracker->sendTransaction(t));
    // Timings are given in seconds and sent in milliseconds: 2.5 becomes "2500" and 0.2 becomes
    // "200".
    EXPECT_TRUE(tracker->sendTiming("load", 2.5, "db", "cold"));
    EXPECT_TRUE(tracker->sendTiming("load", 0.2, "db", "warm"));
    EXPECT_TRUE(tracker->sendSocial("net", "like", "x"));
    // Percent signs must survive unchanged, which shows that the description is not used as a
    // format string.
    EXPECT_TRUE(tracker->sendException(false, QStringLiteral("50%d %s done")));
    EXPECT_TRUE(tracker->send("event", {{"&ec", "raw"}, {"eventAction", "a2"}}));
    LogCapture log;
    EXPECT_FALSE(tracker->sendSocial("", "", "x"));
    EXPECT_TRUE(log.contains("Social network and action are both required."));
    EXPECT_FALSE(tracker->setCustomDimension(0, "x"));
    EXPECT_TRUE(log.contains("bad dimension index given: 0. Index must be positive."));
    // Nine hits are already built, so only the view that follows carries the dimension and metric.
    EXPECT_TRUE(tracker->setCustomDimension(2, QStringLiteral("dim")));
    EXPECT_TRUE(tracker->setCustomMetric(3, 42));
    EXPECT_TRUE(tracker->sendView("Main"));

    const QList<GAIParameters> sent = hits();
    ASSERT_EQ(sent.size(), 10);
    EXPECT_EQ(sent[0].value("ev"), "7");
    EXPECT_EQ(sent[1].value("t"), "item");
    EXPECT_EQ(sent[1].value("ip"), "2");
    EXPECT_EQ(sent[1].value("iq"), "3");
    EXPECT_EQ(sent[2].value("ip"), ".000001");
    EXPECT_EQ(sent[3].value("t"), "tran");
    EXPECT_EQ(sent[3].value("tr"), "1.5");
    EXPECT_FALSE(sent[3].contains("ts")); // "0" is the assumed value
    EXPECT_EQ(sent[4].value("utt"), "2500");
    EXPECT_EQ(sent[5].value("utt"), "200");
    EXPECT_EQ(sent[6].value("sn"), "net");
    EXPECT_EQ(sent[7].value("exd"), "50%d %s done");
    EXPECT_EQ(sent[7].value("exf"), "0");
    EXPECT_EQ(sent[8].value("ec"), "raw");
    EXPECT_EQ(sent[8].value("ea"), "a2");
    EXPECT_EQ(sent[9].value("cd2"), "dim"); // custom values go with the next hit only
    EXPECT_EQ(sent[9].value("cm3"), "42");
    EXPECT_FALSE(sent[8].contains("cd2"));
    EXPECT_EQ(tracker->get("&cd2"), std::nullopt);
}

TEST_F(Tracker, HitsFromOtherThreadsAreStoredOnTheMainThread)
{
    // Four threads send five events each, 20 in all, which stays within the burst of 60 so
    // throttling can't hide a lost hit.
    QList<QThread *> threads;
    for (int t = 0; t < 4; ++t)
        threads << QThread::create([this, t] {
            for (int i = 0; i < 5; ++i)
                tracker->sendEvent("thread", QString::number(t), QString::number(i), i);
        });
    for (QThread *thread : threads)
        thread->start();
    for (QThread *thread : threads) {
        // Waiting blocks the main thread, so work queued for it can run only once settle is called
        // below.
        thread->wait();
        delete thread;
    }
    settle(50);
    const QList<GAIParameters> sent = hits();
    EXPECT_EQ(sent.size(), 20);
    QSet<QString> cacheBusters;
    for (const GAIParameters &hit : sent)
        cacheBusters.insert(*hit.value("z"));
    // A set of 20 means that no two hits share a cache buster, even when several threads build
    // them at once.
    EXPECT_EQ(cacheBusters.size(), 20);
}

TEST_F(Tracker, ClosedTrackersRefuseAndNamesAreFixedAfterTheFirstHit)
{
    LogCapture log;
    // The name can still change here because nothing has been sent; the first view fixes it.
    tracker->setAppName("Other");
    EXPECT_EQ(tracker->appName(), "Other");
    tracker->sendView("A");
    tracker->setAppName("Late");
    EXPECT_TRUE(log.contains("ERROR: Cannot set application name after tracking calls."));
    EXPECT_EQ(tracker->appName(), "Other");
    tracker->close();
    EXPECT_FALSE(tracker->sendView("B"));
    EXPECT_TRUE(log.contains("ERROR: tracker is closed."));
    // Closing the tracker leaves the dispatcher's store readable, with the earlier hit in it and
    // the refused one absent.
    EXPECT_EQ(hits().size(), 1);
    EXPECT_EQ(GAITrackerImpl::trackerWithDispatcher(nullptr, "UA-1", "n", "v"), nullptr);
    EXPECT_TRUE(log.contains("ERROR: initialization failed: dispatcher is required."));
}

} // namespace
