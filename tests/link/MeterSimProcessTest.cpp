// The link against the meter-sim tool running as its own process on a pty.
#include "LinkChain.h"
#include "EventWait.h"
#include "LinkFixture.h"
#include "MeterFamilies.h"
#include "MeterSimProcess.h"
#include "NotificationRecorder.h"
#include "QtPrinters.h"

#include "AccessoryManager.h"
#include "BTDriver.h"
#include "DeviceType.h"
#include "RemoteKeyFrames.h"
#include "ZPRMobileManager.h"

#include <QTest>

#ifdef ZOVA_HAVE_METER_SIM_LIB
#include "MeterSimulator.h"
#endif

#include <gtest/gtest.h>

namespace {
constexpr int Timeout = kEventWaitMs;

class MeterSimProcessTest : public LinkFixture
{
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        if (!MeterSimProcess::available())
            GTEST_SKIP() << "meter-sim was not built";
    }
    static BTDriver &driver() { return BTDriver::defaultDriver(); }

    // Starts a simulator on a new pty and configures it as the meter.
    bool plugSimulator(MeterSimProcess &sim, int model, const QString &name)
    {
        if (!sim.startOnPty(model))
            return false;
        plug(sim.firstLine(), name);
        return true;
    }
};

TEST_F(MeterSimProcessTest, UnplugPostsLostOnceAndRestartSetsTheLinkUpAgain)
{
    LinkChain chain;
    NotificationRecorder notes;
    {
        MeterSimProcess sim;
        ASSERT_TRUE(plugSimulator(sim, 7370, QStringLiteral("VK-7370")));
        driver().setupBTEnvironment();
        ASSERT_EQ(notes.setups.value(notes.setups.size() - 1, -1), 1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return chain.records.size() >= 3; }, Timeout));

        sim.stop(); // the meter goes away
        EXPECT_TRUE(QTest::qWaitFor([&] { return notes.lost > 0; }, Timeout));
        // The link lets go of the device however busy the machine is; until then the next
        // simulator's pty may get this one's number while the device's lock is still held.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !driver().isBluetoothConnected() && !ZPRMobileManager::defaultManager().communicator(); },
            Timeout));
        QTest::qWait(300);
        EXPECT_EQ(notes.lost, 1);
    }
    flushDeferredDeletes();

    const qsizetype before = chain.records.size();
    notes.clear();
    MeterSimProcess again;
    ASSERT_TRUE(plugSimulator(again, 7370, QStringLiteral("VK-7370")));
    driver().setupBTEnvironment();
    EXPECT_EQ(notes.setups.value(notes.setups.size() - 1, -1), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return chain.records.size() >= before + 3; }, Timeout));
    EXPECT_EQ(notes.lost, 0);
    again.stop();
}

struct KeyCase
{
    int model;
    const char *name;
    int key;
    bool longPress;
    const char *frame;
};

class MeterSimKeyTest : public MeterSimProcessTest, public ::testing::WithParamInterface<KeyCase>
{
};

TEST_P(MeterSimKeyTest, RemoteKeyFrameArrivesByteForByte)
{
    const KeyCase c = GetParam();
    MeterSimProcess sim;
    ASSERT_TRUE(plugSimulator(sim, c.model, QString::fromLatin1(c.name)));
    driver().setupBTEnvironment();
    ASSERT_TRUE(driver().isBluetoothConnected());
    RemoteKeyFrames::sendRemoteData(c.key, c.longPress);
    const QString expected = QStringLiteral("meter-sim: key frame ") + QString::fromLatin1(c.frame);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sim.log().contains(expected); }, Timeout)) << sim.log().toStdString();
    sim.stop();
}

INSTANTIATE_TEST_SUITE_P(Keys, MeterSimKeyTest,
                         ::testing::Values(KeyCase{7370, "VK-7370", 2, true, "a5 fa aa 22 11 11 fd 11 11 11 11 11 11 11 11"},
                                           KeyCase{7140, "VK-7140B", 6, false, "a5 fa aa 02 11 11 df 11 11 11 11 11 11 11 11"},
                                           KeyCase{7380, "VK-7380", 6, false, "b0 90 00 b1"}),
                         [](const ::testing::TestParamInfo<KeyCase> &info) {
                             return "Model" + std::to_string(info.param.model);
                         });
#ifdef ZOVA_HAVE_METER_SIM_LIB
class MeterSimSplitTest : public MeterSimProcessTest, public ::testing::WithParamInterface<MeterFamily>
{
};

// A busy serial line: meter-sim writes its frames in random pieces and joined. Every frame
// the link reads is found, none is invented, and the readings are those of whole chunks:
// one unbroken run of what the same seeded meter sends.
TEST_P(MeterSimSplitTest, FramesInPiecesAndJoinedGiveTheReadingsOfWholeFrames)
{
    const MeterFamily c = GetParam();
    constexpr quint32 Seed = 12;
    MeterSimProcess sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--model"), QString::number(c.model), QStringLiteral("--pty"),
                           QStringLiteral("--rate"), QStringLiteral("50"), QStringLiteral("--split"),
                           QStringLiteral("--seed"), QString::number(Seed)}));
    LinkChain chain;
    NotificationRecorder notes;
    plug(sim.firstLine(), QString::fromLatin1(c.name));
    driver().setupBTEnvironment();
    ASSERT_EQ(notes.setups.value(notes.setups.size() - 1, -1), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return chain.records.size() >= 40; }, 3 * Timeout)) << chain.records.size();
    sim.stop();

    MeterSimulator meter(c.model);
    meter.setSeed(Seed);
    QList<QByteArray> frames;
    for (int i = 0; i < 2000; ++i)
        frames << meter.nextChunk();
    const QList<ReadingRecord> sent = decodeChunks(frames);
    ASSERT_EQ(sent.size(), frames.size());
    const QList<ReadingRecord> got = chain.records;
    ASSERT_FALSE(got.isEmpty());
    bool run = false;
    for (qsizetype start = 0; start + got.size() <= sent.size() && !run; ++start)
        run = sent.mid(start, got.size()) == got;
    EXPECT_TRUE(run) << got.size() << " readings are no unbroken run of the meter's";
}

INSTANTIATE_TEST_SUITE_P(Families, MeterSimSplitTest, everyMeterFamily(), meterFamilyName);
#endif
} // namespace
