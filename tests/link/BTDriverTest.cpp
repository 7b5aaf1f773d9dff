/*
 * Drives the shared BTDriver against fake meters and checks what it reports and what reaches the
 * streams. A test usually plugs in a meter and starts the environment, which asks the accessory's
 * session factory for a session; results then come out through posted notifications, the driver's
 * delegate and the log. Driver and managers are shared instances, so a recorder made after the
 * start leaves out the start's own posts, and the delegate has to be taken off again after each
 * test.
 */
#include "FakeAccessorySession.h"
#include "LinkFixture.h"
#include "QtPrinters.h"
#include "NotificationRecorder.h"

#include "AccessoryManager.h"
#include "BTDriver.h"
#include "BTDriverDelegate.h"
#include "DeviceType.h"
#include "LogCapture.h"
#include "RemoteDataChannel.h"
#include "RemoteKeyFrames.h"
#include "ZPRMobileManager.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
const QString P1 = QStringLiteral("com.zova.meter.p1"); // the name Info.plist accepts

// Writes each callback as text with the flag as 1 or 0, so one list comparison checks calls,
// arguments and order together.
struct DriverDelegateLog : BTDriverDelegate
{
    void accessoryWasConnected(bool c) override { calls << QStringLiteral("accessory:%1").arg(c); }
    void connectionWasSetup(bool c) override { calls << QStringLiteral("setup:%1").arg(c); }
    void connectionWasLost() override { calls << QStringLiteral("lost"); }
    QStringList calls;
};

class BTDriverTest : public LinkFixture
{
protected:
    void TearDown() override
    {
        // The delegates are locals of the tests and are already destroyed here, while the driver
        // lives on. Clearing the pointer before the base teardown keeps any callback from reaching
        // a dead object.
        driver().setDelegate(nullptr);
        LinkFixture::TearDown();
    }
    static BTDriver &driver() { return BTDriver::defaultDriver(); }
    Accessory *plugIn(const QStringList &protocols = {P1}) { return attachFakeMeter(QStringLiteral("VK-7370"), protocols, &sessions); }

    // The factory handed to the accessory keeps a pointer to this object, so it has to outlive any
    // session request; as a fixture member it lasts through TearDown.
    FakeSessionFactory sessions;
};

TEST_F(BTDriverTest, SetupIsPostedBeforeTheStartReturns)
{
    plugIn();
    NotificationRecorder early;
    driver().setupBTEnvironment();
    NotificationRecorder late;
    // The test runs no event loop between the start and this check, so the post must have been
    // made inside the call. The second recorder, created right after it, has nothing left to see.
    EXPECT_EQ(early.setups, QList<int>{1});
    EXPECT_TRUE(late.names.isEmpty());
    EXPECT_TRUE(driver().isBluetoothConnected());
}

TEST_F(BTDriverTest, StartWithoutMeterPostsNothingAndLeavesUnconnectedCommunicator)
{
    NotificationRecorder notes;
    LogCapture log;
    driver().setupBTEnvironment();
    EXPECT_TRUE(notes.names.isEmpty());
    // A communicator exists even without a meter, so its presence does not mean there is a
    // connection.
    EXPECT_NE(ZPRMobileManager::defaultManager().communicator(), nullptr);
    EXPECT_FALSE(driver().isBluetoothConnected());
    EXPECT_TRUE(log.contains(QStringLiteral("target:")));
}

TEST_F(BTDriverTest, RestartReplacesOpenSessionSilentlyAndReportsTheNewOne)
{
    plugIn();
    driver().setupBTEnvironment();
    // A QPointer, because the restart drops this session and the test looks at it afterwards.
    QPointer<FakeAccessorySession> first = sessions.last;
    NotificationRecorder notes;
    driver().setupBTEnvironment();
    // The exact list shows that replacing the session posts no loss, only the new setup.
    EXPECT_EQ(notes.names, QStringList{QString(Notifications::ConnectionSetup)});
    EXPECT_EQ(notes.setups, QList<int>{1});
    EXPECT_EQ(sessions.sessionsMade, 2);
    // The old session is closed at once, but the object must still exist here for its stream to be
    // read.
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->input.opened);
}

TEST_F(BTDriverTest, RefusedSessionIsPostedAsFailure)
{
    // Has to be set before the start, since the factory looks at it when a session is requested.
    sessions.refuse = true;
    plugIn();
    NotificationRecorder notes;
    DriverDelegateLog delegate;
    driver().setDelegate(&delegate);
    driver().setupBTEnvironment();
    EXPECT_EQ(notes.setups, QList<int>{0});
    EXPECT_EQ(delegate.calls, QStringList{QStringLiteral("setup:0")});
}

TEST_F(BTDriverTest, MeterThatWasNeverSetUpGoingAwayPostsNoLoss)
{
    sessions.refuse = true;
    Accessory *meter = plugIn();
    DriverDelegateLog delegate;
    driver().setDelegate(&delegate);
    driver().setupBTEnvironment();
    NotificationRecorder notes;
    // The failed start has already logged setup:0; clearing it leaves only what the unplugging
    // causes.
    delegate.calls.clear();
    AccessoryManager::sharedAccessoryManager().accessoryLost(meter);
    EXPECT_TRUE(notes.names.isEmpty());
    EXPECT_TRUE(delegate.calls.isEmpty());
}

TEST_F(BTDriverTest, MeterWithoutAcceptedNameIsLoggedAndNothingPosted)
{
    plugIn({QStringLiteral("com.example.other")});
    NotificationRecorder notes;
    LogCapture log;
    driver().setupBTEnvironment();
    EXPECT_TRUE(notes.names.isEmpty());
    // The name is checked before the factory is called, so not even a refused session is
    // attempted.
    EXPECT_EQ(sessions.sessionsMade, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("VK-7370")));
}

TEST_F(BTDriverTest, MissingAcceptedListNeverOpensASession)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Info.plist"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A well-formed list without the accepted-protocols key. The meter offers P1, so only the
    // missing key can keep the session from opening.
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleName</key><string>ZOVA Meter</string></dict></plist>\n");
    file.close();
    AccessoryManager::setBundleInfoPath(path);
    plugIn();
    NotificationRecorder notes;
    LogCapture log;
    driver().setupBTEnvironment();
    EXPECT_TRUE(notes.names.isEmpty());
    EXPECT_EQ(sessions.sessionsMade, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("UISupportedExternalAccessoryProtocols")));
}

TEST_F(BTDriverTest, ChunksArePostedAsBytes)
{
    plugIn();
    driver().setupBTEnvironment();
    NotificationRecorder notes;
    // The bytes must be in place before the event is fired, because the event only announces them
    // and the receiver then reads them from the stream.
    sessions.last->input.incoming = QByteArray::fromHex("f0aa55");
    sessions.last->input.fire(ByteStream::HasBytesAvailable);
    EXPECT_EQ(notes.chunks, QList<QByteArray>{QByteArray::fromHex("f0aa55")});
}

TEST_F(BTDriverTest, UnplugPostsLostOnceThenTearsDownAndNoMoreDataArrives)
{
    Accessory *meter = plugIn();
    DriverDelegateLog delegate;
    driver().setDelegate(&delegate);
    driver().setupBTEnvironment();
    QPointer<FakeAccessorySession> session = sessions.last;
    delegate.calls.clear();
    NotificationRecorder notes;
    QStringList order;
    // Notes at each post whether the communicator still exists, which shows on which side of the
    // teardown the post falls.
    notes.onPost = [&](const QString &name) {
        order << name + (ZPRMobileManager::defaultManager().communicator() ? QStringLiteral("+link") : QString());
    };
    AccessoryManager::sharedAccessoryManager().accessoryLost(meter);
    // The repeated report must add neither a second loss nor further delegate calls.
    AccessoryManager::sharedAccessoryManager().accessoryLost(meter);
    EXPECT_EQ(notes.lost, 1);
    // Observers of the loss run while the link still stands; the driver dismisses it on
    // the library notification that follows (it observes that one before this recorder).
    EXPECT_EQ(order, (QStringList{QStringLiteral("Notification_Connection_Lost+link"),
                                  QStringLiteral("Notification_Accessory_Disconnect_Name")}));
    EXPECT_EQ(ZPRMobileManager::defaultManager().communicator(), nullptr);
    EXPECT_EQ(delegate.calls, (QStringList{QStringLiteral("lost"), QStringLiteral("accessory:0")}));
    ASSERT_TRUE(session);
    // The session object is still alive at this point, so the event can be fired, but nothing may
    // pass the bytes on any more.
    session->input.incoming = "late";
    session->input.fire(ByteStream::HasBytesAvailable);
    EXPECT_TRUE(notes.chunks.isEmpty());
    // Deletion is deferred, so the QPointer turns null only after the pending deletes have run.
    flushDeferredDeletes();
    EXPECT_FALSE(session);
}

TEST_F(BTDriverTest, DestroyEnvironmentPostsNothing)
{
    plugIn();
    driver().setupBTEnvironment();
    NotificationRecorder notes;
    driver().destroyEnviroment();
    EXPECT_FALSE(driver().isBluetoothConnected());
    EXPECT_TRUE(notes.names.isEmpty());
}

TEST_F(BTDriverTest, NewMeterStartsTheLink)
{
    DriverDelegateLog delegate;
    driver().setDelegate(&delegate);
    // Without this start the driver would not hear of the meter attached below; no second start is
    // needed for the link to come up.
    driver().setupBTEnvironment(); // registers the driver as the manager's delegates
    NotificationRecorder notes;
    plugIn();
    EXPECT_EQ(delegate.calls, (QStringList{QStringLiteral("accessory:1"), QStringLiteral("setup:1")}));
    EXPECT_EQ(notes.setups, QList<int>{1});
    EXPECT_TRUE(driver().isBluetoothConnected());
}

TEST_F(BTDriverTest, HexAndRemoteKeySendsReachTheMeter)
{
    plugIn();
    driver().setupBTEnvironment();
    const std::optional<QByteArray> sent = driver().sendHexData(QStringLiteral("B0 94 00 B1"));
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(*sent, QByteArray::fromHex("b09400b1"));
    // Three hex digits do not make whole bytes, so no value is returned, and the check on the
    // written bytes below shows nothing was sent.
    EXPECT_FALSE(driver().sendHexData(QStringLiteral("B0 9")).has_value());

    ASSERT_EQ(RemoteDataChannel::shared(), &driver());
    // The key frame depends on this global, which is put back to 0 straight after the send so that
    // it does not carry over into other tests.
    devicetype = 7370;
    RemoteKeyFrames::sendRemoteData(RemoteKeyFrames::Range, true);
    devicetype = 0;
    EXPECT_EQ(sessions.last->output.written,
              QByteArray::fromHex("b09400b1") + QByteArray::fromHex("a5faaa221111fd1111111111111111"));
}

TEST_F(BTDriverTest, SendWithoutSessionIsDroppedWithLogLine)
{
    LogCapture log;
    driver().send("\x01\x02");
    driver().destroyEnviroment();
    driver().sendHexData(QStringLiteral("b0 90 00 b1"));
    // One line for each send: the first before any start, the second after the environment was
    // destroyed.
    EXPECT_EQ(log.count(QStringLiteral("dropped")), 2);
}

TEST_F(BTDriverTest, ParameterisedStartPassesProtocolTextAlong)
{
    plugIn();
    NotificationRecorder notes;
    LogCapture log;
    driver().setupBTEnvironment(QStringLiteral("proto"));
    EXPECT_EQ(notes.setups, QList<int>{1});
    EXPECT_EQ(ZPRMobileManager::defaultManager().protocolStr(), QStringLiteral("proto"));
    EXPECT_FALSE(log.contains(QStringLiteral("target:")));
    // This start leaves the query false even with the meter attached and its session set up, so it
    // cannot stand in for isBluetoothConnected.
    EXPECT_FALSE(driver().hasConnectedAccessories());
}
} // namespace
