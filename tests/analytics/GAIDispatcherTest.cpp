// The hit queue against a loopback collector, in virtual time.
#include "AnalyticsFixture.h"
#include "GAIDispatcher.h"
#include "GAIHitUtil.h"
#include "GAILog.h"
#include "GAIURLConnection.h"
#include "LogCapture.h"

#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Reply = LoopbackHttpServer::Reply;

// Exercises the hit queue from queueing to the collector's reply: make() opens a dispatcher on a
// store file, queue() hands it a hit, and the tests compare what the loopback collector received
// with what stored() says is left. The interval picks the mode: -1 keeps hits until dispatch() or
// a new interval, 0 sends at once, and a positive number waits for a timer. Timers, timeouts and
// ages follow the environment's clock, which tests move with env.advance(), while settle() and
// waitUntil() give sockets and events real time. The store file lasts for the whole test, so a
// second make() acts as a restart.
class Dispatcher : public AnalyticsFixture
{
protected:
    void TearDown() override
    {
        // The dispatcher goes first, while the collector and the virtual clock of the base fixture
        // still exist, and settle(0) gives whatever it left pending a turn before they are torn
        // down.
        dispatcher.reset();
        settle(0);
        GAILogDebug = false;
        AnalyticsFixture::TearDown();
    }
    // Can be called again after dispatcher.reset() to reopen the same file with another interval.
    // It returns void because ASSERT_NE needs that.
    void make(double interval)
    {
        GAIError error;
        dispatcher = GAIDispatcher::dispatcherWithDatastorePath(path, interval, &error);
        ASSERT_NE(dispatcher, nullptr) << error.toString().toStdString();
    }
    // An empty url means the collector's address, so a hit without any address has to go to
    // queueDispatch() directly. The closing settle(0) lets the hit reach the store before the
    // caller counts it.
    void queue(const QString &screen, const QString &url = {})
    {
        GAIParameters hit;
        hit.set("v", "1");
        hit.set("cd", screen);
        dispatcher->queueDispatch(hit, url.isEmpty() ? collectUrl() : url);
        settle(0);
    }
    int stored() { return dispatcher->dataStore()->hitCount(nullptr); }

    // Declared before path, whose initializer uses it. Being declared last, dispatcher is
    // destroyed before the directory that holds its file.
    QTemporaryDir dir;
    QString path = dir.filePath("hits.sql");
    std::shared_ptr<GAIDispatcher> dispatcher;
};

// Interval -1 keeps the hit waiting, so the test can choose its queue time: 1.5 virtual seconds
// before dispatch() must show up as qt=1500.
TEST_F(Dispatcher, RequestCarriesExactHeadersAndTheFixedTail)
{
    make(-1);
    // Read before anything is sent, because the number moves on with each request; the first
    // request must carry this value as z.
    const QByteArray z = QByteArray::number(dispatcher->cacheBuster());
    GAIParameters hit;
    hit.set("v", "1");
    hit.set("cd", "My Screen/1+1");
    // An empty value is written as the bare name, without an equals sign, as the expected body
    // shows.
    hit.set("aip", "");
    dispatcher->queueDispatch(hit, collectUrl());
    settle(0);
    // The virtual clock has not moved since the hit was queued, so this is also the hit's own
    // timestamp.
    const double queuedAt = env.now();
    env.advance(1.5);
    dispatcher->dispatch();
    ASSERT_TRUE(collector.waitForRequests(1));
    const auto request = collector.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/collect");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded; charset=UTF-8");
    EXPECT_EQ(request.header("Content-Length").toInt(), request.body.size());
    EXPECT_EQ(request.header("User-Agent"), GAIHitUtil::userAgentString().toUtf8());
    EXPECT_TRUE(request.header("User-Agent").startsWith("GoogleAnalytics/2.0b4 ("));
    const QByteArray ht = QByteArray::number(qint64(queuedAt * 1000));
    // Form encoding turns the space into +, the slash into %2F and the plus into %2B. The hit's
    // own parameters keep the order they were set in, and ht, qt and z follow, with z last.
    EXPECT_EQ(request.body.toStdString(), "v=1&cd=My+Screen%2F1%2B1&aip&ht=" + ht.toStdString() + "&qt=1500&z=" + z.toStdString());
    ASSERT_TRUE(waitUntil([&] { return stored() == 0; }));
}

TEST_F(Dispatcher, IntervalZeroSendsAtOnceAndBackToBack)
{
    make(0);
    queue("first");
    queue("second");
    ASSERT_TRUE(collector.waitForRequests(2));
    EXPECT_EQ(valueOf(bodyPairs(collector.requests()[0].body), "cd"), "first");
    EXPECT_EQ(valueOf(bodyPairs(collector.requests()[1].body), "cd"), "second");
    const qint64 z0 = valueOf(bodyPairs(collector.requests()[0].body), "z").toLongLong();
    const qint64 z1 = valueOf(bodyPairs(collector.requests()[1].body), "z").toLongLong();
    // The counter rises by one per request, so two hits sent back to back differ by exactly 1.
    EXPECT_EQ(z1 - z0, 1);
    // Sent within the millisecond it was made (virtual time stands still): no queue time.
    EXPECT_EQ(valueOf(bodyPairs(collector.requests()[0].body), "qt"), "<absent>");
    EXPECT_TRUE(collector.requests()[0].body.endsWith("&z=" + QByteArray::number(z0)));
    // A request reaching the collector does not mean its reply was handled, so the timer is
    // checked once the store is empty and the sender idle.
    ASSERT_TRUE(waitUntil([&] { return stored() == 0 && !dispatcher->isSending(); }));
    EXPECT_FALSE(dispatcher->hasTimer());
}

// Traces both sides of the interval: at 119 virtual seconds nothing has been sent, and at 120 a
// single timer run sends both hits. The timer then stops because the store is empty.
TEST_F(Dispatcher, PositiveIntervalWaitsForTheTimerThenDrainsAndStopsIt)
{
    // The drained message checked at the end is a debug line, so debug logging has to be on before
    // the dispatcher works.
    GAILogDebug = true;
    LogCapture log;
    make(120);
    queue("a");
    queue("b");
    EXPECT_TRUE(dispatcher->hasTimer());
    settle(100);
    EXPECT_EQ(collector.requestCount(), 0);
    env.advance(119);
    settle(100);
    EXPECT_EQ(collector.requestCount(), 0);
    env.advance(1);
    ASSERT_TRUE(collector.waitForRequests(2));
    ASSERT_TRUE(waitUntil([&] { return stored() == 0 && !dispatcher->hasTimer(); }));
    EXPECT_TRUE(log.contains("DEBUG: Pending hit queue drained."));
}

TEST_F(Dispatcher, ChangingTheIntervalRestartsOrStopsTheTimer)
{
    make(120);
    queue("a");
    EXPECT_TRUE(dispatcher->hasTimer());
    // A negative interval stops the timer but keeps the hit. The 1000 seconds that follow are far
    // beyond the old 120, so a timer left running would show up as a request.
    dispatcher->setDispatchInterval(-1);
    EXPECT_FALSE(dispatcher->hasTimer());
    env.advance(1000);
    settle(50);
    EXPECT_EQ(collector.requestCount(), 0);
    // "a" is still stored, so the new interval starts a timer at once and counts its 30 seconds
    // from here.
    dispatcher->setDispatchInterval(30);
    EXPECT_TRUE(dispatcher->hasTimer());
    env.advance(30);
    ASSERT_TRUE(collector.waitForRequests(1));
    ASSERT_TRUE(waitUntil([&] { return stored() == 0 && !dispatcher->hasTimer(); }));
    // Without this the interval of 30 would still apply and "b" would start a timer of its own.
    dispatcher->setDispatchInterval(-1);
    queue("b");
    dispatcher->setDispatchInterval(0); // sends what is stored at once
    ASSERT_TRUE(collector.waitForRequests(2));
}

// 408, 503, 504 and a lost connection are tried again, up to six requests for one hit; 404 and 500
// drop the hit after the first reply. The retries need no env.advance(), so they do not wait for
// the virtual clock.
TEST_F(Dispatcher, StatusDecidesRetryOrDrop)
{
    const Reply ok = Reply::withStatus(200), unavailable = Reply::withStatus(503), closed = Reply::closeConnection();
    struct Case {
        const char *name;
        QList<Reply> replies;
        // Counts the first try and the retries: 504, 503, 200 makes three.
        int expectedRequests;
        const char *finalLine;
    };
    const Case cases[] = {
        {"200", {ok}, 1, "Successfully dispatched"},
        {"503 six times", {unavailable, unavailable, unavailable, unavailable, unavailable, unavailable}, 6, "Giving up on"},
        {"404", {Reply::withStatus(404)}, 1, "Giving up on"},
        {"500", {Reply::withStatus(500)}, 1, "Giving up on"},
        {"408 then 200", {Reply::withStatus(408), ok}, 2, "Successfully dispatched"},
        {"504, 503, 200", {Reply::withStatus(504), unavailable, ok}, 3, "Successfully dispatched"},
        {"connection lost, then 200", {closed, ok}, 2, "Successfully dispatched"},
    };
    GAILogDebug = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const Reply &reply : c.replies)
            collector.enqueue("/collect", reply);
        // Created anew in each round, so a line logged by an earlier case cannot satisfy this one.
        LogCapture log;
        make(0);
        queue("x");
        // Delivery and giving up both empty the store; the request count and the final log line
        // tell them apart.
        ASSERT_TRUE(waitUntil([&] { return stored() == 0 && !dispatcher->isSending(); }));
        // Leaves time for a surplus request to arrive, which the exact count below would then
        // catch.
        settle(50);
        EXPECT_EQ(collector.requestCount(), c.expectedRequests);
        EXPECT_TRUE(log.contains(c.finalLine));
        // Each case starts over: the dispatcher goes before the collector closes, the request list
        // is cleared because the counts are per case, and the address is published again after
        // listen() in case it changed.
        dispatcher.reset();
        settle(0);
        collector.close();
        collector.clearRequests();
        ASSERT_TRUE(collector.listen());
        qputenv("ZOVA_ANALYTICS_URL", collectUrl().toUtf8());
    }
}

// The first reply is held back for 300 ms, so "second" is queued while a request is still open. It
// must wait its turn, then go out without a timer or a dispatch() call.
TEST_F(Dispatcher, AHitQueuedDuringASendFollowsRightAfterIt)
{
    Reply slow = Reply::withStatus(200);
    slow.delayMs = 300;
    collector.enqueue("/collect", slow);
    make(0);
    queue("first");
    ASSERT_TRUE(collector.waitForRequests(1));
    queue("second");
    EXPECT_TRUE(dispatcher->isSending());
    // Still one: the dispatcher has a single request open at a time.
    EXPECT_EQ(collector.requestCount(), 1);
    ASSERT_TRUE(collector.waitForRequests(2));
    EXPECT_EQ(valueOf(bodyPairs(collector.requests()[1].body), "cd"), "second");
    ASSERT_TRUE(waitUntil([&] { return stored() == 0; }));
}

// The stalled request is ended by the virtual clock, so the test does not sit through the real
// timeout. The second request finds no prepared reply, and the collector's default answer lets the
// hit leave the store.
TEST_F(Dispatcher, AStalledRequestTimesOutAndIsRetried)
{
    collector.enqueue("/collect", Reply::stall());
    make(0);
    queue("slow");
    ASSERT_TRUE(collector.waitForRequests(1));
    settle(100);
    EXPECT_TRUE(dispatcher->isSending());
    // The hit stays stored while its request is open; it is removed once the outcome is known.
    EXPECT_EQ(stored(), 1);
    env.advance(GAIURLConnection::TimeoutSeconds);
    ASSERT_TRUE(collector.waitForRequests(2));
    ASSERT_TRUE(waitUntil([&] { return stored() == 0; }));
}

// The number of "dispatch error" lines counts the attempts: one on queueing, a second when the
// host is reported reachable, a third after 30 seconds of back-off, a fourth after the next outage
// ends. The hit stays stored throughout.
TEST_F(Dispatcher, AClosedPortWaitsForReachabilityThenBacksOffInsteadOfLooping)
{
    // Port 0 lets the system pick a free port; closing the probe leaves an address where nobody
    // listens.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QString closed = QStringLiteral("http://127.0.0.1:%1/collect").arg(probe.serverPort());
    probe.close();
    GAILogDebug = true;
    LogCapture log;
    make(0);
    queue("kept", closed);
    ASSERT_TRUE(waitUntil([&] { return dispatcher->isWaitingForConnectivity(); }));
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(FakeReachability::hosts(), QStringList{"127.0.0.1"});
    EXPECT_EQ(log.count("dispatch error"), 1);

    // The host is "reachable", yet the port stays closed: one more try, then timed retries.
    FakeReachability::report(kGAIReachabilityFlagsReachable);
    ASSERT_TRUE(waitUntil([&] { return dispatcher->backoffSeconds() == 30; }));
    EXPECT_EQ(log.count("dispatch error"), 2);
    // A repeated "reachable" does not cut the back-off short: the count is still 2 after 29
    // seconds, and the third try comes at 30, which doubles the wait to 60.
    FakeReachability::report(kGAIReachabilityFlagsReachable);
    env.advance(29);
    settle(100);
    EXPECT_EQ(log.count("dispatch error"), 2);
    env.advance(1);
    ASSERT_TRUE(waitUntil([&] { return dispatcher->backoffSeconds() == 60; }));
    EXPECT_EQ(log.count("dispatch error"), 3);
    EXPECT_EQ(stored(), 1);

    // "Not reachable" ends the back-off; the next "reachable" sends at once again.
    FakeReachability::report(0);
    EXPECT_EQ(dispatcher->backoffSeconds(), 0);
    EXPECT_TRUE(dispatcher->isWaitingForConnectivity());
    FakeReachability::report(kGAIReachabilityFlagsReachable);
    ASSERT_TRUE(waitUntil([&] { return log.count("dispatch error") == 4; }));
    EXPECT_EQ(stored(), 1);
}

TEST_F(Dispatcher, StoredHitsSurviveARestartAndTheOldestGoesFirst)
{
    make(-1);
    const QString clientId = dispatcher->clientId();
    queue("oldest");
    // Gives the two hits different timestamps, so which one is oldest is not left to chance.
    env.advance(1);
    queue("newer");
    settle(50);
    EXPECT_EQ(collector.requestCount(), 0);
    dispatcher.reset();
    settle(0);

    make(120);
    EXPECT_EQ(dispatcher->clientId(), clientId);
    EXPECT_TRUE(dispatcher->hasTimer());
    // No env.advance() comes before this: hits found in the store at start are sent without
    // waiting for the first 120 seconds.
    ASSERT_TRUE(collector.waitForRequests(2));
    EXPECT_EQ(valueOf(bodyPairs(collector.requests()[0].body), "cd"), "oldest");
    EXPECT_EQ(valueOf(bodyPairs(collector.requests()[1].body), "cd"), "newer");
}

// Tests both sides of the age limit. "fresh" is one second younger than "stale", so after the
// advance it is StaleSeconds - 1 old and still sent, while "stale" has reached the limit itself
// and is dropped.
TEST_F(Dispatcher, HitsThirtyDaysOldAreDroppedUnsent)
{
    make(-1);
    queue("stale");
    env.advance(1);
    queue("fresh");
    dispatcher.reset();
    env.advance(GAIDispatcher::StaleSeconds - 1); // "stale" is now exactly 30 days old
    make(0);
    ASSERT_TRUE(collector.waitForRequests(1));
    ASSERT_TRUE(waitUntil([&] { return stored() == 0 && !dispatcher->isSending(); }));
    settle(50);
    ASSERT_EQ(collector.requestCount(), 1);
    EXPECT_EQ(valueOf(bodyPairs(collector.requests()[0].body), "cd"), "fresh");
}

// Opting out deletes the two stored hits and keeps "c" from being stored. Opting in again brings
// none of them back, so the last dispatch() has nothing to send.
TEST_F(Dispatcher, OptOutEmptiesTheStoreAndSendsNothingAfter)
{
    make(-1);
    queue("a");
    queue("b");
    EXPECT_EQ(stored(), 2);
    dispatcher->setOptOut(true);
    settle(50);
    EXPECT_EQ(stored(), 0);
    queue("c");
    dispatcher->dispatch();
    settle(50);
    EXPECT_EQ(stored(), 0);
    // The next dispatcher reads the same file, which shows that the choice outlives the object.
    dispatcher.reset();
    make(0);
    EXPECT_TRUE(dispatcher->optOut()); // kept in the "OptOut" row
    dispatcher->setOptOut(false);
    settle(50);
    dispatcher->dispatch();
    settle(100);
    EXPECT_EQ(collector.requestCount(), 0);
}

TEST_F(Dispatcher, TheStoreKeepsAtMostTenThousandHits)
{
    make(-1);
    GAIDataStore &store = *dispatcher->dataStore();
    // Fills the store to its limit directly, with one save at the end instead of ten thousand
    // passes through the queue.
    for (int i = 0; i < GAIDispatcher::MaxStoredHits; ++i) {
        auto hit = store.addHit(nullptr);
        // Spaces the hits one millisecond apart, starting 100 seconds ago: hit 0 is the oldest,
        // and the last of ten thousand lies 90.001 seconds back, still older than "newest".
        hit->setTimestamp(env.now() - 100 + i * 0.001);
        GAIParameters p;
        p.set("cd", QString::number(i));
        hit->setParameters(p);
        hit->setDispatchUrl(collectUrl());
    }
    ASSERT_TRUE(store.save(nullptr));
    // This one goes through the dispatcher and would exceed the limit by one, so hit "0" is
    // removed and "1" becomes the oldest.
    queue("newest");
    EXPECT_EQ(stored(), GAIDispatcher::MaxStoredHits);
    const auto oldest = store.fetchHitsWithLimit(1, nullptr);
    ASSERT_TRUE(oldest && oldest->size() == 1);
    EXPECT_EQ(oldest->first()->parameters()->value("cd"), "1");
}

TEST_F(Dispatcher, HitsWithoutAnAddressAreNeitherStoredNorSent)
{
    make(0);
    GAIParameters hit;
    hit.set("v", "1");
    // Called directly because queue() would replace the empty address with the collector's.
    dispatcher->queueDispatch(hit, QString());
    settle(50);
    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(collector.requestCount(), 0);
}

// The redirect must repeat the POST with an unchanged body, and the hit leaves the store on the
// reply of the second address.
TEST_F(Dispatcher, RedirectIsFollowedAndOnlyTheFinalReplyCounts)
{
    collector.enqueue("/collect", Reply::redirectTo("/collect2"));
    collector.enqueue("/collect2", Reply::withStatus(200, "done"));
    make(0);
    queue("moved");
    ASSERT_TRUE(collector.waitForRequests(2));
    ASSERT_TRUE(waitUntil([&] { return stored() == 0; }));
    const auto requests = collector.requests();
    EXPECT_EQ(requests.first().path, "/collect");
    EXPECT_EQ(requests.last().path, "/collect2");
    EXPECT_EQ(requests.last().method, "POST");
    EXPECT_EQ(requests.last().body, requests.first().body);
}

TEST_F(Dispatcher, TlsIsVerifiedAgainstTrustedAuthoritiesOnly)
{
    LoopbackHttpServer::trustTestCa();
    LoopbackHttpServer trusted(LoopbackHttpServer::Scheme::Https);
    LoopbackHttpServer untrusted(LoopbackHttpServer::Scheme::HttpsUntrusted);
    ASSERT_TRUE(trusted.listen());
    ASSERT_TRUE(untrusted.listen());
    make(0);
    queue("secure", trusted.url("/collect").toString());
    ASSERT_TRUE(trusted.waitForRequests(1));
    // Waits for idle so that the same check after "forged" speaks for that hit alone.
    ASSERT_TRUE(waitUntil([&] { return stored() == 0 && !dispatcher->isSending(); }));

    // Unlike a closed port, a certificate that fails verification does not leave the hit waiting
    // for connectivity.
    queue("forged", untrusted.url("/collect").toString());
    ASSERT_TRUE(waitUntil([&] { return stored() == 0 && !dispatcher->isSending(); }));
    EXPECT_EQ(untrusted.requestCount(), 0); // refused in the handshake, then dropped
}

TEST_F(Dispatcher, TheTestGuardRefusesEveryAddressButLoopback)
{
    make(0);
    // An address from a range reserved for documentation. The guard refuses the request, and the
    // hit is dropped rather than kept for a retry.
    queue("elsewhere", "http://192.0.2.1/collect");
    ASSERT_TRUE(waitUntil([&] { return stored() == 0 && !dispatcher->isSending(); }));
    EXPECT_EQ(network.refused(), 1);
    EXPECT_TRUE(LoopbackOnlyNetworkAccessManager::isLoopback(QUrl("http://127.0.0.2:1/")));
    EXPECT_TRUE(LoopbackOnlyNetworkAccessManager::isLoopback(QUrl("http://[::1]:1/")));
    EXPECT_FALSE(LoopbackOnlyNetworkAccessManager::isLoopback(QUrl("http://example.invalid/")));
    // Records the one refusal that this test causes by design.
    refusedOnPurpose = 1;
}

TEST_F(Dispatcher, TrickledAndFloodedRepliesFailAtTheDeadlineAndTheCap)
{
    // The deadline counts from the start (the environment's clock), and the cap holds whatever
    // status came first. That a flood is stopped rather than read through, and what it leaves
    // in memory, NetworkBoundTest checks for the bound every client shares: here, with the
    // server flooding from the test's own thread while it pumps events, Qt's network thread
    // now and then drains a whole 100 MB before the abort reaches it.
    struct Case
    {
        const char *name;
        Reply reply;
        // Virtual seconds to move the clock; 0 means the connection has to end without the
        // deadline's help.
        double advance;
        // Compared only when no status is expected, so the 0 in the reset case is not checked.
        int code;
        int status = -1; // a hit whose status came is judged by it, even when the body broke off
    };
    const Case cases[] = {
        {"a byte a second", Reply::trickle(QByteArray(64, 'g'), 1000), GAIURLConnection::TimeoutSeconds, GAIURLConnection::TimedOut},
        {"100 MB", Reply::stream(100LL << 20, false), 0, GAIURLConnection::Unknown},
        {"5 MB announced", Reply::stream(5000000, true), 0, GAIURLConnection::Unknown},
        {"reset after the head", Reply::resetAfterHead(1000), 0, 0, 200},
    };
    for (const Case &c : cases) {
        collector.enqueue("/collect", c.reply);
        GAIHitRequest request;
        request.request.setUrl(collector.url("/collect"));
        request.body = "v=1";
        request.request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
        // Doubles as the completion flag: the callback stores an empty GAIError when there was no
        // error, so the wait below ends either way.
        std::optional<GAIError> failed;
        int status = 0;
        // A non-empty start value, so finding it empty later proves that the callback replaced it.
        QByteArray data = "unset";
        // Requests add up over the cases, so each round waits for one more than it found.
        const int asked = collector.requestCount();
        // Declared after the locals its callback refers to, so it is destroyed before them.
        auto connection = std::make_unique<GAIURLConnection>(
            request, [&](int s, const QByteArray &d, const std::optional<GAIError> &e) {
                status = s;
                data = d;
                failed = e.value_or(GAIError());
            });
        ASSERT_TRUE(collector.waitForRequests(asked + 1)) << c.name;
        settle(1200); // a byte or more has arrived: progress alone must not end or extend the wait
        if (c.advance > 0)
            env.advance(c.advance);
        ASSERT_TRUE(waitUntil([&] { return failed.has_value(); }, 60000)) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
        if (c.status == -1) {
            EXPECT_TRUE(data.isEmpty()) << c.name;
            EXPECT_EQ(failed->code, c.code) << c.name;
            EXPECT_EQ(failed->domain, GAIURLConnection::ErrorDomain) << c.name;
        }
    }
}

// After cancel() the clock moves past the deadline, so a timeout still armed would call back and
// set the flag. The object stays with its creator, who deletes it.
TEST_F(Dispatcher, CancelSuppressesTheCompletion)
{
    collector.enqueue("/collect", Reply::stall());
    GAIHitRequest request;
    request.request.setUrl(collector.url("/collect"));
    request.body = "v=1";
    request.request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    bool completed = false;
    auto *connection = new GAIURLConnection(request, [&](int, const QByteArray &, const std::optional<GAIError> &) { completed = true; });
    ASSERT_TRUE(collector.waitForRequests(1));
    connection->cancel();
    env.advance(GAIURLConnection::TimeoutSeconds + 1);
    settle(100);
    EXPECT_FALSE(completed);
    delete connection;
}

} // namespace
