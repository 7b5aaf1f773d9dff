/*
 * Runs the TCP connector over loopback against no peer, a server in the same process, or a
 * separate simulator process. Apart from a bad address, outcomes arrive through the event loop, so
 * the receiver is set first, the connection started, and the test then waits until the recorder or
 * the server shows the result. A successful connection is reported as a setup, a refused or lost
 * one as a failure, and closing it ourselves as neither. Data sent too early or in too large a
 * piece stays in the connector until the socket has room.
 */
#include "LinkChain.h"
#include "EventWait.h"
#include "LinkFixture.h"
#include "MeterSimProcess.h"
#include "NotificationRecorder.h"
#include "QtPrinters.h"
#include "ResponseRecorder.h"

#include "BTDriver.h"
#include "DeviceType.h"
#include "ZPRMobileManager.h"
#include "ZPRSocketConnector.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

namespace {
constexpr int Timeout = kEventWaitMs;
const QString Loopback = QStringLiteral("127.0.0.1");

class ZPRSocketConnectorTest : public LinkFixture
{
protected:
    // Port 0 lets the system choose a free port, which the callers then read from the simulator's
    // first output line. A missing simulator and a failed start both return false, and the test is
    // skipped.
    bool startSimulator(MeterSimProcess &sim, int model)
    {
        if (!MeterSimProcess::available())
            return false;
        return sim.start({QStringLiteral("--model"), QString::number(model), QStringLiteral("--tcp"),
                          QStringLiteral("0"), QStringLiteral("--rate"), QStringLiteral("20")});
    }
};

TEST_F(ZPRSocketConnectorTest, BadAddressReportsFailureOnceAndOpensNothing)
{
    struct Case
    {
        QString host;
        quint32 port;
    };
    // The two bad cases are an empty host and a port above 65535, the highest TCP has. The port is
    // held in 32 bits, so 70000 arrives unchanged instead of wrapping to 4464.
    for (const Case &c : {Case{QString(), 80}, Case{Loopback, 70000}}) {
        ResponseRecorder recorder;
        ZPRSocketConnector connector(c.host, c.port);
        connector.setResponseProtocol(&recorder);
        connector.setupConnection();
        // Checked without any waiting: a bad address is reported before setupConnection returns.
        EXPECT_EQ(recorder.setups, QList<bool>{false});
        EXPECT_FALSE(connector.isOpen());
        EXPECT_FALSE(connector.checkConnectionAvalibale());
    }
}

TEST_F(ZPRSocketConnectorTest, RefusedConnectionIsReportedAsFailure)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    // Listening first yields a port the system had free; it must be read before the close.
    const quint16 port = probe.serverPort();
    probe.close(); // nothing listens there now

    ResponseRecorder recorder;
    ZPRSocketConnector connector(Loopback, port);
    connector.setResponseProtocol(&recorder);
    connector.setupConnection();
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.failures > 0; }, Timeout));
    // The wait above ends at the first failure, so this extra time gives a second report the
    // chance to show up.
    QTest::qWait(50);
    EXPECT_EQ(recorder.failures, 1);
    // A refusal comes as a failure, not as a setup with false; that form belongs to an address
    // that cannot be tried at all.
    EXPECT_TRUE(recorder.setups.isEmpty());
    EXPECT_FALSE(connector.isOpen());
}

TEST_F(ZPRSocketConnectorTest, ChainAgainstSimulatorOverLoopback)
{
    MeterSimProcess sim;
    if (!startSimulator(sim, 7380))
        GTEST_SKIP() << "meter-sim was not built";
    // The global type picks the frame format, so it has to agree with the model the simulator was
    // started with.
    devicetype = 7380;
    BTDriver &driver = BTDriver::defaultDriver();
    ZPRMobileManager &manager = ZPRMobileManager::defaultManager();
    manager.setDataDelegate(&driver);
    manager.setSessionDelegate(&driver);
    LinkChain chain;
    NotificationRecorder notes;

    // The communicator is created first and opened by the next call; the order cannot be swapped.
    manager.setupSocketCommunication(Loopback, sim.firstLine().toUInt(), QVariant());
    manager.setupCommunicationSession();
    EXPECT_TRUE(notes.setups.isEmpty()); // success comes with the connection, not before
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notes.setups.isEmpty(); }, Timeout));
    EXPECT_EQ(notes.setups, QList<int>{1});
    // Several records show that the stream keeps being cut into frames, not just that the first
    // one was read.
    EXPECT_TRUE(QTest::qWaitFor([&] { return chain.records.size() >= 3; }, Timeout));
    for (const ReadingRecord &record : std::as_const(chain.records))
        EXPECT_TRUE(record.dataValue.has_value());

    // A key frame goes the other way.
    manager.sendData(QByteArray::fromHex("b09000b1"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return sim.log().contains(QStringLiteral("key frame b0 90 00 b1")); }, Timeout));
    sim.stop();
}

TEST_F(ZPRSocketConnectorTest, PeerClosingIsAFailureNotADisconnection)
{
    MeterSimProcess sim;
    if (!startSimulator(sim, 7370))
        GTEST_SKIP() << "meter-sim was not built";
    ResponseRecorder recorder;
    // Allocated with new because the receiver disposes of it; a local object would be deleted a
    // second time at the end of the test.
    auto *connector = new ZPRSocketConnector(Loopback, sim.firstLine().toUInt());
    QPointer<ZPRSocketConnector> guard(connector);
    connector->setResponseProtocol(&recorder);
    // The receiver releases the connector inside the failure report.
    recorder.onFailure = [connector] { connector->deleteLater(); };
    connector->setupConnection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.setups == QList<bool>{true}; }, Timeout));
    // Data has to flow before the peer is stopped, so that the loss hits a working connection.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !recorder.chunks.isEmpty(); }, Timeout));

    sim.stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.failures > 0; }, Timeout));
    // Leaves time for a repeated report and also lets the deferred deletion run, which the guard
    // checks below.
    QTest::qWait(50);
    EXPECT_EQ(recorder.failures, 1);
    EXPECT_EQ(recorder.disconnects, 0);
    EXPECT_FALSE(guard);
}

TEST_F(ZPRSocketConnectorTest, PartialWriteIsFlushedWithoutAnotherSend)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QByteArray received;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket *peer = server.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, [&received, peer] { received += peer->readAll(); });
    });

    ResponseRecorder recorder;
    ZPRSocketConnector connector(Loopback, server.serverPort());
    connector.setResponseProtocol(&recorder);
    connector.setupConnection();
    QByteArray early("sent while connecting;");
    connector.sendData(early); // no space yet: kept
    // The "?" stands for no buffer at all, which keeps that case apart from a buffer that is
    // empty.
    EXPECT_EQ(connector.pendingWriteData().value_or("?"), early);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.setups == QList<bool>{true}; }, Timeout));

    // The bytes repeat every 251, a period that does not fit power-of-two block sizes. A lost or
    // repeated block of 1024 bytes would shift the pattern by 20 (1024 - 4 * 251) and fail the
    // comparison.
    QByteArray big(3 * ZPRSocketConnector::writeQueueLimit + 123, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i % 251);
    connector.sendData(big);
    // More than the socket takes at once: the rest waits in the connector...
    EXPECT_GT(connector.pendingWriteData().value_or(QByteArray()).size(), 0);
    // ...and goes out as soon as the socket has room, with no further send.
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.size() >= early.size() + big.size(); }, Timeout));
    // The early bytes must come first: data kept from before the connection goes out ahead of
    // later sends.
    EXPECT_EQ(received, early + big);
    // After the flush the buffer still exists but is empty, unlike after a dismissal.
    EXPECT_EQ(connector.pendingWriteData().value_or("?"), QByteArray());
}

TEST_F(ZPRSocketConnectorTest, DismissClosesAndLaterSendsStartAFreshBuffer)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    ResponseRecorder recorder;
    ZPRSocketConnector connector(Loopback, server.serverPort());
    connector.setResponseProtocol(&recorder);
    connector.setupConnection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.setups == QList<bool>{true}; }, Timeout));
    EXPECT_TRUE(connector.checkConnectionAvalibale());
    connector.dismissConnection();
    EXPECT_FALSE(connector.isOpen());
    EXPECT_FALSE(connector.checkConnectionAvalibale());
    // Dismissing removes the buffer itself, so nothing unsent can leak into a later connection.
    EXPECT_FALSE(connector.pendingWriteData().has_value());
    connector.sendData("x");
    // A send on a closed connector is kept, not refused, and starts a new buffer that holds this
    // one byte.
    EXPECT_EQ(connector.pendingWriteData().value_or("?"), QByteArray("x"));
    QTest::qWait(50);
    EXPECT_EQ(recorder.failures, 0); // closing ourselves is no failure
}
} // namespace
