/*
 * Runs the reverse geocoder against HTTP servers on loopback and checks what its callback
 * receives. The geocode helper starts a lookup, then pumps the event loop, which also drives the
 * small server defined here, until the callback has run. Its Answer records how often that
 * happened, so the tests can insist on exactly one completion for good, bad, slow and oversized
 * replies. The service address comes from setServiceUrl or, without that, from a setting in the
 * shared defaults.
 */
#include "ReverseGeocoder.h"
#include "UserDefaults.h"

#include "LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <optional>

namespace {

// A one-route HTTP server on loopback: every request gets the same status and body (or no
// answer at all), and the request lines are kept for the test to check.
class LoopbackGeocoder
{
public:
    explicit LoopbackGeocoder(int status, QByteArray body, bool answer = true)
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        // The reply settings are captured by value because these handlers run long after the
        // constructor's arguments are gone.
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this, status, body, answer] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, status, body, answer] {
                    // A request can arrive in several pieces, so nothing is recorded until the
                    // blank line that ends the header block is in. The buffer belongs to the
                    // server, not to a socket, so requests must come one at a time.
                    m_buffer += socket->readAll();
                    if (!m_buffer.contains("\r\n\r\n"))
                        return;
                    requests << QString::fromLatin1(m_buffer.left(m_buffer.indexOf("\r\n")));
                    m_buffer.clear();
                    // A silent server has recorded the request but leaves the connection open, so
                    // it is the client's own timeout that has to end the lookup.
                    if (!answer)
                        return;
                    socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\n"
                                  "Connection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QUrl url(const QString &path = "/geo") const
    {
        return QUrl(QString("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    QStringList requests;

private:
    QTcpServer m_server;
    QByteArray m_buffer;
};

struct Answer
{
    int calls = 0;
    QList<Placemark> places;
    QString error;
};

Answer geocode(ReverseGeocoder &geocoder, QGeoCoordinate at = QGeoCoordinate(51.5, -0.125))
{
    Answer answer;
    geocoder.reverseGeocodeLocation(at, [&answer](const QList<Placemark> &places, const QString &error) {
        ++answer.calls;
        answer.places = places;
        answer.error = error;
    });
    QElapsedTimer waited;
    waited.start();
    // Gives up after 60 seconds, so a lost callback shows as zero calls instead of hanging the
    // run. Each wait lasts at most 50 ms, so the elapsed time is looked at again even when no
    // event arrives.
    while (answer.calls == 0 && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // A second completion would show up now.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return answer;
}

} // namespace

TEST(ReverseGeocoderTest, AnswersFromTheService)
{
    struct Case
    {
        const char *what;
        int status;
        QByteArray body;
        QList<QStringList> lines;   // per place
        // True when the callback must carry an error text; an empty list alone is no failure, as
        // the "no places" row shows.
        bool failed;
    };
    const Case cases[] = {
        {"two places in order", 200,
         R"({"places":[{"lines":["1 High St","London"]},{"lines":["Westminster"]}]})",
         {{"1 High St", "London"}, {"Westminster"}}, false},
        {"a place without lines", 200, R"({"places":[{"name":"x"},{"lines":["Kew"]}]})", {{}, {"Kew"}}, false},
        {"no places", 200, R"({"places":[]})", {}, false},
        {"non-text lines skipped", 200, R"({"places":[{"lines":[3,"Leeds",null]}]})", {{"Leeds"}}, false},
        {"not the document", 200, R"({"results":[]})", {}, true},
        {"broken body", 200, "{\"places\":[", {}, true},
        {"server error", 500, R"({"places":[{"lines":["never"]}]})", {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackGeocoder server(c.status, c.body);
        ReverseGeocoder geocoder;
        geocoder.setServiceUrl(server.url());
        const Answer answer = geocode(geocoder);
        EXPECT_EQ(answer.calls, 1);
        EXPECT_EQ(!answer.error.isEmpty(), c.failed) << answer.error.toStdString();
        ASSERT_EQ(answer.places.size(), c.lines.size());
        for (int i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(answer.places[i].formattedAddressLines, c.lines[i]);
        ASSERT_EQ(server.requests.size(), 1);
    }
}

TEST(ReverseGeocoderTest, RequestCarriesThePositionInTheCLocale)
{
    const QLocale previous;
    // German writes a decimal comma, so a conversion that followed the default locale would give
    // -33,867500. The old default is put back before the checks, so later tests do not inherit it.
    QLocale::setDefault(QLocale(QLocale::German));
    const QUrl url = ReverseGeocoder::requestUrl(QUrl("https://geo.example/rev?key=k&lat=9"), QGeoCoordinate(-33.8675, 151.2070));
    QLocale::setDefault(previous);
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue("lat"), "-33.867500");
    EXPECT_EQ(query.queryItemValue("lon"), "151.207000");
    EXPECT_EQ(query.queryItemValue("key"), "k");
    // The base address already holds lat=9; exactly one lat may remain, the new one, while the
    // unrelated key stays.
    EXPECT_EQ(query.allQueryItemValues("lat").size(), 1);

    LoopbackGeocoder server(200, R"({"places":[]})");
    ReverseGeocoder geocoder;
    geocoder.setServiceUrl(server.url("/reverse"));
    geocode(geocoder, QGeoCoordinate(48.1, 11.5));
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0], "GET /reverse?lat=48.100000&lon=11.500000 HTTP/1.1");
}

TEST(ReverseGeocoderTest, ServiceComesFromTheSettingAndIsOffByDefault)
{
    LoopbackGeocoder server(200, R"({"places":[{"lines":["Here"]}]})");
    ReverseGeocoder geocoder;
    EXPECT_TRUE(geocoder.serviceUrl().isEmpty());
    Answer none = geocode(geocoder);
    EXPECT_EQ(none.calls, 1);
    EXPECT_TRUE(none.places.isEmpty());
    EXPECT_TRUE(server.requests.isEmpty());

    // The geocoder built before this line has to pick the setting up, so the address cannot be
    // fixed at construction.
    UserDefaults::standardUserDefaults().setString("geocoder_url", server.url().toString());
    const Answer found = geocode(geocoder);
    ASSERT_EQ(found.places.size(), 1);
    EXPECT_EQ(found.places[0].formattedAddressLines, QStringList{"Here"});

    // An invalid position asks nothing.
    EXPECT_TRUE(geocode(geocoder, QGeoCoordinate()).places.isEmpty());
    EXPECT_EQ(server.requests.size(), 1);
    // The defaults are shared by the whole process; a leftover entry would switch the service on
    // for later tests.
    UserDefaults::standardUserDefaults().remove("geocoder_url");
}

TEST(ReverseGeocoderTest, SilentServiceEndsWithinTheBound)
{
    EXPECT_EQ(ReverseGeocoder::kDefaultTimeoutMs, 10000);
    LoopbackGeocoder server(200, {}, /*answer=*/false);
    ReverseGeocoder geocoder;
    geocoder.setServiceUrl(server.url());
    geocoder.setTimeoutMs(200);
    const Answer answer = geocode(geocoder);
    EXPECT_EQ(answer.calls, 1);
    EXPECT_TRUE(answer.places.isEmpty());
    EXPECT_FALSE(answer.error.isEmpty());

    // Nothing listens here: a refused connection is a failure, not a hang.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    geocoder.setServiceUrl(QUrl(QString("http://127.0.0.1:%1/geo").arg(port)));
    const Answer refused = geocode(geocoder);
    EXPECT_EQ(refused.calls, 1);
    EXPECT_FALSE(refused.error.isEmpty());
}

TEST(ReverseGeocoderTest, TrickledAndFloodedAnswersEndAtTheBound)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    const QByteArray places = R"({"places":[{"lines":["1 Long Street"]}]})";
    // One bound per case: a deadline with no cap in reach, or a cap with the deadline far out.
    const struct
    {
        const char *name;
        LoopbackHttpServer::Reply reply;
        // The geocode helper stops waiting after 60000 ms, so in the rows with 600000 a single
        // completion proves that something other than the deadline ended the lookup. In the
        // trickle row the 40-byte body at one byte a second would need about 40 seconds, far
        // beyond its 1500 ms.
        int deadlineMs;
    } cases[] = {
        {"a byte a second", LoopbackHttpServer::Reply::trickle(places, 1000), 1500},
        {"100 MB", LoopbackHttpServer::Reply::stream(100LL << 20, false), 600000},
        {"5 MB announced", LoopbackHttpServer::Reply::stream(5000000, true), 600000},
        {"reset after the head", LoopbackHttpServer::Reply::resetAfterHead(1000), 600000},
    };
    for (const auto &c : cases) {
        server.enqueue(QStringLiteral("/geo"), c.reply);
        ReverseGeocoder geocoder;
        geocoder.setServiceUrl(server.url(QStringLiteral("/geo")));
        geocoder.setTimeoutMs(c.deadlineMs);
        const qint64 sentBefore = server.bodyBytesSent();
        const Answer answer = geocode(geocoder);
        EXPECT_EQ(answer.calls, 1) << c.name;
        EXPECT_TRUE(answer.places.isEmpty()) << c.name;
        EXPECT_FALSE(answer.error.isEmpty()) << c.name;
        // The counter runs on across cases, hence the difference. The 100 MB row offers 104857600
        // bytes and fewer than 33554432 may leave the server, so the client has to break off
        // rather than read to the end.
        EXPECT_LT(server.bodyBytesSent() - sentBefore, 32LL << 20) << c.name;
    }
}
