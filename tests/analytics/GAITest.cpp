// The root and tracked screens, against a loopback collector.
#include "AnalyticsFixture.h"
#include "FaultyVfs.h"
#include "GAI.h"
#include "GAIDataStore.h"
#include "GAIDispatcher.h"
#include "GAITrackedViewController.h"
#include "GAITrackerImpl.h"
#include "LogCapture.h"
#include "UserDefaults.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool anyJournal()
{
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        if (QFile::exists(GAI::dataStorePath() + QLatin1StringView(suffix)))
            return true;
    return false;
}

// One start of analytics as the app makes it: the root, its tracker, the live screen's view
// and the calls the settings make. Sent at once, or kept (sent after 120 s of virtual time).
void oneStart(bool sendAtOnce)
{
    GAI &gai = GAI::sharedInstance();
    gai.reset();
    gai.setDispatchInterval(sendAtOnce ? 0 : GAI::DefaultDispatchInterval);
    ASSERT_NE(gai.trackerWithTrackingId("UA-73519046-02"), nullptr);
    // The record keeps the last MaxRecordedViews: a process that ran many starts (a repeated
    // run) drops one from its front for each it adds.
    QStringList expected = gai.sentViews() << QStringLiteral("MainController");
    if (expected.size() > GAI::MaxRecordedViews)
        expected.removeFirst();
    GAITrackedViewController screen;
    screen.setTrackedViewName("MainController");
    screen.viewDidAppear(true);
    gai.optOut();
    gai.clientId();
    if (sendAtOnce)
        gai.dispatch();
    EXPECT_EQ(gai.sentViews(), expected);
}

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

// The live screen's view goes out before the window first becomes active, History's after:
// only the first hit of the session is its start; one after 30 s away starts the next.
TEST_F(AnalyticsFixture, OnlyTheFirstHitOfASessionStartsIt)
{
    GAI::sharedInstance().setDispatchInterval(0);
    auto *tracker = dynamic_cast<GAITrackerImpl *>(GAI::sharedInstance().trackerWithTrackingId("UA-73519046-02"));
    ASSERT_NE(tracker, nullptr);
    const auto show = [](const char *name) {
        GAITrackedViewController screen;
        screen.setTrackedViewName(name);
        screen.viewDidAppear(true);
    };
    show("MainController");
    env.advance(2);
    tracker->appDidBecomeActive(); // the window, shown, becomes active
    show("ZOVAHistoryController");
    tracker->appWillResignActive();
    env.advance(30);
    tracker->appDidBecomeActive();
    show("MainController");
    ASSERT_TRUE(collector.waitForRequests(3));
    settle();
    ASSERT_EQ(collector.requestCount(), 3);
    QStringList starts;
    for (const auto &request : collector.requests()) {
        const auto pairs = bodyPairs(request.body);
        starts << valueOf(pairs, "cd") + QLatin1Char(':') + valueOf(pairs, "sc");
    }
    EXPECT_EQ(starts, (QStringList{"MainController:start", "ZOVAHistoryController:<absent>", "MainController:start"}));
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

// Off means off: with no collect address or opted out, no file is made or opened, nothing is
// sent and nothing is logged, and the screens are tracked all the same.
TEST_F(AnalyticsFixture, AnalyticsThatIsOffOpensNothing)
{
    struct Case
    {
        const char *name;
        bool address;
        bool optedOut;
        bool earlierQueue; // kept by an earlier run with analytics on
    };
    const Case cases[] = {
        {"no collect address", false, false, false},
        {"no collect address, a queue kept earlier (left as it is)", false, false, true},
        {"opted out", true, true, false},
        {"opted out, a queue kept earlier (deleted)", true, true, true},
    };
    const QString path = GAI::dataStorePath();
    UserDefaults &settings = UserDefaults::standardUserDefaults();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GAI::sharedInstance().reset();
        GAIDataStore::removeStoreFiles(path);
        qputenv("ZOVA_ANALYTICS_URL", collectUrl().toUtf8());
        settings.remove("analytics_opt_out");
        if (c.earlierQueue) {
            oneStart(false);
            settle();
            GAI::sharedInstance().reset();
        }
        const QByteArray earlier = fileBytes(path);
        ASSERT_EQ(earlier.isEmpty(), !c.earlierQueue);
        collector.clearRequests();
        if (!c.address)
            qunsetenv("ZOVA_ANALYTICS_URL");
        if (c.optedOut) {
            ASSERT_TRUE(settings.setBool("analytics_opt_out", true));
        }

        LogCapture log;
        oneStart(true);
        settle();
        EXPECT_EQ(GAI::sharedInstance().optOut(), c.optedOut);
        GAI::sharedInstance().reset();
        EXPECT_EQ(collector.requestCount(), 0);
        EXPECT_EQ(QFile::exists(path), c.earlierQueue && !c.optedOut);
        EXPECT_EQ(fileBytes(path), c.optedOut ? QByteArray() : earlier);
        EXPECT_FALSE(anyJournal());
        QStringList told;
        for (QtMsgType type : {QtInfoMsg, QtWarningMsg, QtCriticalMsg})
            told << log.linesOfType(type);
        EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
        settings.remove("analytics_opt_out");
    }
}

// Homes where the queue's file system falls short. Without shared memory maps the queue
// keeps working in the rollback journal, quietly; in a read-only Library it cannot be kept,
// which is said once per start, and the screens are tracked all the same.
TEST_F(AnalyticsFixture, AQueueOnAFileSystemThatFallsShortIsToldAtMostOnce)
{
    using Fault = FaultyVfs::Fault;
    struct Case
    {
        const char *name;
        Fault fault;
        bool earlierQueue; // one view kept by an earlier run on a sound file system
        int toldLines;
        int sent; // hits the collector gets
    };
    const Case cases[] = {
        {"no shared memory maps, fresh home", Fault::NoSharedMemory, false, 0, 1},
        {"no shared memory maps, a queue kept earlier", Fault::NoSharedMemory, true, 0, 2},
        {"read-only Library, fresh home", Fault::ReadOnlyFolder, false, 1, 0},
        {"read-only Library, a queue kept earlier", Fault::ReadOnlyFolder, true, 1, 0},
    };
    const QString path = GAI::dataStorePath();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GAI::sharedInstance().reset();
        GAIDataStore::removeStoreFiles(path);
        if (c.earlierQueue) {
            oneStart(false);
            settle();
            GAI::sharedInstance().reset();
        }
        const QByteArray earlier = fileBytes(path);
        collector.clearRequests();
        {
            FaultyVfs vfs("googleanalytics");
            vfs.set(c.fault);
            LogCapture log;
            oneStart(true);
            if (c.sent > 0) {
                EXPECT_TRUE(collector.waitForRequests(c.sent));
            }
            settle();
            EXPECT_EQ(collector.requestCount(), c.sent);
            GAI::sharedInstance().reset(); // every connection closed before the file system goes
            settle(0);
            QStringList told = log.linesOfType(QtWarningMsg) + log.linesOfType(QtCriticalMsg);
            EXPECT_EQ(told.size(), c.toldLines) << log.lines().join('\n').toStdString();
            if (c.toldLines > 0 && !told.isEmpty()) {
                EXPECT_TRUE(told.first().contains("usage analytics are off for this run")) << told.first().toStdString();
                EXPECT_TRUE(told.first().contains(path)) << told.first().toStdString();
            }
        }
        if (c.fault == Fault::ReadOnlyFolder) {
            EXPECT_EQ(fileBytes(path), earlier); // nothing made, nothing changed
        }
    }
}

} // namespace
