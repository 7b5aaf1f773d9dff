// The real chain over a pty: simulated meter -> serial session -> connector -> link manager
// -> driver -> "Notification_Receive_Data" -> frame finder -> readings.
#include "LinkChain.h"
#include "EventWait.h"
#include "LinkFixture.h"
#include "MeterFamilies.h"
#include "NotificationRecorder.h"
#include "PtyPair.h"
#include "QtPrinters.h"

#include "AccessoryManager.h"
#include "BTDriver.h"
#include "DeviceType.h"
#include "LogCapture.h"
#include "WithoutFileOverride.h"
#include "ZPRMobileManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QRandomGenerator>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

#ifdef ZOVA_HAVE_METER_SIM_LIB
#include "MeterSimulator.h"
#endif

namespace {
constexpr int Timeout = kEventWaitMs;

// Short names for the process-wide driver and accessory manager, whose state LinkFixture resets
// around each test.
class LinkPtyTest : public LinkFixture
{
protected:
    static BTDriver &driver() { return BTDriver::defaultDriver(); }
    static AccessoryManager &accessories() { return AccessoryManager::sharedAccessoryManager(); }
};

#ifdef ZOVA_HAVE_METER_SIM_LIB
class LinkPtyFamilyTest : public LinkPtyTest, public ::testing::WithParamInterface<MeterFamily>
{
};

// Keeps each chunk the simulator emits and decodes the list with a separate finder. The readings
// that came through the pty are then compared with that result, so the check does not depend on
// how the reads cut the stream.
TEST_P(LinkPtyFamilyTest, FramesFromTheMeterArriveAsTheReadingsItSent)
{
    const MeterFamily family = GetParam();
    PtyPair pty;
    ASSERT_TRUE(pty.isValid());
    MeterSimulator simulator(family.model);
    simulator.setRate(20);
    // The simulator plays the meter on the master side, while the link opens the slave by its path
    // like a real device.
    simulator.attachFd(pty.masterFd());
    QList<QByteArray> sent;
    QObject::connect(&simulator, &MeterSimulator::chunkSent, [&sent](const QByteArray &c) { sent << c; });

    LinkChain chain;
    NotificationRecorder notes;
    plug(pty.slavePath(), QString::fromLatin1(family.name));
    driver().setupBTEnvironment();
    // With no report at all, value() gives -1, so the check fails instead of reading past the end.
    ASSERT_EQ(notes.setups.value(0, -1), 1);

    simulator.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return chain.records.size() >= 6; }, Timeout)) << chain.records.size();
    simulator.stop();
    QTest::qWait(100); // frames still in the pty

    const QList<ReadingRecord> expected = decodeChunks(sent);
    // Frames sent last may not have been read yet, so the link may have fewer readings than were
    // sent. With 8 sent and 7 arrived, the first 7 are compared.
    ASSERT_GE(expected.size(), chain.records.size());
    // However the reads joined or split the frames, none is missed or altered.
    EXPECT_EQ(chain.records, expected.mid(0, chain.records.size()));
    for (const ReadingRecord &record : std::as_const(chain.records))
        EXPECT_TRUE(record.dataValue.has_value());
    EXPECT_EQ(notes.lost, 0);
}

INSTANTIATE_TEST_SUITE_P(Families, LinkPtyFamilyTest, everyMeterFamily(), meterFamilyName);

// Noise goes in first and two good frames after it. The link has to stay up, and the finder has to
// pick up the frames again.
TEST_F(LinkPtyTest, RandomBytesBetweenFramesLeaveTheLinkWorking)
{
    PtyPair pty;
    ASSERT_TRUE(pty.isValid());
    LinkChain chain;
    NotificationRecorder notes;
    LogCapture log;
    plug(pty.slavePath(), QStringLiteral("VK-7370"));
    driver().setupBTEnvironment();
    ASSERT_EQ(notes.setups, QList<int>{1});

    // A fixed seed gives the same 3000 bytes in each run, so a failure can be repeated.
    QRandomGenerator random(7);
    QByteArray noise(3000, '\0');
    for (char &c : noise)
        c = char(random.bounded(256));
    ASSERT_TRUE(pty.write(noise));
    // Waits on the byte total rather than the number of chunks, because the reads may cut the
    // noise anywhere.
    EXPECT_TRUE(QTest::qWaitFor([&] { return chain.bytes >= noise.size(); }, Timeout));
    EXPECT_TRUE(log.contains(QStringLiteral("zova.frames: "))); // the frame finder says what it dropped

    MeterSimulator simulator(7370);
    const QByteArray frame = simulator.nextChunk();
    // Noise may happen to decode as readings, so the two good frames are counted from here.
    const qsizetype before = chain.records.size();
    QTest::qWait(50);
    // Both frames go out in one write, so the finder also has to part them.
    ASSERT_TRUE(pty.write(frame + frame));
    EXPECT_TRUE(QTest::qWaitFor([&] { return chain.records.size() >= before + 2; }, Timeout));
    EXPECT_TRUE(driver().isBluetoothConnected());
    EXPECT_EQ(notes.lost, 0);
}
#endif

TEST_F(LinkPtyTest, SendsArriveByteForByteAtTheMeter)
{
    PtyPair pty;
    ASSERT_TRUE(pty.isValid());
    plug(pty.slavePath(), QStringLiteral("VK-7370"));
    driver().setupBTEnvironment();
    ASSERT_TRUE(driver().isBluetoothConnected());
    const QByteArray frame = QByteArray::fromHex("a5faaa021111df1111111111111111");
    driver().send(frame);
    QByteArray received;
    // readAvailable() takes the bytes out of the pty, so each check appends its share; the frame
    // may come in several pieces.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        received += pty.readAvailable();
        return received.size() >= frame.size();
    }, Timeout));
    EXPECT_EQ(received, frame);
}

TEST_F(LinkPtyTest, LargeSendIsQueuedInPartsAndAllOfItArrives)
{
    PtyPair pty;
    ASSERT_TRUE(pty.isValid());
    plug(pty.slavePath(), QStringLiteral("VK-7370"));
    driver().setupBTEnvironment();
    // Neighbouring bytes differ by 7, and the values repeat after 256 bytes. Index 37 gives 259,
    // which is stored as 3. Unlike a constant fill, this shows parts that were swapped or altered.
    QByteArray big(20000, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    driver().send(big); // more than the session queues at once
    QByteArray received;
    // Each check also frees room in the pty, which lets the parts still queued follow.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        received += pty.readAvailable();
        return received.size() >= big.size();
    }, Timeout));
    EXPECT_EQ(received, big);
}

TEST_F(LinkPtyTest, DeviceVanishingMidReadIsLostOnceAndTheLinkComesBack)
{
    LogCapture log;
    // Held by pointer so that the first pty can be destroyed before the second one is made.
    auto pty = std::make_unique<PtyPair>();
    ASSERT_TRUE(pty->isValid());
    LinkChain chain;
    NotificationRecorder notes;
    plug(pty->slavePath(), QStringLiteral("VK-7370"));
    driver().setupBTEnvironment();
    ASSERT_EQ(notes.setups, QList<int>{1});

    // Half a frame, then the device is gone.
    ASSERT_TRUE(pty->write(QByteArray::fromHex("f0aa5501020304")));
    // Waits for the half frame to arrive, so the link is known to be reading when the device goes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return chain.chunks > 0; }, Timeout));
    // Closing the master hangs up the slave side, which to the session looks like an unplugged
    // device.
    pty->closeMaster();
    EXPECT_TRUE(QTest::qWaitFor([&] { return notes.lost > 0; }, Timeout));
    // Leaves time for a second report; without the pause the count of one would prove little.
    QTest::qWait(200);
    EXPECT_EQ(notes.lost, 1);
    EXPECT_EQ(ZPRMobileManager::defaultManager().communicator(), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("lost")));
    pty.reset();
    // Objects of the old link that wait for deletion are destroyed here, before a new link is set
    // up.
    flushDeferredDeletes();

    // A new device for the meter: the link is set up again.
    PtyPair again;
    ASSERT_TRUE(again.isValid());
    notes.clear();
    plug(again.slavePath(), QStringLiteral("VK-7370"));
    driver().setupBTEnvironment();
    // The driver may already react to plug(), so more than one report is accepted and the last one
    // counts. On an empty list the index is -1 and value() answers -1.
    EXPECT_EQ(notes.setups.value(notes.setups.size() - 1, -1), 1);
    EXPECT_TRUE(driver().isBluetoothConnected());
}

TEST_F(LinkPtyTest, MissingDeviceIsReportedOnceAndPickedUpWhenItAppears)
{
    LogCapture log;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("meter0"));
    NotificationRecorder notes;
    driver().setupBTEnvironment(); // the driver listens for meters from now on
    plug(path, QStringLiteral("VK-7370"));
    // Two polls by hand and one more set-up give three chances to repeat the report, yet the log
    // may hold it once.
    accessories().refresh();
    accessories().refresh();
    driver().setupBTEnvironment();
    // None of the four recorded notifications may be posted for a meter that was not there.
    EXPECT_TRUE(notes.names.isEmpty());
    EXPECT_EQ(log.count(QStringLiteral("not found at ") + path), 1);

    PtyPair pty;
    ASSERT_TRUE(pty.isValid());
    // The system picks the pty's name, so a link is what makes the device appear at the path
    // configured earlier.
    ASSERT_TRUE(QFile::link(pty.slavePath(), path));
    // The once-a-second poll finds it and the link starts by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notes.setups.isEmpty(); }, Timeout));
    EXPECT_EQ(notes.setups.value(0, -1), 1);
    EXPECT_TRUE(driver().isBluetoothConnected());
}

// A device that is there but cannot be opened is no meter: no connect report, no link, one
// report per reason (not one a second), tried every second, linked about a second after it
// becomes usable.
struct UnusableDevice
{
    // Shown in failure messages and in the line printed for a skipped case.
    const char *name;
    // The cause expected both in the signal and in the list of unavailable meters.
    SerialDeviceCheck::Reason reason;
    // Makes `path` unusable; answers false to skip the case (with the reason in *skip).
    std::function<bool(const PtyPair &pty, const QString &path, QString *skip)> block;
    // Makes `path` lead to the pty's usable device.
    std::function<bool(const PtyPair &pty, const QString &path)> release;
};

// Makes path lead to the pty's slave by building a link beside it and moving that into place. If
// nothing stands at path, a rename is enough; otherwise the two names are exchanged and the old
// entry, now under the .new name, is removed.
bool linkTo(const PtyPair &pty, const QString &path)
{
    // In one step: a poll in between would find the path missing, a cause told of its own.
    const QString fresh = path + QStringLiteral(".new");
    // QFile::link fails if the name is taken, so a leftover from an earlier try goes first.
    QFile::remove(fresh);
    if (!QFile::link(pty.slavePath(), fresh))
        return false;
    // exists() follows links and answers false for a dangling one, so the link itself is asked
    // about as well.
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return QFile::rename(fresh, path);
    // QFile::rename does not replace an existing entry, and a plain rename cannot put a link over
    // a folder. The exchange does both without a moment in which path is missing.
    if (::renameat2(AT_FDCWD, QFile::encodeName(fresh).constData(), AT_FDCWD, QFile::encodeName(path).constData(),
                    RENAME_EXCHANGE) != 0)
        return false;
    const QFileInfo old(fresh); // what stood at the path before
    // A link to a folder is removed as a link; the recursive removal is for a real folder, so it
    // cannot reach into a link's target.
    return old.isDir() && !old.isSymLink() ? QDir(fresh).removeRecursively() : QFile::remove(fresh);
}

TEST_F(LinkPtyTest, UnusableDevicesAreToldOnceRetriedEachSecondAndLinkWhenUsable)
{
    // Both live outside the cases because block creates them and the obstacle has to last until
    // release or the end of the pass.
    std::unique_ptr<QSerialPort> holder;
    std::unique_ptr<WithoutFileOverride> restricted;
    const QList<UnusableDevice> cases = {
        {"busy in another program", SerialDeviceCheck::Reason::Busy,
         [&](const PtyPair &pty, const QString &path, QString *) {
             // QSerialPort opens a port for exclusive use, so the link's own attempt is refused
             // while holder has it open.
             holder = std::make_unique<QSerialPort>(pty.slavePath());
             return linkTo(pty, path) && holder->open(QIODevice::ReadWrite);
         },
         [&](const PtyPair &, const QString &) {
             holder.reset();
             return true;
         }},
        {"no permission", SerialDeviceCheck::Reason::NoPermission,
         [&](const PtyPair &pty, const QString &path, QString *skip) {
             if (::chmod(QFile::encodeName(pty.slavePath()).constData(), 0) != 0)
                 return false;
             // Mode 0 does not stop a process that may override file permissions, so that right is
             // given up until restricted is reset.
             restricted = std::make_unique<WithoutFileOverride>();
             if (!restricted->ok())
                 *skip = QStringLiteral("running as root and cannot drop CAP_DAC_OVERRIDE");
             return linkTo(pty, path);
         },
         [&](const PtyPair &pty, const QString &) {
             return ::chmod(QFile::encodeName(pty.slavePath()).constData(), 0620) == 0;
         }},
        {"not a terminal (/dev/null)", SerialDeviceCheck::Reason::NotSerial,
         [](const PtyPair &, const QString &path, QString *) { return QFile::link(QStringLiteral("/dev/null"), path); },
         linkTo},
        {"a folder", SerialDeviceCheck::Reason::Folder,
         [](const PtyPair &, const QString &path, QString *) { return QDir().mkpath(path); }, linkTo},
        {"a missing path", SerialDeviceCheck::Reason::Missing,
         [](const PtyPair &, const QString &, QString *) { return true; }, linkTo},
    };
    // Each pass blocks a path, checks that the meter is reported once and not linked, then
    // releases it and waits for the link. Pty, folder and recorders are new in each pass, so the
    // counts start from zero.
    for (const UnusableDevice &c : cases) {
        SCOPED_TRACE(c.name);
        PtyPair pty;
        ASSERT_TRUE(pty.isValid());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("meter0"));
        QString skip;
        ASSERT_TRUE(c.block(pty, path, &skip));
        if (!skip.isEmpty()) {
            // GTEST_SKIP would leave the whole test, so one case is passed over by hand. The mode
            // and the file right are restored first for the cases that follow.
            c.release(pty, path);
            restricted.reset();
            std::cout << "[  SKIPPED ] " << c.name << ": " << skip.toStdString() << std::endl;
            continue;
        }
        LogCapture log;
        NotificationRecorder notes;
        QSignalSpy connected(&accessories(), &AccessoryManager::accessoryConnected);
        QSignalSpy unavailable(&accessories(), &AccessoryManager::accessoryUnavailable);
        // The first call makes the driver listen before the meter is plugged in; the second asks
        // again with the unusable meter configured. Neither may lead to a set-up report.
        driver().setupBTEnvironment();
        plug(path, QStringLiteral("VK-7370"));
        driver().setupBTEnvironment();
        ASSERT_TRUE(QTest::qWaitFor([&] { return unavailable.size() > 0; }, Timeout));
        QTest::qWait(AccessoryManager::pollIntervalMs + 200); // at least one more poll, which tells nothing

        EXPECT_TRUE(accessories().connectedAccessories().isEmpty());
        EXPECT_EQ(connected.size(), 0);
        EXPECT_TRUE(notes.setups.isEmpty()) << notes.setups.size();
        EXPECT_FALSE(driver().isBluetoothConnected());
        ASSERT_EQ(unavailable.size(), 1);
        // The signal's second argument carries the failure.
        EXPECT_EQ(unavailable.first().at(1).value<SerialDeviceCheck::Failure>().reason, c.reason);
        ASSERT_EQ(accessories().unavailableMeters().size(), 1);
        EXPECT_EQ(accessories().unavailableMeters().first().failure.reason, c.reason);
        // A missing path is logged in other words than a device that cannot be opened, so both
        // texts are counted and the sum has to be one.
        EXPECT_EQ(log.count(QStringLiteral("cannot open meter VK-7370")) + log.count(QStringLiteral("not found at")), 1);

        // Usable again, it links on a later poll with no new plug; how soon is the MeterRelink
        // benchmark's matter (zova-bench --benchmark_filter=MeterRelink).
        ASSERT_TRUE(c.release(pty, path));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !notes.setups.isEmpty(); }, Timeout));
        EXPECT_EQ(notes.setups, QList<int>{1});
        EXPECT_TRUE(driver().isBluetoothConnected());
        EXPECT_TRUE(accessories().unavailableMeters().isEmpty());
        // Linking adds no further report: the count is still that of the blocked phase.
        EXPECT_EQ(unavailable.size(), 1);
        // The file right comes back after the link is up, so it was the restored mode that made
        // the device usable.
        restricted.reset();
        // The meter and its link go before the pty is destroyed at the end of the pass; otherwise
        // the next case would start with them.
        accessories().clearConfiguredMeters();
        ZPRMobileManager::defaultManager().dismissCommunication();
        flushDeferredDeletes();
    }
}

TEST_F(LinkPtyTest, ABusyDeviceThatGoesAwayIsNotReportedAsALostLink)
{
    // The device was never linked while another program held it; its path going away ends
    // no link.
    PtyPair pty;
    ASSERT_TRUE(pty.isValid());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("meter0"));
    ASSERT_TRUE(QFile::link(pty.slavePath(), path));
    QSerialPort other(path);
    ASSERT_TRUE(other.open(QIODevice::ReadWrite));
    NotificationRecorder notes;
    QSignalSpy unavailable(&accessories(), &AccessoryManager::accessoryUnavailable);
    plug(path, QStringLiteral("VK-7370"));
    driver().setupBTEnvironment();
    // No event loop runs between closing and removing, so the timed poll cannot find the device
    // free and link it.
    other.close();
    ASSERT_TRUE(QFile::remove(path));
    accessories().refresh();
    EXPECT_TRUE(accessories().connectedAccessories().isEmpty());
    EXPECT_EQ(notes.lost, 0);
    EXPECT_EQ(notes.count(Notifications::AccessoryDisconnectName), 0);
    // Busy, then missing: one report for each reason.
    ASSERT_EQ(unavailable.size(), 2);
    // The first index picks the second report, the inner one its failure argument.
    EXPECT_EQ(unavailable.at(1).at(1).value<SerialDeviceCheck::Failure>().reason, SerialDeviceCheck::Reason::Missing);
}

TEST_F(LinkPtyTest, ADeviceTakenBetweenCheckAndOpenIsTriedAgain)
{
    // The poll found the device free, but the session's own open fails: the meter is no
    // longer counted as connected and the poll tells why and tries again.
    PtyPair pty;
    ASSERT_TRUE(pty.isValid());
    NotificationRecorder notes;
    plug(pty.slavePath(), QStringLiteral("VK-7370"));
    // The meter already counts as connected, though no set-up has been asked for. That gap is
    // where the other port takes the device.
    ASSERT_EQ(accessories().connectedAccessories().size(), 1);
    QSerialPort other(pty.slavePath());
    ASSERT_TRUE(other.open(QIODevice::ReadWrite));
    driver().setupBTEnvironment();
    // 0 stands for a set-up that was reported as failed.
    EXPECT_EQ(notes.setups, QList<int>{0});
    // The meter may leave the list later than the failed call, hence the wait. The refresh after
    // it checks the device at once instead of leaving that to the next poll.
    EXPECT_TRUE(QTest::qWaitFor([&] { return accessories().connectedAccessories().isEmpty(); }, Timeout));
    accessories().refresh();
    ASSERT_EQ(accessories().unavailableMeters().size(), 1);
    EXPECT_EQ(accessories().unavailableMeters().first().failure.reason, SerialDeviceCheck::Reason::Busy);
    other.close();
    // Further failed tries may be recorded before the good one, so any 1 in the list will do.
    EXPECT_TRUE(QTest::qWaitFor([&] { return notes.setups.contains(1); }, Timeout));
}
} // namespace
