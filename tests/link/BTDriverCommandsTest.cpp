// Profile commands through the real chain over a pty: driver -> link manager -> session ->
// the meter's end of the pty.
#include "LinkFixture.h"
#include "EventWait.h"
#include "PtyPair.h"

#include "BTDriver.h"
#include "LogCapture.h"
#include "ZPRMobileConvertor.h"
#include "ZPRMobileManager.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {
constexpr int Timeout = kEventWaitMs;

QVariantMap field(qlonglong shift, qlonglong max)
{
    return {{QStringLiteral("shift"), shift}, {QStringLiteral("max"), max}, {QStringLiteral("min"), 0}};
}

// The "protocol" profile the driver loads: one send and one receive command.
QVariantMap protocolProfile()
{
    const QVariantMap set{
        {QStringLiteral("package_header"), QStringLiteral("a5fa")},
        {QStringLiteral("Config"),
         QVariantList{QVariantMap{{QStringLiteral("Bits"), QVariantMap{{QStringLiteral("key"), field(0, 255)}}}},
                      QVariantMap{{QStringLiteral("Bits"), QVariantMap{{QStringLiteral("lo"), field(0, 15)},
                                                                      {QStringLiteral("hi"), field(4, 15)}}},
                                  {QStringLiteral("total_length"), QVariantMap{{QStringLiteral("length"), 2}}}}}}};
    const QVariantMap status{{QStringLiteral("value"), QVariantMap{{QStringLiteral("begin"), 0}, {QStringLiteral("end"), 3}}}};
    return {{QStringLiteral("meter"), QVariantMap{{QStringLiteral("set"), set}, {QStringLiteral("status"), status}}}};
}

class BTDriverCommandsTest : public LinkFixture
{
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        conv().profiles().clear();
        conv().profiles().cacheProfile(QStringLiteral("protocol"), protocolProfile());
    }
    void TearDown() override
    {
        conv().profiles().clear();
        LinkFixture::TearDown();
    }
    static BTDriver &driver() { return BTDriver::defaultDriver(); }
    static ZPRMobileConvertor &conv() { return ZPRMobileConvertor::defaultConvertor(); }

    static QByteArray readAtLeast(PtyPair &pty, int n)
    {
        QByteArray received;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            received += pty.readAvailable();
            return received.size() >= n;
        }, Timeout)) << "only " << received.size() << " of " << n << " bytes arrived";
        return received;
    }
};

const QVariantMap values{{QStringLiteral("key"), QStringLiteral("2")},
                         {QStringLiteral("lo"), QStringLiteral("1")},
                         {QStringLiteral("hi"), QStringLiteral("3")}};

} // namespace

TEST_F(BTDriverCommandsTest, WrittenCommandsArriveEncodedAtTheMeter)
{
    PtyPair pty;
    ASSERT_TRUE(pty.isValid());
    plug(pty.slavePath(), QStringLiteral("VK-7370"));
    ASSERT_TRUE(driver().initProfile(QStringLiteral("meter")));
    driver().setupBTEnvironment();
    ASSERT_TRUE(driver().isBluetoothConnected());

    // Plain form: the groups' bytes, no leading zero byte in the second group.
    driver().writeCommand(values, QStringLiteral("set"));
    EXPECT_EQ(readAtLeast(pty, 2), QByteArray::fromHex("0231"));
    // Head form: the hex text itself goes out, header first.
    driver().writeCommandWithHead(values, QStringLiteral("set"), true);
    EXPECT_EQ(readAtLeast(pty, 8), QByteArray("a5fa0231"));

    // A command that does not encode sends nothing and leaves the link working.
    LogCapture log;
    driver().writeCommand(values, QStringLiteral("nope"));
    EXPECT_TRUE(log.contains(QStringLiteral("did not encode")));
    driver().writeCommand(values, QStringLiteral("set"));
    EXPECT_EQ(readAtLeast(pty, 2), QByteArray::fromHex("0231"));
}

TEST_F(BTDriverCommandsTest, DriverForwardsConvertAndReceive)
{
    EXPECT_FALSE(driver().loadProfile(QStringLiteral("set")));  // nothing loaded yet
    ASSERT_TRUE(driver().initProfile(QStringLiteral("meter")));
    EXPECT_TRUE(driver().loadProfile(QStringLiteral("set")));
    EXPECT_FALSE(driver().loadProfile(QStringLiteral("nope")));
    EXPECT_FALSE(driver().initProfile(QStringLiteral("absent-module")));

    ASSERT_TRUE(driver().initProfile(QStringLiteral("meter")));
    // The driver's convert forms are the raw encoders: "total_length" pads the second group.
    EXPECT_EQ(driver().convertCommand(values, QStringLiteral("set")), QByteArray::fromHex("020031"));
    EXPECT_EQ(driver().convertCommandWithHead(values, QStringLiteral("set"), true), QByteArray("a5fa020031"));
    const QByteArray reply = QByteArray::fromHex("1234");
    const QVariantMap number{{QStringLiteral("value"), QStringLiteral("4660")}, {QStringLiteral("data_length"), QStringLiteral("2")}};
    EXPECT_EQ(driver().readData(reply, QStringLiteral("status")), number);
    EXPECT_EQ(driver().receive(reply, QStringLiteral("status")), number);
    EXPECT_EQ(driver().receiveHex(reply, QStringLiteral("status")).value(QStringLiteral("value")), QStringLiteral("1234"));

    // Without a session the manager's sends drop the bytes with a log line.
    LogCapture log;
    ZPRMobileManager::defaultManager().sendCommandForProtocol(values, QStringLiteral("set"), QStringLiteral("p"));
    ZPRMobileManager::defaultManager().sendCommandWithHeadForProtocol(values, QStringLiteral("set"), true,
                                                                      QStringLiteral("p"));
    EXPECT_EQ(log.count(QStringLiteral("nothing sent")), 2);
}
