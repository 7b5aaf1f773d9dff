// The shared bound on replies against a loopback server that trickles or floods.
#include "NetworkBound.h"

#include "LoopbackHttpServer.h"
#include "LoopbackOnlyNetworkAccessManager.h"
#include "ResidentMemory.h"

#include <QNetworkReply>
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

// Like the clients that read the body only once it is complete.
Outcome fetch(QNetworkAccessManager &network, const QUrl &url, const NetworkBound::Limits &limits)
{
    Outcome out;

    QNetworkReply *reply = network.get(QNetworkRequest(url));
    NetworkBound::watch(reply, limits);
    QObject::connect(reply, &QNetworkReply::finished, reply, [&out, reply] {
        out.finished = true;
        out.breach = NetworkBound::breachOf(reply);
        out.error = reply->error();
        out.bodyBytes = reply->error() == QNetworkReply::NoError ? reply->readAll().size() : 0;
        out.text = NetworkBound::describe(reply);
        reply->deleteLater();
    });
    // Generous: a bound that fails shows up as a wait far past the deadline, not a flaky fail.
    (void)QTest::qWaitFor([&] { return out.finished; }, 20000);
    QTest::qWait(20); // the deleteLater
    return out;
}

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
        {"exactly the cap", LoopbackHttpServer::Reply::stream(cap, false), {60s, cap}, NetworkBound::Breach::None, cap},
        {"no cap and no deadline", LoopbackHttpServer::Reply::stream(3 * cap, true), {}, NetworkBound::Breach::None, 3 * cap},
        // Qt holds header lines without a limit until the head ends: the head has a time, and
        // the same network thread then serves the next request.
        {"400 MB of header lines", LoopbackHttpServer::Reply::headerFlood(400LL << 20), {60s, cap, 1s},
         NetworkBound::Breach::TooLarge, 0},
        {"a head after a pause", paused(LoopbackHttpServer::Reply::withStatus(200, "ok"), 300), {60s, cap, 1s},
         NetworkBound::Breach::None, 2},
    };
    // Warmed up first, so that the comparison sees the floods and not the first request's setup.
    server.enqueue(QStringLiteral("/warm"), LoopbackHttpServer::Reply::stream(3 * cap, false));
    ASSERT_EQ(fetch(network, server.url(QStringLiteral("/warm")), {60s, 4 * cap}).bodyBytes, 3 * cap);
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
            // The flood was stopped long before its end, not read through.
            EXPECT_LT(server.bodyBytesSent() - sentBefore, 32LL << 20) << c.name;
        }
    }
    const qint64 after = residentBytes();
    if (before > 0 && after > 0) {
        EXPECT_LT(after - before, 48LL << 20) << "resident set grew from " << before << " to " << after;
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
