// The shared bound on replies against a loopback server that trickles or floods.
#include "NetworkBound.h"

#include "EventWait.h"
#include "LoopbackHttpServer.h"
#include "LoopbackOnlyNetworkAccessManager.h"
#include "ResidentMemory.h"

#include <QDeadlineTimer>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct Outcome
{
    bool finished = false;
    NetworkBound::Breach breach = NetworkBound::Breach::None;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    qint64 bodyBytes = -1;
    QString text;
};

// Like the clients that read the body only once it is complete. A request with a body is a POST.
Outcome fetch(QNetworkAccessManager &network, const QUrl &url, const NetworkBound::Limits &limits,
              const QByteArray &body = {})
{
    Outcome out;

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
    request = NetworkBound::prepare(request);
    QNetworkReply *reply = body.isEmpty() ? network.get(request) : network.post(request, body);
    NetworkBound::watch(reply, limits);
    QObject::connect(reply, &QNetworkReply::finished, reply, [&out, reply] {
        out.finished = true;
        out.breach = NetworkBound::breachOf(reply);
        out.error = reply->error();
        out.bodyBytes = reply->error() == QNetworkReply::NoError ? NetworkBound::takeBody(reply).size() : 0;
        out.text = NetworkBound::describe(reply);
        reply->deleteLater();
    });
    // A bound that fails shows up as a wait far past the deadline, not a flaky fail.
    (void)QTest::qWaitFor([&] { return out.finished; }, kEventWaitMs);
    QTest::qWait(20); // the deleteLater
    return out;
}

// nghttpx in front of a loopback server: TLS with the test CA's server certificate, HTTP/2 or
// HTTP/1.1 as the client asks, each request passed on to the server behind it.
class Http2Front
{
public:
    ~Http2Front() { stop(); }
    bool start(const QString &program, quint16 backendPort)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            {
                QTcpServer free; // a port nobody holds, handed on
                if (!free.listen(QHostAddress::LocalHost, 0))
                    return false;
                m_port = free.serverPort();
            }
            m_process.setProgram(program);
            m_process.setArguments({QStringLiteral("--conf=/dev/null"), QStringLiteral("--single-process"),
                                    QStringLiteral("--workers=1"), QStringLiteral("--no-ocsp"),
                                    QStringLiteral("--frontend=127.0.0.1,%1").arg(m_port),
                                    QStringLiteral("--backend=127.0.0.1,%1").arg(backendPort),
                                    LoopbackHttpServer::testDataFile(QStringLiteral("server.key")),
                                    LoopbackHttpServer::testDataFile(QStringLiteral("server.pem"))});
            m_process.setProcessChannelMode(QProcess::MergedChannels);
            m_process.start();
            if (!m_process.waitForStarted(kEventWaitMs))
                return false;
            const QDeadlineTimer deadline(kEventWaitMs);
            while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, m_port);
                if (probe.waitForConnected(200))
                    return true; // it takes connections
                QTest::qWait(50);
            }
            stop();
        }
        return false;
    }
    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
        m_log += QString::fromLocal8Bit(m_process.readAll());
    }
    QUrl url(const QString &path) const
    {
        QUrl url;
        url.setScheme(QStringLiteral("https"));
        url.setHost(QStringLiteral("127.0.0.1"));
        url.setPort(m_port);
        url.setPath(path);
        return url;
    }
    QString log() { return m_log + QString::fromLocal8Bit(m_process.readAll()); }

private:
    QProcess m_process;
    quint16 m_port = 0;
    QString m_log;
};

LoopbackHttpServer::Reply paused(LoopbackHttpServer::Reply reply, int ms)
{
    reply.delayMs = ms;
    return reply;
}

TEST(NetworkBoundTest, TrickleAndFloodEndAtTheirBoundAndWholeRepliesPass)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    LoopbackOnlyNetworkAccessManager network;
    constexpr qint64 cap = 1 << 20;
    constexpr qint64 hundredMB = 100LL << 20;
    struct Case
    {
        const char *name;
        LoopbackHttpServer::Reply reply;
        NetworkBound::Limits limits;
        NetworkBound::Breach breach;
        qint64 bodyBytes; // of a reply that passed
    };
    const Case cases[] = {
        {"a byte a second", LoopbackHttpServer::Reply::trickle(QByteArray(64, 'j'), 1000), {1500ms, cap},
         NetworkBound::Breach::Deadline, 0},
        {"100 MB, chunked", LoopbackHttpServer::Reply::stream(hundredMB, false), {60s, cap}, NetworkBound::Breach::TooLarge, 0},
        {"100 MB, chunked, small cap", LoopbackHttpServer::Reply::stream(hundredMB, false), {60s, 256 * 1024},
         NetworkBound::Breach::TooLarge, 0},
        {"100 MB, announced", LoopbackHttpServer::Reply::stream(hundredMB, true), {60s, cap}, NetworkBound::Breach::TooLarge, 0},
        {"one byte past the cap, chunked", LoopbackHttpServer::Reply::stream(cap + 1, false), {60s, cap},
         NetworkBound::Breach::TooLarge, 0},
        {"exactly the cap", LoopbackHttpServer::Reply::stream(cap, false), {300s, cap}, NetworkBound::Breach::None, cap},
        {"no cap and no deadline", LoopbackHttpServer::Reply::stream(3 * cap, true), {}, NetworkBound::Breach::None, 3 * cap},
        // Qt holds header lines without a limit until the head ends: the head has a time, and
        // the same network thread then serves the next request.
        {"400 MB of header lines", LoopbackHttpServer::Reply::headerFlood(400LL << 20), {60s, cap, 1s},
         NetworkBound::Breach::Deadline, 0},
        {"no head at all", LoopbackHttpServer::Reply::stall(), {60s, cap, 1s}, NetworkBound::Breach::Deadline, 0},
        {"a head after a pause", paused(LoopbackHttpServer::Reply::withStatus(200, "ok"), 300), {300s, cap, 300s},
         NetworkBound::Breach::None, 2},
    };
    // Warmed up first, so that the comparison sees the floods and not the first request's setup.
    server.enqueue(QStringLiteral("/warm"), LoopbackHttpServer::Reply::stream(3 * cap, false));
    ASSERT_EQ(fetch(network, server.url(QStringLiteral("/warm")), {300s, 4 * cap}).bodyBytes, 3 * cap);
    const qint64 before = residentBytes();

    for (const Case &c : cases) {
        const QString path = QStringLiteral("/") + QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-'));
        server.enqueue(path, c.reply);
        const qint64 sentBefore = server.bodyBytesSent();
        const Outcome out = fetch(network, server.url(path), c.limits);
        ASSERT_TRUE(out.finished) << c.name;
        EXPECT_EQ(out.breach, c.breach) << c.name;
        if (c.breach == NetworkBound::Breach::None) {
            EXPECT_EQ(out.error, QNetworkReply::NoError) << c.name;
            EXPECT_EQ(out.bodyBytes, c.bodyBytes) << c.name;
        } else {
            EXPECT_LE(out.bodyBytes, c.limits.maxBodyBytes + 1) << c.name;
            EXPECT_FALSE(out.text.isEmpty()) << c.name;
            // A head that never came is late, whatever its size.
            EXPECT_EQ(out.text.startsWith(QStringLiteral("no reply head within 1 s")), c.limits.headDeadline == 1s)
                << c.name << ": " << out.text.toStdString();
            // The flood was stopped long before its end, not read through.
            EXPECT_LT(server.bodyBytesSent() - sentBefore, 32LL << 20) << c.name;
        }
    }
    const qint64 after = residentBytes();
    if (before > 0 && after > 0) {
        EXPECT_LT(after - before, 48LL << 20) << "resident set grew from " << before << " to " << after;
    }
}

// A picture on a slow line: the server reads the body for longer than the head's bound,
// which counts only once the body has gone out; a head that then does not come is late.
TEST(NetworkBoundTest, TheHeadsBoundCountsFromTheEndOfTheBody)
{
    constexpr qint64 body = 8 << 20;
    constexpr qint64 rate = 4 << 20; // about 2 s for the body, twice the head's bound
    const struct
    {
        const char *name;
        LoopbackHttpServer::Reply reply;
        NetworkBound::Breach breach;
    } cases[] = {
        {"answered once read", LoopbackHttpServer::Reply::withStatus(200, "stored"), NetworkBound::Breach::None},
        {"never answered", LoopbackHttpServer::Reply::stall(), NetworkBound::Breach::Deadline},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server;
        ASSERT_TRUE(server.listen());
        server.setReadRate(rate);
        server.enqueue(QStringLiteral("/upload"), c.reply);
        LoopbackOnlyNetworkAccessManager network;
        const Outcome out = fetch(network, server.url(QStringLiteral("/upload")), {120s, 1 << 20, 1s}, QByteArray(body, 'p'));
        ASSERT_TRUE(out.finished);
        EXPECT_EQ(out.breach, c.breach) << out.text.toStdString();
        EXPECT_EQ(server.requestBytesRead() > body, true); // the whole body was taken in
        if (c.breach == NetworkBound::Breach::None) {
            EXPECT_EQ(out.error, QNetworkReply::NoError);
            EXPECT_EQ(out.bodyBytes, 6);
        } else {
            EXPECT_EQ(out.text, QStringLiteral("no reply head within 1 s"));
        }
    }
}

// Letting go of a request before its head came closes its own connection (at once, or at
// the head's bound when a flood of header lines keeps Qt from taking the abort), never the
// connection of another request to the same server, also when both left at the same moment.
TEST(NetworkBoundTest, LettingGoOfOneRequestLeavesTheOthersToItsServerWhole)
{
    const struct
    {
        const char *name;
        LoopbackHttpServer::Reply reply;
        bool together; // sent in the same turn as the kept request, before either has its head
    } cases[] = {
        {"stalled", LoopbackHttpServer::Reply::stall(), false},
        {"flooded with header lines", LoopbackHttpServer::Reply::headerFlood(400LL << 20), false},
        {"stalled, sent together", LoopbackHttpServer::Reply::stall(), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server;
        ASSERT_TRUE(server.listen());
        LoopbackOnlyNetworkAccessManager network;
        // The dropped request's head bound passes while the kept body still comes (over about
        // 4.5 s): only a bound cut by the other request would end it. The kept request's own
        // bounds are out of any busy machine's reach.
        const NetworkBound::Limits keptLimits{300s, 1 << 20, 300s};
        const NetworkBound::Limits limits{300s, 1 << 20, 2s};
        const QByteArray slowBody(30, 's');
        server.enqueue(QStringLiteral("/slow"), LoopbackHttpServer::Reply::trickle(slowBody, 150));
        server.enqueue(QStringLiteral("/dropped"), c.reply);
        Outcome slow;
        bool slowHead = false;
        QNetworkReply *kept = network.get(NetworkBound::prepare(QNetworkRequest(server.url(QStringLiteral("/slow")))));
        NetworkBound::watch(kept, keptLimits);
        QObject::connect(kept, &QNetworkReply::metaDataChanged, kept, [&] { slowHead = true; });
        QObject::connect(kept, &QNetworkReply::finished, kept, [&slow, kept] {
            slow.finished = true;
            slow.breach = NetworkBound::breachOf(kept);
            slow.error = kept->error();
            slow.text = NetworkBound::describe(kept);
            slow.bodyBytes = NetworkBound::takeBody(kept).size();
            kept->deleteLater();
        });
        if (!c.together) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return slowHead; }, kEventWaitMs));
        }

        bool sent = false;
        QNetworkReply *dropped = network.get(NetworkBound::prepare(QNetworkRequest(server.url(QStringLiteral("/dropped")))));
        NetworkBound::watch(dropped, limits);
        QObject::connect(dropped, &QNetworkReply::requestSent, dropped, [&] { sent = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return sent && server.requestCount() == 2; }, kEventWaitMs));
        // As a client lets go of a request: no one hears of it again.
        dropped->disconnect();
        dropped->abort();
        dropped->deleteLater();

        ASSERT_TRUE(QTest::qWaitFor([&] { return slow.finished; }, kEventWaitMs));
        EXPECT_EQ(slow.breach, NetworkBound::Breach::None) << slow.text.toStdString();
        EXPECT_EQ(slow.error, QNetworkReply::NoError) << slow.text.toStdString();
        EXPECT_EQ(slow.bodyBytes, slowBody.size());
        // The dropped request's connection is gone.
        const auto on = [&](const QString &path) {
            for (const LoopbackHttpServer::Request &r : server.requests())
                if (r.path == path)
                    return r.connection;
            return 0;
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return !server.isOpen(on(QStringLiteral("/dropped"))); }, kEventWaitMs));
        EXPECT_LT(server.bodyBytesSent(), 200LL << 20);

        // The next request to the server goes out whole; when the kept request had left on its
        // own, on its connection, which stayed open. (Sent together, the one let go of may have
        // been on either connection, so both are shut down once no live request uses them.)
        server.enqueue(QStringLiteral("/next"), LoopbackHttpServer::Reply::withStatus(200, "next"));
        Outcome next = fetch(network, server.url(QStringLiteral("/next")), keptLimits);
        ASSERT_TRUE(next.finished);
        EXPECT_EQ(next.error, QNetworkReply::NoError) << next.text.toStdString();
        EXPECT_EQ(next.bodyBytes, 4);
        if (!c.together) {
            EXPECT_EQ(on(QStringLiteral("/next")), on(QStringLiteral("/slow")));
            EXPECT_TRUE(server.isOpen(on(QStringLiteral("/slow"))));
        }
    }
}

// A server that speaks HTTP/2 over TLS (and HTTP/1.1 to those who ask for it): the request let
// go of before its head may share its connection with others, which go on whole. The bound's
// own requests ask for HTTP/1.1; the others show that the bound cuts no shared connection.
TEST(NetworkBoundTest, LettingGoOfOneRequestLeavesTheOthersOnAnHttp2ServerWhole)
{
    const QString front = QStandardPaths::findExecutable(QStringLiteral("nghttpx"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    if (front.isEmpty())
        GTEST_SKIP() << "nghttpx (Debian package nghttp2-proxy, installed by scripts/setup) is missing";
    LoopbackHttpServer::trustTestCa();
    const struct
    {
        const char *name;
        bool prepared;
        bool http2Allowed;
    } cases[] = {
        {"prepared: HTTP/1.1", true, false},
        {"prepared, then HTTP/2 allowed again", true, true},
        {"not prepared: HTTP/2", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer backend;
        ASSERT_TRUE(backend.listen());
        Http2Front server;
        ASSERT_TRUE(server.start(front, backend.port())) << server.log().toStdString();
        LoopbackOnlyNetworkAccessManager network;
        // As above: the dropped request's head bound passes while the kept bodies come, and the
        // kept requests' own bounds are out of a busy machine's reach.
        const NetworkBound::Limits keptLimits{300s, 1 << 20, 300s};
        const NetworkBound::Limits droppedLimits{300s, 1 << 20, 2s};
        const auto send = [&](const QString &path, const NetworkBound::Limits &limits) {
            QNetworkRequest request(server.url(path));
            if (c.prepared)
                request = NetworkBound::prepare(request);
            if (c.http2Allowed)
                request.setAttribute(QNetworkRequest::Http2AllowedAttribute, true);
            QNetworkReply *reply = network.get(request);
            NetworkBound::watch(reply, limits);
            return reply;
        };

        // The one let go of leaves first: had it taken the shared connection as its own, the
        // others would be cut with it.
        backend.enqueue(QStringLiteral("/dropped"), LoopbackHttpServer::Reply::stall());
        QNetworkReply *dropped = send(QStringLiteral("/dropped"), droppedLimits);
        ASSERT_TRUE(backend.waitForRequests(1));

        // Their bodies come over about 4.5 s, more than twice the head's bound.
        const QByteArray body(30, 'k');
        struct Kept
        {
            QNetworkReply *reply = nullptr;
            bool head = false;
            Outcome out;
            bool http2 = false;
        };
        Kept kept[2];
        for (int i = 0; i < 2; ++i) {
            const QString path = QStringLiteral("/kept-%1").arg(i);
            backend.enqueue(path, LoopbackHttpServer::Reply::trickle(body, 150));
            Kept &k = kept[i];
            k.reply = send(path, keptLimits);
            QObject::connect(k.reply, &QNetworkReply::metaDataChanged, k.reply, [&k] { k.head = true; });
            QObject::connect(k.reply, &QNetworkReply::finished, k.reply, [&k] {
                k.out.finished = true;
                k.out.breach = NetworkBound::breachOf(k.reply);
                k.out.error = k.reply->error();
                k.out.text = NetworkBound::describe(k.reply);
                k.out.bodyBytes = NetworkBound::takeBody(k.reply).size();
                k.http2 = k.reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool();
                k.reply->deleteLater();
            });
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return kept[0].head && kept[1].head; }, kEventWaitMs));
        dropped->disconnect();
        dropped->abort();
        dropped->deleteLater();

        for (Kept &k : kept) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return k.out.finished; }, kEventWaitMs));
            EXPECT_EQ(k.out.error, QNetworkReply::NoError) << k.out.text.toStdString();
            EXPECT_EQ(k.out.breach, NetworkBound::Breach::None);
            EXPECT_EQ(k.out.bodyBytes, body.size());
            EXPECT_EQ(k.http2, c.http2Allowed); // the server took what was asked for
        }
    }
}

// A reply as Qt's network layer hands it over, for ends a real connection shows only by chance.
class ScriptedReply : public QNetworkReply
{
public:
    ScriptedReply(QNetworkAccessManager::Operation operation, int status, const QVariant &announced)
    {
        setOperation(operation);
        setUrl(QUrl(QStringLiteral("http://127.0.0.1:9/r")));
        setRequest(NetworkBound::prepare(QNetworkRequest(url())));
        open(QIODevice::ReadOnly);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        if (announced.isValid())
            setHeader(QNetworkRequest::ContentLengthHeader, announced);
    }
    void headAndBody(const QByteArray &bytes)
    {
        emit metaDataChanged();
        m_body += bytes;
        emit readyRead();
    }
    void end()
    {
        setFinished(true);
        emit finished();
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return m_body.size() + QNetworkReply::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 most) override
    {
        const qint64 n = std::min<qint64>(most, m_body.size());
        std::copy_n(m_body.constData(), n, data);
        m_body.remove(0, n);
        return n;
    }

private:
    QByteArray m_body;
};

// Qt 6.4 may end a reply whose connection broke off inside its body without an error, when the
// socket's end overtakes a read Qt queued itself (a busy machine's timing): the bound still
// turns down a body shorter than its head announced.
TEST(NetworkBoundTest, ABodyShortOfItsAnnouncedLengthIsCutWhateverQtSays)
{
    const struct
    {
        const char *name;
        QNetworkAccessManager::Operation operation;
        int status;
        QVariant announced;
        QByteArray body;
        NetworkBound::Breach breach;
    } cases[] = {
        {"16 of 1000 bytes", QNetworkAccessManager::GetOperation, 200, 1000, QByteArray(16, 'x'), NetworkBound::Breach::Cut},
        {"none of 2 bytes", QNetworkAccessManager::PostOperation, 500, 2, {}, NetworkBound::Breach::Cut},
        {"all of them", QNetworkAccessManager::GetOperation, 200, 16, QByteArray(16, 'x'), NetworkBound::Breach::None},
        {"no length announced", QNetworkAccessManager::GetOperation, 200, {}, QByteArray(3, 'x'), NetworkBound::Breach::None},
        {"a head's length", QNetworkAccessManager::HeadOperation, 200, 1000, {}, NetworkBound::Breach::None},
        {"no content", QNetworkAccessManager::GetOperation, 204, 1000, {}, NetworkBound::Breach::None},
        {"not modified", QNetworkAccessManager::GetOperation, 304, 1000, {}, NetworkBound::Breach::None},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReply reply(c.operation, c.status, c.announced);
        NetworkBound::watch(&reply, {0ms, 1 << 20, 0ms});
        NetworkBound::Breach seen = NetworkBound::Breach::None;
        QByteArray taken;
        // As every client does: the bound is asked first, in the client's own handler of the end.
        QObject::connect(&reply, &QNetworkReply::finished, &reply, [&] {
            seen = NetworkBound::breachOf(&reply);
            taken = NetworkBound::takeBody(&reply);
        });
        reply.headAndBody(c.body);
        reply.end();
        EXPECT_EQ(seen, c.breach);
        if (c.breach == NetworkBound::Breach::None) {
            EXPECT_EQ(taken, c.body);
        } else {
            EXPECT_TRUE(taken.isEmpty());
            EXPECT_EQ(NetworkBound::errorOf(seen), QNetworkReply::RemoteHostClosedError);
            EXPECT_TRUE(NetworkBound::describe(&reply).startsWith(QStringLiteral("the reply broke off after")))
                << NetworkBound::describe(&reply).toStdString();
        }
    }
}

TEST(NetworkBoundTest, BreachesMapToTheirErrorsAndTexts)
{
    EXPECT_EQ(NetworkBound::errorOf(NetworkBound::Breach::None), QNetworkReply::NoError);
    EXPECT_EQ(NetworkBound::errorOf(NetworkBound::Breach::Deadline), QNetworkReply::TimeoutError);
    EXPECT_EQ(NetworkBound::errorOf(NetworkBound::Breach::TooLarge), QNetworkReply::UnknownContentError);
    EXPECT_EQ(NetworkBound::breachOf(nullptr), NetworkBound::Breach::None);
}

} // namespace
