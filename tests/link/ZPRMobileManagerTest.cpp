/*
 * Drives the process-wide manager from both sides: fake meters and byte streams play the hardware
 * below it, and one recording object receives its delegate calls above. A test attaches a meter,
 * queries for it, which creates a communicator, and then sets up the session on that communicator.
 * From there bytes, losses and sends pass through the fake session, and the recorded text shows
 * which calls came out and in what order. The manager is a singleton, so each test configures it
 * afresh in the fixture before use.
 */
#include "FakeAccessorySession.h"
#include "LinkFixture.h"
#include "QtPrinters.h"
#include "NotificationRecorder.h"

#include "AccessoryManager.h"
#include "LogCapture.h"
#include "ZPRMobileManager.h"
#include "ZPRMobileManagerAccessoryDelegate.h"
#include "ZPRMobileManagerDataDelegate.h"
#include "ZPRMobileManagerSessionDelegate.h"

#include <gtest/gtest.h>

namespace {
const QString P1 = QStringLiteral("com.zova.meter.p1");

// One object for all three delegate roles; records calls as text in order.
struct DelegateLog : ZPRMobileManagerAccessoryDelegate, ZPRMobileManagerDataDelegate, ZPRMobileManagerSessionDelegate
{
    // The short form of a report is recorded without protocol text, the long form with a "2" in
    // its tag, so a list shows which overload ran.
    void accessoryDidConnect(Accessory *a) override { calls << QStringLiteral("connect:") + a->name(); }
    void accessoryDidConnectProtocol(Accessory *a, const QString &p) override
    {
        // Both values go into a single arg call, so a percent sign inside the meter's name is not
        // taken for a second placeholder.
        calls << QStringLiteral("connect2:%1:%2").arg(a->name(), p);
    }
    void receiveData(const QByteArray &b) override { calls << QStringLiteral("data:") + QString::fromLatin1(b); }
    void receiveDataProtocol(const QByteArray &b, const QString &p) override
    {
        calls << QStringLiteral("data2:%1:%2").arg(QString::fromLatin1(b), p);
    }
    // The bool is formatted as a number, so success reads "setup:1" and failure "setup:0".
    void connectionSessionWasSetup(bool c) override { calls << QStringLiteral("setup:%1").arg(c); }
    void connectionSessionWasSetupProtocol(bool c, const QString &p) override
    {
        calls << QStringLiteral("setup2:%1:%2").arg(c).arg(p);
    }
    void connectionWasDisconnected() override { calls << QStringLiteral("lost"); }
    void connectionWasDisconnected(const QString &p) override { calls << QStringLiteral("lost2:") + p; }
    void connectionWasFailed() override { calls << QStringLiteral("failed"); }

    // One list for all roles keeps the order between them, which separate lists would lose.
    QStringList calls;
};

class ZPRMobileManagerTest : public LinkFixture
{
protected:
    // The base set-up runs first, and the manager is configured on top of it. All three roles
    // point at the same member, which lives as long as the test.
    void SetUp() override
    {
        LinkFixture::SetUp();
        manager().setSupportedProtocols({P1});
        manager().setAccessoryDelegate(&delegates);
        manager().setDataDelegate(&delegates);
        manager().setSessionDelegate(&delegates);
    }
    static ZPRMobileManager &manager() { return ZPRMobileManager::defaultManager(); }
    // Brings a test to an open session with an empty call list. It returns void because the fatal
    // assertions need that; when one fails it leaves only this helper, not the test that called
    // it.
    void open()
    {
        meter = attachFakeMeter(QStringLiteral("VK-7370"), {P1}, &sessions);
        // The query has to come before the set-up: it leaves the communicator that the next call
        // opens.
        ASSERT_TRUE(manager().hasConnectedAccessory().has_value());
        manager().setupCommunicationSession();
        ASSERT_TRUE(manager().isConnected());
        // Drops the connect and setup reports, so that a test compares only what it causes itself.
        delegates.calls.clear();
    }

    DelegateLog delegates;
    FakeSessionFactory sessions;
    // Becomes null by itself if the accessory is deleted.
    QPointer<Accessory> meter;
};

// A query that finds nothing still replaces the communicator: it exists afterwards but is not
// connected.
TEST_F(ZPRMobileManagerTest, QueryWithoutMeterAnswersNoneAndLeavesFreshCommunicator)
{
    EXPECT_FALSE(manager().hasConnectedAccessory().has_value());
    ASSERT_NE(manager().communicator(), nullptr);
    EXPECT_FALSE(manager().isConnected());
    EXPECT_TRUE(manager().getDeviceAccessories().isEmpty());
}

TEST_F(ZPRMobileManagerTest, QueryClosesOpenSessionSilently)
{
    open();
    QPointer<FakeAccessorySession> old = sessions.last;
    ZPRMobileCommunicator *before = manager().communicator();
    const std::optional<QVariantMap> description = manager().hasConnectedAccessory();
    ASSERT_TRUE(description.has_value());
    EXPECT_EQ(description->value(QStringLiteral("name")).toString(), QStringLiteral("VK-7370"));
    // Even a query that finds the same meter again builds a new communicator, so a caller must not
    // keep the pointer across it.
    EXPECT_NE(manager().communicator(), before);
    EXPECT_FALSE(manager().isConnected());
    // The replaced session is closed but not yet deleted here, so its input stream can still be
    // examined.
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->input.opened);
    EXPECT_TRUE(delegates.calls.isEmpty());
    // The old session's meter leaving later reaches nobody.
    NotificationRecorder notes;
    AccessoryManager::sharedAccessoryManager().accessoryLost(meter);
    EXPECT_TRUE(delegates.calls.isEmpty());
    EXPECT_EQ(notes.count(Notifications::AccessoryDisconnectName), 0);
}

// With one meter attached, 0 is the sole valid index; -1 and 1 answer none.
TEST_F(ZPRMobileManagerTest, IndexedQueries)
{
    attachFakeMeter(QStringLiteral("VK-7370"), {P1}, &sessions);
    EXPECT_FALSE(manager().hasConnectedAccessory(-1).has_value());
    EXPECT_FALSE(manager().hasConnectedAccessory(1).has_value());
    EXPECT_TRUE(manager().hasConnectedAccessory(0).has_value());
    EXPECT_TRUE(manager().getConnectedAccessory(0).has_value());
    // Listing the paired meters is a pure lookup: unlike the queries above, it leaves the
    // communicator in place.
    ZPRMobileCommunicator *kept = manager().communicator();
    EXPECT_EQ(manager().hasPairedAccessories().size(), 1);
    EXPECT_EQ(manager().communicator(), kept);
}

TEST_F(ZPRMobileManagerTest, ReportsReachDelegatesInBothFormsWithProtocolText)
{
    // This text matches nothing the meter announces, yet the session opens: it is a label handed
    // on in the long reports, not the key for choosing a meter.
    manager().setProtocolStr(QStringLiteral("proto"));
    meter = attachFakeMeter(QStringLiteral("VK-7370"), {P1}, &sessions);
    delegates.calls.clear();
    manager().hasConnectedAccessory();
    manager().setupCommunicationSession();
    // The bytes must be in place before the event fires, as the event is what makes the reader
    // fetch them.
    sessions.last->input.incoming = "ab";
    sessions.last->input.fire(ByteStream::HasBytesAvailable);
    EXPECT_EQ(delegates.calls, (QStringList{QStringLiteral("setup:1"), QStringLiteral("setup2:1:proto"),
                                            QStringLiteral("data:ab"), QStringLiteral("data2:ab:proto")}));
}

TEST_F(ZPRMobileManagerTest, DisconnectionReachesDelegateBeforeLibraryNotification)
{
    open();
    NotificationRecorder notes;
    // Posts go into the same list as the delegate calls, which makes their relative order
    // comparable.
    notes.onPost = [&](const QString &name) { delegates.calls << QStringLiteral("posted:") + name; };
    AccessoryManager::sharedAccessoryManager().accessoryLost(meter);
    EXPECT_EQ(delegates.calls, (QStringList{QStringLiteral("lost"), QStringLiteral("lost2:"),
                                            QStringLiteral("posted:Notification_Accessory_Disconnect_Name")}));
}

TEST_F(ZPRMobileManagerTest, SendsGoOutOnlyWhileSessionCanTakeThem)
{
    LogCapture log;
    manager().sendData("no communicator");
    open();
    sessions.last->output.space = false;
    EXPECT_FALSE(manager().isConnected()); // open, but no space now
    manager().sendData("no space");
    sessions.last->output.space = true;
    manager().sendData("sent");
    EXPECT_EQ(sessions.last->output.written, QByteArray("sent"));
    manager().dismissCommunication();
    EXPECT_EQ(manager().communicator(), nullptr);
    manager().sendData("after dismiss");
    // The session may already be gone after the dismissal; then the comparison is trivially true
    // and the count of drops below carries the check.
    EXPECT_EQ(sessions.last ? sessions.last->output.written : QByteArray("sent"), QByteArray("sent"));
    // One drop each for the send without a communicator, the one without space and the one after
    // the dismissal.
    EXPECT_EQ(log.count(QStringLiteral("dropped")), 3);
}

TEST_F(ZPRMobileManagerTest, NewMeterReachesAccessoryDelegateOnlyWithAcceptedName)
{
    FakeSessionFactory other;
    attachFakeMeter(QStringLiteral("VK-7140B"), {QStringLiteral("com.example.other")}, &other);
    attachFakeMeter(QStringLiteral("VK-7390"), {}, &other);
    EXPECT_TRUE(delegates.calls.isEmpty());
    // Neither meter above announces P1 and neither is reported. This one lists it second, so its
    // place in the list does not matter.
    attachFakeMeter(QStringLiteral("VK-7370"), {QStringLiteral("x"), P1}, &sessions);
    EXPECT_EQ(delegates.calls, (QStringList{QStringLiteral("connect:VK-7370"), QStringLiteral("connect2:VK-7370:")}));
}

// Dismissing from inside the report means the communicator's own code is still on the call stack,
// so deleting it at once would return into a destroyed object.
TEST_F(ZPRMobileManagerTest, CommunicatorTornDownInsideItsOwnDisconnectReport)
{
    open();
    QPointer<ZPRMobileCommunicator> communicator = manager().communicator();
    struct TearDown : ZPRMobileManagerSessionDelegate
    {
        void connectionWasDisconnected() override { ZPRMobileManager::defaultManager().dismissCommunication(); }
    } tearDown;
    manager().setSessionDelegate(&tearDown);
    AccessoryManager::sharedAccessoryManager().accessoryLost(meter);
    EXPECT_EQ(manager().communicator(), nullptr);
    EXPECT_TRUE(communicator); // deleted later, not under its own report
    flushDeferredDeletes();
    EXPECT_FALSE(communicator);
}

// The fetch calls hand ownership to the caller, hence the unique pointers. The result has a
// connector but no receiver, and the manager does not adopt it as its own communicator.
TEST_F(ZPRMobileManagerTest, FetchedCommunicatorsAreNotWired)
{
    std::unique_ptr<ZPRMobileCommunicator> bt(manager().fetchBTCommunication(QVariant()));
    std::unique_ptr<ZPRMobileCommunicator> socket(manager().fetchSocketCommunication(QStringLiteral("127.0.0.1"), 1, QVariant()));
    ASSERT_TRUE(bt && socket);
    EXPECT_EQ(bt->communicateProtocol(), nullptr);
    EXPECT_NE(bt->connector(), nullptr);
    EXPECT_NE(socket->connector(), nullptr);
    EXPECT_EQ(manager().communicator(), nullptr);
}
} // namespace
