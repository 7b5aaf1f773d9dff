// The address line of a recording: one position fix from a fake source, reverse geocoded by
// a loopback service.
#include "FixPositionSource.h"
#include "LocationService.h"
#include "RecordingTestSupport.h"
#include "ReverseGeocoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGeoPositionInfoSource>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

using FixSource = FixPositionSource;

// Answers each request with `body` once respond() is called (at once when `prompt`).
class PlacesServer
{
public:
    // Listens on a loopback port the system picks, which url() then reports. The handler for a
    // socket uses that socket as its context object, so the connection goes away together with it.
    PlacesServer(QByteArray body, bool prompt) : m_body(std::move(body)), m_prompt(prompt)
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    ++requests;
                    // Kept for a respond() that may come later. Being a QPointer it turns null
                    // when the socket is deleted, so a late respond() finds nothing to write to
                    // instead of a dangling pointer.
                    m_waiting = socket;
                    if (m_prompt)
                        respond();
                });
        });
    }
    void respond()
    {
        if (!m_waiting)
            return;
        // The length is taken from the QByteArray, so it counts bytes, not characters, and stays
        // right for a body with non-ASCII text.
        m_waiting->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                         "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
        // Closes after the pending bytes are written, as the Connection: close header announces.
        m_waiting->disconnectFromHost();
    }
    QUrl url() const { return QUrl(QString("http://127.0.0.1:%1/places").arg(m_server.serverPort())); }
    int requests = 0;

private:
    QTcpServer m_server;
    QByteArray m_body;
    bool m_prompt;
    QPointer<QTcpSocket> m_waiting;
};

// Server and client both live on this thread, so the events have to be run here for either to get
// on. It gives up after 20 s, and asks done() a last time so that a result from the final slice
// still counts.
template <typename Pred>
bool waitFor(Pred done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A session whose position comes from a fake source and whose geocoder asks `service`.
struct AddressFixture : SessionFixture
{
    explicit AddressFixture(const QUrl &service)
        : source(new FixSource), location(source)
    {
        geocoder.setServiceUrl(service);
        // The session again, with the location services in place.
        RecordingSession::Services s = services();
        s.location = &location;
        s.geocoder = &geocoder;
        // Replaces the session the base made. Connections to the earlier one are lost, so a test
        // connects to the signals after the fixture is built.
        session = std::make_unique<RecordingSession>(std::move(s));
        settings["gps"] = "1";
    }
    FixSource *source;
    LocationService location;
    ReverseGeocoder geocoder;
};

} // namespace

TEST(RecordingAddressTest, LastPlaceWithALineWins)
{
    // Three places: the first gives its first line, "1 Mill Lane", the second has no line and is
    // passed over, the third replaces the first with "Mill Yard".
    PlacesServer server(R"({"places":[{"lines":["1 Mill Lane","Leeds"]},{"lines":[]},{"lines":["Mill Yard"]}]})", true);
    AddressFixture f(server.url());
    QStringList shown;
    QObject::connect(f.session.get(), &RecordingSession::addressChanged, [&](const QString &l) { shown << l; });
    f.session->recordKey(RecordingSession::Key::Portrait, true);
    EXPECT_TRUE(f.source->running);
    f.source->fix(53.8, -1.55);
    EXPECT_FALSE(f.source->running);   // one fix is enough
    f.source->fix(10, 10);             // a later fix asks nothing more
    ASSERT_TRUE(waitFor([&] { return f.session->addressLine() == "Mill Yard"; }));
    EXPECT_EQ(shown, (QStringList{"1 Mill Lane", "Mill Yard"}));
    EXPECT_EQ(server.requests, 1);
    f.session->dialogSave("Site");
    EXPECT_EQ(f.session->historyModel().gps, "Mill Yard");
    EXPECT_EQ(f.session->addressLine(), "");   // used once
}

TEST(RecordingAddressTest, NoServiceOrNoSwitchMeansNoAddress)
{
    AddressFixture none{QUrl()};
    none.session->recordKey(RecordingSession::Key::Portrait, true);
    none.source->fix(53.8, -1.55);
    // Lets pending events run once, so that a request sent by mistake could show.
    QCoreApplication::processEvents();
    none.session->dialogSave("Site");
    EXPECT_EQ(none.session->historyModel().gps, "");

    PlacesServer server(R"({"places":[{"lines":["Here"]}]})", true);
    AddressFixture off(server.url());
    off.settings["gps"] = "0";
    off.session->recordKey(RecordingSession::Key::Portrait, true);
    EXPECT_FALSE(off.source->running);
}

TEST(RecordingAddressTest, LateAnswerGoesIntoTheNextHeader)
{
    // Not prompt: the request stays open until respond(), which puts the first save between
    // question and answer.
    PlacesServer server(R"({"places":[{"lines":["Late Street"]}]})", false);
    AddressFixture f(server.url());
    f.session->recordKey(RecordingSession::Key::Portrait, true);
    f.source->fix(51.5, -0.1);
    ASSERT_TRUE(waitFor([&] { return server.requests == 1; }));
    f.session->dialogSave("First");
    EXPECT_EQ(f.session->historyModel().gps, "");
    server.respond();
    ASSERT_TRUE(waitFor([&] { return !f.session->addressLine().isEmpty(); }));
    f.session->stop();
    // With the switch off the second recording asks for no address itself, so its header can only
    // hold the first one's late answer.
    f.settings["gps"] = "0";
    f.session->recordKey(RecordingSession::Key::Portrait, true);
    f.session->dialogSave("Second");
    EXPECT_EQ(f.session->historyModel().gps, "Late Street");
}
