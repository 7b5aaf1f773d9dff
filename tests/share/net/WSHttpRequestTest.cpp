/*
 * Sends requests through the shared WebServiceManager queue to a loopback server and checks the
 * final status, the delegate calls and what the server received. The delegate is told on a worker
 * thread while the test thread keeps its event loop turning, so results are recorded under a lock.
 * Reachability comes from a fixed source, which keeps the outcome independent of the machine's own
 * network. That source, the GET timeout and the TLS configuration are static settings, so they are
 * put back when a test ends.
 */
#include "WSHttpRequest.h"
#include "EventWait.h"
#include "WebServiceManager.h"

#include "Reachability.h"

#include "LoopbackHttpServer.h"
#include "TestHome.h"

#include <QMutex>
#include <QSslConfiguration>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct FixedSource : ReachabilityFlagsSource
{
    // Atomic, so a test can switch it while another thread asks for the flags.
    std::atomic<bool> up{true};
    std::optional<ReachabilityFlags> flagsForHost(const QString &) override { return flags(); }
    std::optional<ReachabilityFlags> flagsForAddress(const QHostAddress &) override { return flags(); }
    // No callback is kept, so a change of "up" is seen only when the flags are next asked for.
    bool startWatching(std::function<void()>) override { return false; }
    void stopWatching() override {}
    ReachabilityFlags flags() const { return up ? ReachabilityFlags(ReachabilityFlag::Reachable | ReachabilityFlag::IsDirect) : ReachabilityFlags(0); }
};

// Told on the worker thread; read on the test thread.
struct RecordingDelegate : WSHttpRequestDelegate
{
    // Mutable because count() is const and still has to lock.
    mutable QMutex lock;
    int calls = 0;
    std::optional<ShareError> error;
    bool onMainThread = false;
    void httpRequestDidFinishLoadingWithError(WSHttpRequest *, const std::optional<ShareError> &e) override
    {
        QMutexLocker l(&lock);
        // All three fields change under one lock, so a test that has seen the count rise can then
        // read the error and the thread flag of that call.
        ++calls;
        error = e;
        onMainThread = QThread::currentThread() == qApp->thread();
    }
    int count() const
    {
        QMutexLocker l(&lock);
        return calls;
    }
};

class WSHttpRequestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Reachability::setFlagsSource(source);
        // Short, so that unanswered GETs end quickly. A POST is bounded by the timeout passed to
        // requestWithKey instead, 0.3 seconds in the outcome table.
        WSHttpRequest::setGetTimeout(std::chrono::milliseconds(400));
        ASSERT_TRUE(server.listen());
    }
    void TearDown() override
    {
        Reachability::setFlagsSource(nullptr);
        WSHttpRequest::setGetTimeout(std::chrono::milliseconds(60000));
        WSHttpRequest::setSslConfiguration(std::nullopt);
    }
    // Runs the request on the shared queue and waits (serving the loopback server) for its end.
    int run(WSHttpRequest *request, RecordingDelegate &d)
    {
        WebServiceManager::defaultManager().addNetworkRequest(request);
        // Both conditions are needed: isCompleted() is also true for a request that was never
        // queued, and after the delegate call the worker may still be finishing with a request
        // that the caller is about to delete.
        EXPECT_TRUE(QTest::qWaitFor([&] { return d.count() > 0 && request->isCompleted(); }, kEventWaitMs));
        return request->status();
    }

    // Declared first, so it is set up before the other members and destroyed after them.
    TestHome home;
    std::shared_ptr<FixedSource> source = std::make_shared<FixedSource>();
    LoopbackHttpServer server;
};

TEST_F(WSHttpRequestTest, OutcomeTable)
{
    const struct
    {
        const char *name;
        QString url; // "/path" means on the loopback server
        std::optional<LoopbackHttpServer::Reply> reply;
        // A request with a body goes out as a POST, one without as a GET.
        std::optional<QByteArray> body;
        bool network;
        // 1 is an unusable URL, 2 no network, 3 a POST past its deadline, 5 a failed transfer or a
        // GET past its deadline, and 6 a 2xx reply. Other HTTP codes stand for themselves, such as
        // 404.
        int status;
    } cases[] = {
        {"no scheme", "127.0.0.1/x", {}, {}, true, 1},
        {"nothing after the scheme", "http:", {}, {}, true, 1},
        {"empty", "", {}, {}, true, 1},
        {"no network", "/ok", {}, {}, false, 2},
        {"POST not answered in time", "/stall", LoopbackHttpServer::Reply::stall(), QByteArray("a=1"), true, 3},
        {"GET never answered", "/stall", LoopbackHttpServer::Reply::stall(), {}, true, 5},
        {"closed without answer", "/close", LoopbackHttpServer::Reply::closeConnection(), {}, true, 5},
        {"200", "/ok", LoopbackHttpServer::Reply::withStatus(200, "body"), {}, true, 6},
        {"204", "/ok", LoopbackHttpServer::Reply::withStatus(204), {}, true, 6},
        {"299", "/ok", LoopbackHttpServer::Reply::withStatus(299), QByteArray("a=1"), true, 6},
        {"300", "/ok", LoopbackHttpServer::Reply::withStatus(300), {}, true, 300},
        {"404", "/ok", LoopbackHttpServer::Reply::withStatus(404, "missing"), {}, true, 404},
        {"500 to a POST", "/ok", LoopbackHttpServer::Reply::withStatus(500), QByteArray("a=1"), true, 500},
        // The deadlines count from the start: a status line and a byte a second do not extend them.
        {"POST answered a byte a second", "/ok", LoopbackHttpServer::Reply::trickle(QByteArray(64, 'x')), QByteArray("a=1"), true, 3},
        {"GET answered a byte a second", "/ok", LoopbackHttpServer::Reply::trickle(QByteArray(64, 'x')), {}, true, 5},
        {"GET answered with 100 MB", "/ok", LoopbackHttpServer::Reply::stream(100LL << 20, false), {}, true, 5},
        {"GET announcing 5 MB", "/ok", LoopbackHttpServer::Reply::stream(5000000, true), {}, true, 5},
        {"GET reset after the head", "/ok", LoopbackHttpServer::Reply::resetAfterHead(1000), {}, true, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        source->up = c.network;
        if (c.reply) {
            server.setDefaultReply(*c.reply); // also any retry of a closed connection
        }
        const QString url = c.url.startsWith('/') ? server.url(c.url).toString() : c.url;
        RecordingDelegate d;
        std::unique_ptr<WSHttpRequest> r(WSHttpRequest::requestWithKey("k", url, c.body, 0.3, &d));
        // The server's count runs on across the rows, so each row compares with its own starting
        // value.
        const int before = server.requestCount();
        EXPECT_EQ(run(r.get(), d), c.status);
        EXPECT_EQ(d.count(), 1);
        EXPECT_FALSE(d.onMainThread);
        EXPECT_EQ(d.error.has_value(), c.status != 6);
        // For status 5 just the error code is compared below, not the domain.
        if (d.error && c.status != 5) {
            EXPECT_EQ(d.error->domain, "WSHttpRequestErrorDomain");
        }
        if (d.error) {
            EXPECT_EQ(d.error->code, c.status);
        }
        if (c.status <= 2) {
            EXPECT_EQ(server.requestCount(), before); // nothing was sent
        }
        // Keeps a stalling or streaming reply from carrying over into the next row.
        server.setDefaultReply(LoopbackHttpServer::Reply::withStatus(200));
    }
}

TEST_F(WSHttpRequestTest, PostSendsItsBodyAndHeadersAndKeepsTheReply)
{
    server.enqueue("/form", LoopbackHttpServer::Reply::withStatus(201, "created"));
    RecordingDelegate d;
    std::unique_ptr<WSHttpRequest> r(WSHttpRequest::requestWithKey("k", server.url("/form").toString(), QByteArray("a=1&b=2"), 5, &d));
    // Has to come before run(), which queues the request and so may start it at once.
    r->setAcceptType("application/json");
    EXPECT_EQ(run(r.get(), d), 6);
    // value(0) gives an empty entry if nothing arrived, so the checks below fail instead of
    // reading past the end.
    const auto rq = server.requests().value(0);
    EXPECT_EQ(rq.method, "POST");
    EXPECT_EQ(rq.body, "a=1&b=2");
    EXPECT_EQ(rq.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(rq.header("Accept"), "application/json");
    EXPECT_EQ(r->responseData(), "created");

    // A request that is never queued shows the defaults: 30 seconds, no parameter, status 0, and
    // already completed.
    std::unique_ptr<WSHttpRequest> base(WSHttpRequest::requestWithBaseURL("http://x/", nullptr));
    EXPECT_EQ(base->timeout(), 30.0);
    EXPECT_FALSE(base->parameter().has_value());
    EXPECT_EQ(base->status(), 0);
    EXPECT_TRUE(base->isCompleted());
}

TEST_F(WSHttpRequestTest, CancelledWhileRunningEndsWithFour)
{
    server.setDefaultReply(LoopbackHttpServer::Reply::stall());
    // Far longer than the test needs, so the stalled GET cannot end with 5 before the cancel
    // reaches it.
    WSHttpRequest::setGetTimeout(std::chrono::milliseconds(20000));
    RecordingDelegate d;
    std::unique_ptr<WSHttpRequest> r(WSHttpRequest::requestWithBaseURL(server.url("/stall").toString(), &d));
    WebServiceManager::defaultManager().addNetworkRequest(r.get());
    // Once the server has seen the request it is running, so the cancel below does not merely
    // remove a waiting one.
    ASSERT_TRUE(server.waitForRequests(1));
    r->cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.count() > 0 && r->isCompleted(); }, kEventWaitMs));
    EXPECT_EQ(r->status(), 4);
    EXPECT_EQ(d.count(), 1);
}

TEST_F(WSHttpRequestTest, AtMostFiveRunAtOnce)
{
    server.setDefaultReply(LoopbackHttpServer::Reply::stall());
    WSHttpRequest::setGetTimeout(std::chrono::milliseconds(20000));
    // Declared before the requests, so the delegates are destroyed after the requests that point
    // to them.
    RecordingDelegate delegates[8];
    std::vector<std::unique_ptr<WSHttpRequest>> requests;
    for (auto &d : delegates) {
        requests.emplace_back(WSHttpRequest::requestWithBaseURL(server.url("/stall").toString(), &d));
        WebServiceManager::defaultManager().addNetworkRequest(requests.back().get());
    }
    ASSERT_TRUE(server.waitForRequests(5));
    // The wait above would also pass with more than five, so this pause gives a sixth request time
    // to show itself.
    QTest::qWait(300);
    EXPECT_EQ(server.requestCount(), 5);
    EXPECT_LE(server.maxOpenConnections(), 5);
    EXPECT_TRUE(WebServiceManager::defaultManager().networkActivityIndicatorVisible());
    // Five of these are running and three still waiting; both kinds must end with 4 and one
    // delegate call.
    for (auto &r : requests)
        r->cancel();
    // The requests belong to this test, so the queue has to be idle before they are destroyed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return WebServiceManager::defaultManager().operationQueue()->activeThreadCount() == 0; }, kEventWaitMs));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(delegates[i].count(), 1);
        EXPECT_EQ(requests[i]->status(), 4);
    }
    EXPECT_FALSE(WebServiceManager::defaultManager().networkActivityIndicatorVisible());
}

TEST(WSHttpRequestTlsTest, UntrustedCertificateIsRefusedUntilItsCaIsTrusted)
{
    TestHome home;
    auto source = std::make_shared<FixedSource>();
    Reachability::setFlagsSource(source);
    LoopbackHttpServer server(LoopbackHttpServer::Scheme::Https);
    ASSERT_TRUE(server.listen());
    // Makes a new request each time, so the second attempt picks up the configuration set in
    // between.
    const auto attempt = [&] {
        RecordingDelegate d;
        std::unique_ptr<WSHttpRequest> r(WSHttpRequest::requestWithBaseURL(server.url("/ok").toString(), &d));
        WebServiceManager::defaultManager().addNetworkRequest(r.get());
        EXPECT_TRUE(QTest::qWaitFor([&] { return d.count() > 0 && r->isCompleted(); }, kEventWaitMs));
        return r->status();
    };
    EXPECT_EQ(attempt(), 5);
    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    // The authority is added to a copy, so the process-wide default configuration stays as it was.
    trusting.addCaCertificate(LoopbackHttpServer::testCa());
    WSHttpRequest::setSslConfiguration(trusting);
    EXPECT_EQ(attempt(), 6);
    WSHttpRequest::setSslConfiguration(std::nullopt);
    Reachability::setFlagsSource(nullptr);
}

} // namespace
