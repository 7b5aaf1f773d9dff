// Every network client against the replies that end early: one that announces more than its
// cap (cut in the head, inside the signal the client also handles), one whose chunked body
// runs past it (cut in the body), one the server resets after its head. Each client survives,
// reports once, and hands on nothing of what arrived as an answer.
#include "FBRequest.h"
#include "GAIURLConnection.h"
#include "KeychainTwitterService.h"
#include "LogCapture.h"
#include "NetworkBound.h"
#include "Reachability.h"
#include "ReverseGeocoder.h"
#include "TestHome.h"
#include "TwitterRequest.h"
#include "WSHttpRequest.h"
#include "WebServiceManager.h"
#include "WeiboTestSupport.h"

#include <QGeoCoordinate>
#include <QMutex>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// What a client told, whichever way it tells.
struct Told
{
    QMutex lock; // the HTTP helper tells on its worker thread
    int reports = 0;
    bool failed = false;
    QByteArray data; // handed on as an answer
    void tell(bool failure, const QByteArray &answer = {})
    {
        QMutexLocker l(&lock);
        ++reports;
        failed = failure;
        data = answer;
    }
    int count()
    {
        QMutexLocker l(&lock);
        return reports;
    }
};

struct WeiboDelegate : WBRequestDelegate
{
    Told *told = nullptr;
    void requestDidFailWithError(WBRequest *, const ShareError &) override { told->tell(true); }
    void requestDidFinishLoadingWithResult(WBRequest *, const JsonValue &) override { told->tell(false, "json"); }
};

struct FacebookDelegate : FBRequestDelegate
{
    Told *told = nullptr;
    QByteArray raw;
    void requestDidLoadRawResponse(FBRequest *, const QByteArray &data) override { raw = data; }
    void requestDidFailWithError(FBRequest *, const ShareError &) override { told->tell(true); }
    void requestDidLoad(FBRequest *, const FBResult &) override { told->tell(false, raw); }
};

struct HelperDelegate : WSHttpRequestDelegate
{
    Told *told = nullptr;
    WSHttpRequest *request = nullptr;
    void httpRequestDidFinishLoadingWithError(WSHttpRequest *, const std::optional<ShareError> &error) override
    {
        told->tell(error.has_value(), request->responseData());
    }
};

struct AlwaysUp : ReachabilityFlagsSource
{
    std::optional<ReachabilityFlags> flagsForHost(const QString &) override { return up(); }
    std::optional<ReachabilityFlags> flagsForAddress(const QHostAddress &) override { return up(); }
    bool startWatching(std::function<void()>) override { return false; }
    void stopWatching() override {}
    static ReachabilityFlags up() { return ReachabilityFlags(ReachabilityFlag::Reachable | ReachabilityFlag::IsDirect); }
};

// The Weibo fixture's loopback service: every service address on the server, requests through
// a loopback-only manager, the keychain in memory.
class ClientsAtTheBoundTest : public WeiboServiceFixture
{
protected:
    void SetUp() override
    {
        WeiboServiceFixture::SetUp();
        const QString s = QString::fromLatin1(KeychainTwitterService::kServiceName);
        for (const char *item : {"consumer_key", "consumer_secret", "token", "token_secret"})
            keychain->add(s, QString::fromLatin1(item), s, "x");
        twitter.setNetworkAccessManager(&manager);
        FBRequest::setNetworkAccessManager(&manager);
        GAIURLConnection::setNetworkAccessManager(&manager);
        Reachability::setFlagsSource(std::make_shared<AlwaysUp>());
    }
    void TearDown() override
    {
        FBRequest::setNetworkAccessManager(nullptr);
        GAIURLConnection::setNetworkAccessManager(nullptr);
        Reachability::setFlagsSource(nullptr);
        WeiboServiceFixture::TearDown();
    }

    // Starts one request of the client to `url`; what it needs stays alive in `keep`.
    using Start = std::function<void(const QUrl &url, Told &told, std::shared_ptr<void> &keep)>;
    struct Client
    {
        const char *name;
        QString path;
        Start start;
        qint64 cap;
        bool judgedByStatus = false; // a status that came is the answer, whatever followed
    };
    QList<Client> clients()
    {
        return {
            {"Weibo", QStringLiteral("/2/x.json"),
             [](const QUrl &url, Told &told, std::shared_ptr<void> &keep) {
                 auto d = std::make_shared<WeiboDelegate>();
                 d->told = &told;
                 std::shared_ptr<WBRequest> r(WBRequest::requestWithURL(url.toString(), QStringLiteral("GET"), {},
                                                                       WBRequest::WBPostDataForm, {}, d.get()));
                 r->connect();
                 keep = std::make_shared<std::pair<decltype(d), decltype(r)>>(d, r);
             },
             NetworkBound::kApiReplyBytes},
            {"Facebook", QStringLiteral("/me"),
             [](const QUrl &url, Told &told, std::shared_ptr<void> &keep) {
                 auto d = std::make_shared<FacebookDelegate>();
                 d->told = &told;
                 auto r = FBRequest::getRequestWithParams({}, QStringLiteral("GET"), d.get(), url.toString());
                 r->connect();
                 keep = std::make_shared<std::pair<decltype(d), decltype(r)>>(d, r);
             },
             NetworkBound::kApiReplyBytes},
            {"Twitter", QString::fromLatin1(TwitterRequest::kUploadPath),
             [this](const QUrl &, Told &told, std::shared_ptr<void> &) {
                 twitter.post(TwitterRequest::build(QImage(), QStringLiteral("hi")), [&told](int status, const QByteArray &body) {
                     told.tell(status / 100 != 2, body);
                 });
             },
             NetworkBound::kApiReplyBytes},
            {"analytics", QStringLiteral("/collect"),
             [](const QUrl &url, Told &told, std::shared_ptr<void> &keep) {
                 GAIHitRequest hit;
                 hit.request.setUrl(url);
                 hit.request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
                 hit.body = "v=1";
                 keep = std::make_shared<GAIURLConnection>(
                     hit, [&told](int status, const QByteArray &data, const std::optional<GAIError> &error) {
                         told.tell(error.has_value() || status / 100 != 2, data);
                     });
             },
             GAIURLConnection::MaxReplyBytes, true},
            {"geocoder", QStringLiteral("/geo"),
             [](const QUrl &url, Told &told, std::shared_ptr<void> &keep) {
                 auto geocoder = std::make_shared<ReverseGeocoder>();
                 geocoder->setServiceUrl(url);
                 geocoder->reverseGeocodeLocation(QGeoCoordinate(48.1, 11.5),
                                                  [&told](const QList<Placemark> &places, const QString &error) {
                                                      told.tell(!error.isEmpty(), places.isEmpty() ? QByteArray() : "places");
                                                  });
                 keep = geocoder;
             },
             1 << 20},
            {"HTTP helper", QStringLiteral("/ok"),
             [](const QUrl &url, Told &told, std::shared_ptr<void> &keep) {
                 auto d = std::make_shared<HelperDelegate>();
                 d->told = &told;
                 std::shared_ptr<WSHttpRequest> r(WSHttpRequest::requestWithBaseURL(url.toString(), d.get()));
                 d->request = r.get();
                 WebServiceManager::defaultManager().addNetworkRequest(r.get());
                 keep = std::make_shared<std::pair<decltype(d), decltype(r)>>(d, r);
             },
             NetworkBound::kApiReplyBytes},
        };
    }

    TestHome home;
    KeychainTwitterService twitter;
};

TEST_F(ClientsAtTheBoundTest, EveryClientSurvivesAReplyEndingInItsHeadInItsBodyOrAfterAReset)
{
    const struct
    {
        const char *name;
        LoopbackHttpServer::Reply reply;
        bool reset;
    } cases[] = {
        {"5 MB announced", LoopbackHttpServer::Reply::stream(5000000, true), false},
        {"100 MB chunked", LoopbackHttpServer::Reply::stream(100LL << 20, false), false},
        {"reset after the head", LoopbackHttpServer::Reply::resetAfterHead(1000), true},
    };
    for (const Client &client : clients()) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(client.name) + ", " + c.name);
            server.enqueue(client.path, c.reply);
            const qint64 sentBefore = server.bodyBytesSent();
            Told told;
            std::shared_ptr<void> keep;
            client.start(server.url(client.path), told, keep);
            ASSERT_TRUE(QTest::qWaitFor([&] { return told.count() > 0; }, 20000));
            QTest::qWait(50); // anything more it would tell
            EXPECT_EQ(told.count(), 1);
            if (c.reset && client.judgedByStatus) {
                EXPECT_FALSE(told.failed); // the hit was taken: its status said so
            } else {
                EXPECT_TRUE(told.failed);
                EXPECT_TRUE(told.data.isEmpty()) << told.data.left(40).toStdString();
            }
            EXPECT_LT(server.bodyBytesSent() - sentBefore, 32LL << 20); // stopped, not read through
        }
    }
}

// A body far past the cap stops at the cap whether its length was announced or it comes in
// chunks, and no more than one read buffer past it was ever read.
TEST_F(ClientsAtTheBoundTest, EveryClientStopsAtItsCapWhateverTheFraming)
{
    const struct
    {
        const char *name;
        LoopbackHttpServer::Reply reply;
    } cases[] = {
        {"100 MB announced", LoopbackHttpServer::Reply::stream(100LL << 20, true)},
        {"100 MB chunked", LoopbackHttpServer::Reply::stream(100LL << 20, false)},
    };
    const QRegularExpression stopped(QStringLiteral("stopped: the reply is larger than (\\d+) bytes \\((\\d+) body bytes read\\)"));
    for (const Client &client : clients()) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(client.name) + ", " + c.name);
            server.enqueue(client.path, c.reply);
            LogCapture log;
            Told told;
            std::shared_ptr<void> keep;
            client.start(server.url(client.path), told, keep);
            ASSERT_TRUE(QTest::qWaitFor([&] { return told.count() > 0; }, 60000));
            EXPECT_TRUE(told.failed);
            EXPECT_TRUE(told.data.isEmpty());
            const QStringList lines = log.lines().filter(stopped);
            ASSERT_EQ(lines.size(), 1) << log.lines().join(QLatin1Char('\n')).toStdString();
            const QRegularExpressionMatch m = stopped.match(lines[0]);
            EXPECT_EQ(m.captured(1).toLongLong(), client.cap);
            EXPECT_LE(m.captured(2).toLongLong(), client.cap + NetworkBound::kReadBufferBytes);
        }
    }
}

} // namespace
