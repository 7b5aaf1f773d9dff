// Every network client against the replies that end early: one that announces more than its
// cap (cut in the head, inside the signal the client also handles), one whose chunked body
// runs past it (cut in the body), one the server resets after its head. Each client survives,
// reports once, and hands on nothing of what arrived as an answer.
#include "FBRequest.h"
#include "EventWait.h"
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

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

// A server on a thread of its own that takes one request at a time, body and all, and answers
// with a chunked body of a gigabyte written as fast as the client takes it. Unlike the loopback
// server it never waits for the client's thread, as a server elsewhere would not.
class FlatOutServer
{
public:
    static constexpr qint64 kMost = 1LL << 30;
    static constexpr int kAnswerAfterMs = 200;

    FlatOutServer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && ::listen(m_listen, 8) == 0
            && ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~FlatOutServer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
    }
    qint64 bodyBytesSent() const { return m_sent; }

private:
    // Waits for the descriptor to be ready for `events`; false once the server stops.
    bool wait(int fd, short events) const
    {
        pollfd p{fd, events, 0};
        while (!m_stop) {
            if (::poll(&p, 1, 50) > 0)
                return true;
        }
        return false;
    }
    // False once the server stops.
    bool pause(int ms) const
    {
        for (int waited = 0; waited < ms && !m_stop; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !m_stop;
    }
    bool sendAll(int fd, const QByteArray &bytes) const
    {
        for (qsizetype done = 0; done < bytes.size();) {
            if (!wait(fd, POLLOUT))
                return false;
            const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false; // the client went away
            done += n;
        }
        return true;
    }
    void serve()
    {
        while (wait(m_listen, POLLIN)) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            // A server elsewhere answers a round trip later at the soonest; the client has set
            // up its reply by then, which here on a busy machine may take it a while.
            if (takeRequest(fd) && pause(kAnswerAfterMs)) {
                constexpr qint64 kSlice = 64 * 1024;
                const QByteArray chunk = QByteArray::number(kSlice, 16) + "\r\n" + QByteArray(kSlice, 'x') + "\r\n";
                bool open = sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
                while (open && m_sent < kMost) {
                    open = sendAll(fd, chunk);
                    m_sent += open ? kSlice : 0;
                }
                if (open)
                    sendAll(fd, "0\r\n\r\n");
            }
            ::close(fd);
        }
    }
    // Reads the head and as much body as it announces.
    bool takeRequest(int fd) const
    {
        QByteArray in;
        char buffer[16384];
        while (wait(fd, POLLIN)) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            in.append(buffer, n);
            const qsizetype end = in.indexOf("\r\n\r\n");
            if (end < 0)
                continue;
            qint64 length = 0;
            for (const QByteArray &line : in.left(end).split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            if (in.size() >= end + 4 + length)
                return true;
        }
        return false;
    }

    int m_listen = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_sent{0};
    std::thread m_thread;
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
             [this](const QUrl &url, Told &told, std::shared_ptr<void> &) {
                 TwitterRequest request = TwitterRequest::build(QImage(), QStringLiteral("hi"));
                 request.url = url;
                 twitter.post(request, [&told](int status, const QByteArray &body) { told.tell(status / 100 != 2, body); });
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
            ASSERT_TRUE(QTest::qWaitFor([&] { return told.count() > 0; }, kEventWaitMs));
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
// chunks, also from a server that sends without waiting for the client, and no more than one
// read buffer past it was ever read.
TEST_F(ClientsAtTheBoundTest, EveryClientStopsAtItsCapWhateverTheFraming)
{
    const struct
    {
        const char *name;
        LoopbackHttpServer::Reply reply;
        bool flatOut; // from the server on a thread of its own: a gigabyte, chunked
    } cases[] = {
        {"100 MB announced", LoopbackHttpServer::Reply::stream(100LL << 20, true), false},
        {"100 MB chunked", LoopbackHttpServer::Reply::stream(100LL << 20, false), false},
        {"1 GB chunked, flat out", {}, true},
    };
    const QRegularExpression stopped(QStringLiteral("stopped: the reply is larger than (\\d+) bytes \\((\\d+) body bytes read\\)"));
    for (const Client &client : clients()) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(client.name) + ", " + c.name);
            std::optional<FlatOutServer> flatOut;
            if (c.flatOut)
                flatOut.emplace();
            else
                server.enqueue(client.path, c.reply);
            LogCapture log;
            Told told;
            std::shared_ptr<void> keep;
            client.start(flatOut ? flatOut->url(client.path) : server.url(client.path), told, keep);
            ASSERT_TRUE(QTest::qWaitFor([&] { return told.count() > 0; }, kEventWaitMs));
            EXPECT_TRUE(told.failed);
            EXPECT_TRUE(told.data.isEmpty());
            const QStringList lines = log.lines().filter(stopped);
            ASSERT_EQ(lines.size(), 1) << log.lines().join(QLatin1Char('\n')).toStdString();
            const QRegularExpressionMatch m = stopped.match(lines[0]);
            EXPECT_EQ(m.captured(1).toLongLong(), client.cap);
            EXPECT_LE(m.captured(2).toLongLong(), client.cap + NetworkBound::kReadBufferBytes);
            if (flatOut) {
                keep.reset();
                QTest::qWait(50); // the abort reaches the connection
                EXPECT_LT(flatOut->bodyBytesSent(), 64LL << 20); // stopped, not read through
            }
        }
    }
}

// A picture to a server that reads it slowly: the kernel takes much of it into its buffers at
// once, and the server reads the rest for longer than the head's bound, which counts only once
// the server has it all. A head that then does not come is still late.
TEST_F(ClientsAtTheBoundTest, ATweetWithAPictureReachesAServerReadingItSlowly)
{
    using namespace std::chrono_literals;
    constexpr qint64 picture = 128 * 1024;
    server.setReadRate(128 * 1024); // about a second for the picture, twice the head's bound
    twitter.setHeadDeadline(500ms);
    const QString path = QString::fromLatin1(TwitterRequest::kUploadPath);
    const struct
    {
        const char *name;
        LoopbackHttpServer::Reply reply;
        bool failed;
    } cases[] = {
        {"answered once read", LoopbackHttpServer::Reply::withStatus(200, "{\"id\":1}"), false},
        {"never answered", LoopbackHttpServer::Reply::stall(), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue(path, c.reply);
        const int before = server.requestCount();
        TwitterRequest request = TwitterRequest::build(QImage(), QStringLiteral("hi"));
        request.fields[0].data = QByteArray(picture, 'p');
        LogCapture log;
        Told told;
        twitter.post(request, [&told](int status, const QByteArray &body) { told.tell(status / 100 != 2, body); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return told.count() > 0; }, kEventWaitMs));
        EXPECT_EQ(told.failed, c.failed) << log.lines().join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(server.requestCount(), before + 1); // the server took the whole picture
        EXPECT_GT(server.requests().last().body.size(), picture);
        if (c.failed)
            EXPECT_FALSE(log.lines().filter(QStringLiteral("no reply head within 500 ms")).isEmpty());
        else
            EXPECT_EQ(told.data, QByteArray("{\"id\":1}"));
    }
}

} // namespace
