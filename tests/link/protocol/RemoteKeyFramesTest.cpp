/*
 * Checks the bytes that a remote key press becomes for different device types, and the way those
 * bytes reach a channel. Frames are first compared directly, then sent through a recording
 * channel, passed in or registered as the shared one. Sending takes the model from the global
 * devicetype, so a test must set that first. The last table maps accessory names to the same type
 * codes.
 */
#include "DeviceType.h"
#include "LogCapture.h"
#include "RemoteDataChannel.h"
#include "RemoteKeyFrames.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct RecordingChannel : RemoteDataChannel
{
    void sendRemoteData(const QByteArray &bytes) override { sent.push_back(bytes); }
    std::vector<QByteArray> sent;
};

// Returns an optional so that table rows can tell a frame from std::nullopt, which means the key
// has no frame.
std::optional<QByteArray> hex(const char *text)
{
    return QByteArray::fromHex(text);
}

} // namespace

TEST(RemoteKeyFrames, FrameTable)
{
    struct Case { int deviceType; int key; bool longPress; std::optional<QByteArray> frame; };
    // Types 7380, 7390, 715 and 1000 use four bytes, and a long press changes nothing there. The
    // others use fifteen: the fourth byte is 0x22 for a long press and 0x02 otherwise, and the
    // seventh has bit key - 1 cleared, so key 3 gives 0xff - 0x04 = 0xfb. Keys 0 and -3 give 0x00
    // in that place.
    const Case cases[] = {
        {7380, 6, false, hex("b09000b1")},
        {7380, 6, true, hex("b09000b1")},
        {7390, 2, false, hex("b09400b1")},
        {715, 3, false, hex("b09100b1")},
        {1000, 4, false, hex("b09200b1")},
        {1000, 5, true, hex("b09300b1")},
        {7380, 1, false, std::nullopt},
        {7380, 9, false, hex("b00000b1")},
        {7370, 2, true, hex("a5faaa221111fd1111111111111111")},
        {7370, 2, false, hex("a5faaa021111fd1111111111111111")},
        {7370, 1, false, hex("a5faaa021111fe1111111111111111")},
        {7140, 3, false, hex("a5faaa021111fb1111111111111111")},
        {6052, 4, false, hex("a5faaa021111f71111111111111111")},
        {7260, 5, false, hex("a5faaa021111ef1111111111111111")},
        {0, 6, true, hex("a5faaa221111df1111111111111111")},
        {7370, 0, false, hex("a5faaa021111001111111111111111")},
        {7370, -3, true, hex("a5faaa221111001111111111111111")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.deviceType << " key " << c.key);
        EXPECT_EQ(RemoteKeyFrames::frame(c.deviceType, c.key, c.longPress), c.frame);
    }
}

TEST(RemoteKeyFrames, SendUsesTheModelAndLogs)
{
    LogCapture log;
    RecordingChannel channel;
    devicetype = 7370;
    RemoteKeyFrames::sendRemoteData(2, true, &channel);
    ASSERT_EQ(channel.sent.size(), 1u);
    EXPECT_EQ(channel.sent[0], QByteArray::fromHex("a5faaa221111fd1111111111111111"));
    EXPECT_TRUE(log.contains(QStringLiteral("sendData : a5 fa aa 22")));
    EXPECT_TRUE(log.contains(QStringLiteral("sendData2 : 15")));

    // Key 1 on a four-byte meter: nothing sent, nothing logged.
    log.clear();
    devicetype = 7380;
    RemoteKeyFrames::sendRemoteData(1, false, &channel);
    EXPECT_EQ(channel.sent.size(), 1u);
    EXPECT_TRUE(log.lines().isEmpty());

    // Through the shared channel; none registered means dropped with a log line.
    RemoteDataChannel::setShared(&channel);
    // devicetype is still 7380 from the step above, so key 6 gives the four-byte frame.
    RemoteKeyFrames::sendRemoteData(6, false);
    EXPECT_EQ(channel.sent.back(), QByteArray::fromHex("b09000b1"));
    RemoteDataChannel::setShared(nullptr);
    RemoteKeyFrames::sendRemoteData(6, false);
    EXPECT_EQ(channel.sent.size(), 2u);
    EXPECT_TRUE(log.contains(QStringLiteral("dropped")));
}

TEST(RemoteKeyFrames, DestroyedChannelUnregisters)
{
    {
        // The inner block ends the channel's life while it is still registered; without
        // unregistering, shared() would return a dangling pointer.
        RecordingChannel channel;
        RemoteDataChannel::setShared(&channel);
        EXPECT_EQ(RemoteDataChannel::shared(), &channel);
    }
    EXPECT_EQ(RemoteDataChannel::shared(), nullptr);
}

TEST(DeviceType, AccessoryNameTable)
{
    struct Case { const char *name; int type; };
    // Case is ignored but the whole name must match: a leading space or an added X falls back to
    // 1000, as does "VK-7140" without its B.
    const Case cases[] = {
        {"VK-7370", 7370}, {"vk-7370", 7370}, {"VK-7380", 7380}, {"VK-7140B", 7140},
        {"TL6052", 6052}, {"VK-7260BT", 7260}, {"Vk-715", 715}, {"VK-7390", 7390},
        {"VK-7370X", 1000}, {" VK-7370", 1000}, {"", 1000}, {"VK-7140", 1000},
    };
    for (const Case &c : cases)
        EXPECT_EQ(deviceTypeForAccessoryName(QString::fromLatin1(c.name)), c.type) << c.name;
}
