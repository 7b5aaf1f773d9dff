/*
 * Drives the connector against fake meters whose sessions and byte streams are scripted, so no
 * device or event loop timing is involved. A test attaches a meter, sets the accepted protocols
 * and the receiver, and calls a set-up form. It then fires stream events by hand and checks the
 * recorder, the fake streams and the connector's pending data. Session objects are released later,
 * so tests that check their end flush the deferred deletions.
 */
#include "FakeAccessorySession.h"
#include "LinkFixture.h"
#include "QtPrinters.h"
#include "ResponseRecorder.h"

#include "AccessoryManager.h"
#include "LogCapture.h"
#include "ZPRBluetoothConnector.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace {
const QString P1 = QStringLiteral("com.zova.meter.p1");
const QString P2 = QStringLiteral("com.zova.meter.p2");
const QString Other = QStringLiteral("com.example.other");

class ZPRBluetoothConnectorTest : public LinkFixture
{
protected:
    // A connector with an open fake session on one meter.
    void openSession()
    {
        // Protocols and receiver are set before the set-up, because its result is reported during
        // the call and checked right after it.
        meter = attachFakeMeter(QStringLiteral("VK-7370"), {P1}, &sessions);
        connector.setSupportedProtocols({P1});
        connector.setResponseProtocol(&recorder);
        connector.setupConnection();
        ASSERT_EQ(recorder.setups, QList<bool>{true});
        ASSERT_TRUE(sessions.last);
    }
    // Usable while the last session exists, so after openSession() and before its deferred
    // deletion has run.
    FakeByteStream &input() { return sessions.last->input; }
    FakeByteStream &output() { return sessions.last->output; }

    FakeSessionFactory sessions;
    // Clears itself when the accessory is deleted, so a test cannot go on using a dead meter.
    QPointer<Accessory> meter;
    ZPRBluetoothConnector connector;
    ResponseRecorder recorder;
};

TEST_F(ZPRBluetoothConnectorTest, ChoosesFirstMeterWithAcceptedNameAndItsOwnFirstAcceptedName)
{
    // The meter decides, not the order of the accepted names.
    const QList<QStringList> acceptedOrders = {{P1, P2}, {P2, P1}};
    // The wanted meter names P2 before P1, so P2 has to win in both passes, even when the accepted
    // list begins with P1.
    for (const QStringList &accepted : acceptedOrders) {
        FakeSessionFactory first;
        FakeSessionFactory second;
        attachFakeMeter(QStringLiteral("VK-7140B"), {Other}, &first);
        Accessory *wanted = attachFakeMeter(QStringLiteral("VK-7370"), {P2, P1}, &second);
        ZPRBluetoothConnector c;
        ResponseRecorder r;
        c.setResponseProtocol(&r);
        c.setSupportedProtocols(accepted);
        c.setupConnection();
        EXPECT_EQ(r.setups, QList<bool>{true});
        // The first meter offers no accepted name, so no session may even be tried on it.
        EXPECT_EQ(first.sessionsMade, 0);
        ASSERT_TRUE(second.last);
        EXPECT_EQ(second.last->accessory(), wanted);
        EXPECT_EQ(second.last->protocolString(), P2);
        EXPECT_TRUE(second.last->input.opened);
        EXPECT_TRUE(second.last->output.opened);
        EXPECT_TRUE(c.isConnected());
        c.dismissConnection();
        // The next pass attaches two new meters, and the factories of this one end with it, so the
        // old meters have to go.
        for (Accessory *a : AccessoryManager::sharedAccessoryManager().connectedAccessories())
            AccessoryManager::sharedAccessoryManager().accessoryLost(a);
    }
}

TEST_F(ZPRBluetoothConnectorTest, NothingOpensOrIsReportedWithoutMeterOrAcceptedNames)
{
    ZPRBluetoothConnector c;
    c.setResponseProtocol(&recorder);
    c.setSupportedProtocols({P1});
    // Two separate reasons for doing nothing: accepted names without a meter, then a meter without
    // accepted names. Neither counts as a failure, so the recorder stays empty.
    c.setupConnection(); // no meter at all
    attachFakeMeter(QStringLiteral("VK-7370"), {P1}, &sessions);
    c.setSupportedProtocols({});
    c.setupConnection(); // no accepted names
    EXPECT_TRUE(recorder.setups.isEmpty());
    EXPECT_EQ(sessions.sessionsMade, 0);
    EXPECT_FALSE(c.isConnected());
}

TEST_F(ZPRBluetoothConnectorTest, RefusedSessionReportsFailureOnceAndLogsOnceWhileRepeating)
{
    LogCapture log;
    sessions.refuse = true;
    attachFakeMeter(QStringLiteral("VK-7370"), {P1}, &sessions);
    connector.setResponseProtocol(&recorder);
    connector.setSupportedProtocols({P1});
    connector.setupConnection();
    EXPECT_EQ(recorder.setups, QList<bool>{false});
    EXPECT_FALSE(connector.isConnected());
    EXPECT_FALSE(connector.checkConnectionAvalibale());
    connector.setupConnection();
    connector.setupConnection();
    // The receiver hears of each of the three failed tries, while the log holds the cause once.
    EXPECT_EQ(recorder.setups, (QList<bool>{false, false, false}));
    EXPECT_EQ(log.count(QStringLiteral("cannot open meter VK-7370")), 1);
}

TEST_F(ZPRBluetoothConnectorTest, MeterWhoseSessionFailedGoingAwayIsNoDisconnection)
{
    // A set-up that opened nothing leaves no link for the meter's going away to end.
    meter = attachFakeMeter(QStringLiteral("VK-7370"), {P1}, &sessions);
    connector.setResponseProtocol(&recorder);
    connector.setSupportedProtocols({P1});
    sessions.refuse = true;
    connector.setupConnection();
    ASSERT_EQ(recorder.setups, QList<bool>{false});
    // The connector has let go of the meter after the failure, so there is nobody to tell when it
    // is lost.
    EXPECT_EQ(meter->delegate(), nullptr);
    AccessoryManager::sharedAccessoryManager().accessoryLost(meter);
    EXPECT_EQ(recorder.disconnects, 0);

    // Same for the single-meter form when the meter names no protocol.
    Accessory *nameless = attachFakeMeter(QStringLiteral("VK-7370"), {}, &sessions);
    // This form takes the meter directly. With no protocol to open it reports a failure, and must
    // not stay attached either.
    connector.setupConnection(nameless);
    EXPECT_EQ(recorder.setups, (QList<bool>{false, false}));
    EXPECT_EQ(nameless->delegate(), nullptr);
    AccessoryManager::sharedAccessoryManager().accessoryLost(nameless);
    EXPECT_EQ(recorder.disconnects, 0);
}

TEST_F(ZPRBluetoothConnectorTest, OneEventDrainsInSmallReadsAndDeliversOneChunk)
{
    openSession();
    QByteArray bytes;
    // The values wrap at 256, so byte 256 is 0 again and the data contains zero bytes.
    for (int i = 0; i < 300; ++i)
        bytes += char(i);
    input().incoming = bytes;
    input().fire(ByteStream::HasBytesAvailable);
    // Reads ask for up to 128 bytes: 300 is taken as 128, 128 and 44, and the three are joined
    // into a single chunk.
    EXPECT_EQ(input().readSizes, (QList<qint64>{128, 128, 44}));
    ASSERT_EQ(recorder.chunks.size(), 1);
    EXPECT_EQ(recorder.chunks.first(), bytes);

    // The buffer is emptied after delivery: the next event delivers only new bytes.
    input().incoming = QByteArrayLiteral("\x01\x02");
    input().fire(ByteStream::HasBytesAvailable);
    ASSERT_EQ(recorder.chunks.size(), 2);
    EXPECT_EQ(recorder.chunks.last(), QByteArrayLiteral("\x01\x02"));
}

TEST_F(ZPRBluetoothConnectorTest, EventWithNothingToReadDeliversAbsentThenEmptyChunk)
{
    openSession();
    input().fire(ByteStream::HasBytesAvailable);
    input().incoming = "x";
    input().fire(ByteStream::HasBytesAvailable);
    input().fire(ByteStream::HasBytesAvailable);
    ASSERT_EQ(recorder.chunks.size(), 3);
    // Before the first read there is no buffer, so the first chunk is null. Delivering "x" empties
    // the buffer but keeps it, so the third chunk is empty and not null.
    EXPECT_EQ(recorder.chunkWasNull, (QList<bool>{true, false, false}));
    EXPECT_EQ(recorder.chunks[2], QByteArray());
}

TEST_F(ZPRBluetoothConnectorTest, ReadErrorStillDeliversWhatWasRead)
{
    openSession();
    input().incoming = QByteArray(200, 'a');
    input().fire(ByteStream::HasBytesAvailable);
    // The failing read adds nothing to the emptied buffer, so an empty chunk is delivered and the
    // connection stays up.
    input().failReads = true;
    input().fire(ByteStream::HasBytesAvailable);
    ASSERT_EQ(recorder.chunks.size(), 2);
    EXPECT_EQ(recorder.chunks[0].size(), 200);
    EXPECT_TRUE(recorder.chunks[1].isEmpty());
    EXPECT_TRUE(connector.isConnected());
}

TEST_F(ZPRBluetoothConnectorTest, WritesHandlePartialErrorAndZeroResults)
{
    struct Case
    {
        const char *name;
        // Scripted answers for successive write calls; when they run out, the stream takes what it
        // is offered within its space.
        QList<qint64> results;
        // Bytes the stream takes before it reports no space; -1 sets no limit.
        qint64 spaceBudget;
        QByteArray writtenAtOnce;
        QByteArray left;
        int writeCalls;
    };
    // In the second case the first write takes 123 and a second call takes 45, so nothing is left.
    // With room for 3 bytes there is one call and 45 stays pending. An error or a 0 ends the flush
    // after one call with all five bytes kept.
    const QList<Case> cases = {
        {"all taken", {}, -1, "12345", "", 1},
        {"3 of 5, rest in the same flush", {3}, -1, "12345", "", 2},
        {"3 of 5, then no space", {}, 3, "123", "45", 1},
        {"error keeps the buffer", {-1}, -1, "", "12345", 1},
        {"0 stops without spinning", {0, 0, 0}, -1, "", "12345", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeSessionFactory s;
        Accessory *a = attachFakeMeter(QStringLiteral("VK-7370"), {P1}, &s);
        ZPRBluetoothConnector conn;
        conn.setSupportedProtocols({P1});
        conn.setupConnection();
        ASSERT_TRUE(s.last);
        FakeByteStream &out = s.last->output;
        out.writeResults = c.results;
        out.spaceBudget = c.spaceBudget;
        conn.sendData("12345");
        EXPECT_EQ(out.written, c.writtenAtOnce);
        // The question mark tells an absent buffer from an empty one, which here means that
        // everything was written.
        EXPECT_EQ(conn.pendingWriteData().value_or("?"), c.left);
        EXPECT_EQ(out.writeCalls, c.writeCalls);

        // What is left goes out at the next has-space event, without another send.
        out.spaceBudget = -1;
        // Clears the scripted answers too, so errors or zeros left over cannot stop the second
        // flush.
        out.writeResults.clear();
        out.fire(ByteStream::HasSpaceAvailable);
        EXPECT_EQ(out.written, QByteArray("12345"));
        EXPECT_EQ(conn.pendingWriteData().value_or("?"), QByteArray());
        conn.dismissConnection();
        AccessoryManager::sharedAccessoryManager().accessoryLost(a);
    }
}

TEST_F(ZPRBluetoothConnectorTest, SendWithoutSpaceWaitsForHasSpaceEvent)
{
    openSession();
    output().space = false;
    // The connection is open, but this check also asks for room to write.
    EXPECT_FALSE(connector.checkConnectionAvalibale());
    connector.sendData("ab");
    EXPECT_EQ(output().writeCalls, 0);
    EXPECT_EQ(connector.pendingWriteData().value_or("?"), QByteArray("ab"));
    // The event alone is not believed: the connector asks the stream for space again before it
    // writes.
    output().fire(ByteStream::HasSpaceAvailable); // still no space: nothing written
    EXPECT_EQ(output().writeCalls, 0);
    output().space = true;
    output().fire(ByteStream::HasSpaceAvailable);
    EXPECT_EQ(output().written, QByteArray("ab"));
}

TEST_F(ZPRBluetoothConnectorTest, SendsBeforeSetupAndAfterDismissAreDropped)
{
    ZPRBluetoothConnector fresh;
    fresh.sendData("early");
    // The buffer is absent rather than empty, so early bytes are not kept for a later set-up.
    EXPECT_FALSE(fresh.pendingWriteData().has_value());

    openSession();
    connector.dismissConnection();
    EXPECT_FALSE(connector.isConnected());
    EXPECT_FALSE(connector.pendingWriteData().has_value());
    connector.sendData("late");
    EXPECT_FALSE(connector.pendingWriteData().has_value());
    // The session may already be deleted, and then there is no stream to ask; no write is the
    // expected answer either way.
    EXPECT_EQ(sessions.last ? sessions.last->output.writeCalls : 0, 0);
}

TEST_F(ZPRBluetoothConnectorTest, ErrorAndEndEventsChangeNothing)
{
    openSession();
    // None of these events may close the link or deliver a chunk. A disconnection is reported
    // through the meter, not through its streams.
    input().fire(ByteStream::ErrorOccurred);
    output().fire(ByteStream::EndEncountered);
    input().fire(ByteStream::OpenCompleted);
    EXPECT_TRUE(connector.isConnected());
    EXPECT_TRUE(connector.checkConnectionAvalibale());
    EXPECT_TRUE(recorder.chunks.isEmpty());
    EXPECT_EQ(recorder.disconnects, 0);
}

TEST_F(ZPRBluetoothConnectorTest, DismissClosesStreamsAndDetachesFromMeter)
{
    openSession();
    // Watches the session from outside, to tell a closed session from a deleted one.
    QPointer<FakeAccessorySession> session = sessions.last;
    EXPECT_EQ(meter->delegate(), &connector);
    connector.dismissConnection();
    EXPECT_EQ(meter->delegate(), nullptr);
    ASSERT_TRUE(session); // released later, not under a possible caller
    EXPECT_FALSE(session->input.opened);
    EXPECT_FALSE(session->output.opened);
    EXPECT_EQ(session->closeCalls, 1);
    // With no delegate left, a late stream event cannot reach the connector.
    EXPECT_EQ(session->input.delegate(), nullptr);
    flushDeferredDeletes();
    EXPECT_FALSE(session);

    // The meter going away later reaches nobody.
    AccessoryManager::sharedAccessoryManager().accessoryLost(meter);
    EXPECT_EQ(recorder.disconnects, 0);
}

TEST_F(ZPRBluetoothConnectorTest, DestroyedConnectorIsNeverToldOfDisconnection)
{
    Accessory *m = attachFakeMeter(QStringLiteral("VK-7370"), {P1}, &sessions);
    ResponseRecorder r;
    {
        // Destroyed at the end of the block without a dismiss, so its destructor has to detach it
        // from the meter.
        ZPRBluetoothConnector shortLived;
        shortLived.setResponseProtocol(&r);
        shortLived.setSupportedProtocols({P1});
        shortLived.setupConnection();
        ASSERT_EQ(r.setups, QList<bool>{true});
    }
    EXPECT_EQ(m->delegate(), nullptr);
    AccessoryManager::sharedAccessoryManager().accessoryLost(m);
    EXPECT_EQ(r.disconnects, 0);
}

TEST_F(ZPRBluetoothConnectorTest, DisconnectionIsReportedAndReceiverMayTearDownInsideTheReport)
{
    openSession();
    // On the heap because the report's receiver disposes of it with deleteLater().
    auto *doomed = new ZPRBluetoothConnector;
    ResponseRecorder r;
    doomed->setResponseProtocol(&r);
    doomed->setSupportedProtocols({P1});
    // The shared connector gives up the meter first, so that the short-lived one becomes its
    // delegate.
    connector.dismissConnection();
    doomed->setupConnection();
    QPointer<ZPRBluetoothConnector> guard(doomed);
    r.onDisconnect = [doomed] {
        doomed->dismissConnection();
        doomed->deleteLater();
    };
    AccessoryManager::sharedAccessoryManager().accessoryLost(meter);
    EXPECT_EQ(r.disconnects, 1);
    // The connector is still alive after its own report returns; the deletion waits for the flush
    // below.
    EXPECT_TRUE(guard);
    flushDeferredDeletes();
    EXPECT_FALSE(guard);
}

TEST_F(ZPRBluetoothConnectorTest, ChunkStaysValidForLaterReceiversWhenAnEarlierOneDismisses)
{
    openSession();
    QByteArray seenAfterDismiss;
    recorder.onData = [&](const QByteArray &bytes) {
        // Dismissing drops the connector's buffer while the chunk is still being delivered.
        // Copying the bytes afterwards proves that the chunk does not depend on that buffer.
        connector.dismissConnection();
        seenAfterDismiss = QByteArray(bytes.constData(), bytes.size());
    };
    input().incoming = QByteArray(50, 'z');
    input().fire(ByteStream::HasBytesAvailable);
    EXPECT_EQ(seenAfterDismiss, QByteArray(50, 'z'));
    EXPECT_FALSE(connector.isConnected());
}

TEST_F(ZPRBluetoothConnectorTest, DescriptionsListEveryMeterWithEmptyValuesForMissingFields)
{
    FakeSessionFactory other;
    attachFakeMeter(QStringLiteral("VK-7140B"), {Other}, &other);
    attachFakeMeter(QStringLiteral("VK-7370"), {P1, P2}, &sessions);
    const QList<QVariantMap> all = connector.getAllAccessory();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].value(QStringLiteral("name")).toString(), QStringLiteral("VK-7140B"));
    EXPECT_EQ(all[1].value(QStringLiteral("protocolStrings")).toStringList(), (QStringList{P1, P2}));
    // A missing field reads as an empty string.
    EXPECT_EQ(all[1].value(QStringLiteral("manufacturer")).toString(), QString());
    EXPECT_EQ(all[1].value(QStringLiteral("serialNumber")).toString(), QString());
    EXPECT_TRUE(all[1].contains(QStringLiteral("connectionID")));
    EXPECT_NE(all[0].value(QStringLiteral("connectionID")), all[1].value(QStringLiteral("connectionID")));
    EXPECT_EQ(connector.getAccessoryById(-1), nullptr);
    // With two meters the indexes are 0 and 1, so -1 and 2 lie just outside on either side.
    EXPECT_EQ(connector.getAccessoryById(2), nullptr);
    ASSERT_NE(connector.getAccessoryById(1), nullptr);
    EXPECT_EQ(connector.getAccessoryById(1)->name(), QStringLiteral("VK-7370"));
}

TEST_F(ZPRBluetoothConnectorTest, SingleMeterFormsOpenItsFirstNameOrReportFailure)
{
    Accessory *noNames = attachFakeMeter(QStringLiteral("VK-7390"), {}, &sessions);
    connector.setResponseProtocol(&recorder);
    connector.setupConnection(noNames);
    // A meter without any protocol name is reported as a failure, unlike the search form, which
    // stays silent when nothing matches.
    EXPECT_EQ(recorder.setups, QList<bool>{false});

    // The first name is used even when it is not accepted.
    FakeSessionFactory s2;
    Accessory *m = attachFakeMeter(QStringLiteral("VK-7380"), {Other, P1}, &s2);
    connector.setupConnection(m);
    EXPECT_EQ(recorder.setups, (QList<bool>{false, true}));
    ASSERT_TRUE(s2.last);
    EXPECT_EQ(s2.last->protocolString(), Other);

    // By index: only accepted names, nothing for a bad index.
    connector.setSupportedProtocols({P1});
    // No meter stands at index 7, so the number of reports stays at two.
    connector.setupConnectionById(7);
    EXPECT_EQ(recorder.setups.size(), 2);
    // Index 1 is the second meter attached. Its first name is not accepted, so this form passes
    // over it and opens P1, where the direct form took the first name.
    connector.setupConnectionById(1);
    EXPECT_EQ(recorder.setups, (QList<bool>{false, true, true}));
    EXPECT_EQ(s2.last->protocolString(), P1);

    // By connection id: nothing opens, the current state is reported.
    connector.setupConnectionByConnectionID(42);
    // The link from the call before is still open, so the state reported is true.
    EXPECT_EQ(recorder.setups.last(), true);
    EXPECT_FALSE(connector.pendingWriteData().has_value());
}
} // namespace
