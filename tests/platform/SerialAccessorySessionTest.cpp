/*
 * Drives accessory sessions over a pseudo-terminal: the test holds the master end and plays the
 * meter, while the session opens the slave end by its path. Stream events go to a recording
 * delegate and arrive from the event loop, so the tests wait in qWaitFor before counting them. The
 * fixture makes a new terminal pair for each test and destroys the session before it closes the
 * descriptors.
 */
#include "Accessory.h"
#include "EventWait.h"
#include "AccessorySession.h"
#include "ByteStream.h"
#include "LogCapture.h"
#include "SerialByteStream.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Keeps each event with the stream that sent it, so one log can serve both directions and still
// count them apart.
struct EventLog : ByteStreamDelegate
{
    void streamHandleEvent(ByteStream *stream, int eventCode) override { events << qMakePair(stream, eventCode); }
    int count(ByteStream *stream, int code) const { return int(events.count(qMakePair(stream, code))); }
    QList<QPair<ByteStream *, int>> events;
};

class SerialAccessorySessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char name[256] = {};
        struct termios raw = {};
        // Raw mode switches off echo, line buffering and character translation; without it the
        // terminal layer could hold back or alter binary bytes.
        cfmakeraw(&raw);
        ASSERT_EQ(::openpty(&master, &slave, name, &raw, nullptr), 0);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        meter.setName(QStringLiteral("VK-7370"));
        meter.setDevicePath(QString::fromLocal8Bit(name));
        meter.setProtocolStrings({QStringLiteral("p1")});
    }
    void TearDown() override
    {
        // The session goes first, before the terminal under it is closed. The QPointer is null if
        // no session was opened or it is already destroyed, and deleting null does nothing.
        delete session.data();
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }

    // -1 marks a descriptor as not open. A test that closes one itself must set it back to -1, or
    // TearDown would close the same number again.
    int master = -1;
    int slave = -1;
    Accessory meter;
    QPointer<AccessorySession> session;
};

TEST_F(SerialAccessorySessionTest, StreamsReportOpenDataAndSpaceFromTheEventLoop)
{
    session = meter.openSession(QStringLiteral("p1"), nullptr);
    ASSERT_TRUE(session);
    EventLog log;
    ByteStream *in = session->inputStream();
    ByteStream *out = session->outputStream();
    in->setDelegate(&log);
    out->setDelegate(&log);
    in->open();
    out->open();
    EXPECT_TRUE(log.events.isEmpty()); // never from inside open()
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.count(out, ByteStream::HasSpaceAvailable) > 0; }, kEventWaitMs));
    EXPECT_EQ(log.count(in, ByteStream::OpenCompleted), 1);
    EXPECT_EQ(log.count(out, ByteStream::OpenCompleted), 1);

    ASSERT_EQ(::write(master, "\x10\x20\x30", 3), 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.count(in, ByteStream::HasBytesAvailable) > 0; }, kEventWaitMs));
    char buffer[8];
    EXPECT_TRUE(in->hasBytesAvailable());
    // A partial read leaves the rest queued: two of the three bytes now, the third on the next
    // call.
    EXPECT_EQ(in->read(buffer, 2), 2);
    EXPECT_EQ(in->read(buffer + 2, 8), 1);
    EXPECT_EQ(QByteArray(buffer, 3), QByteArray("\x10\x20\x30"));
    EXPECT_FALSE(in->hasBytesAvailable());
    EXPECT_EQ(out->read(buffer, 1), -1); // wrong direction
}

TEST_F(SerialAccessorySessionTest, OutputTakesAtMostTheQueueLimitAndRegainsSpace)
{
    session = meter.openSession(QStringLiteral("p1"), nullptr);
    ASSERT_TRUE(session);
    EventLog log;
    ByteStream *out = session->outputStream();
    out->setDelegate(&log);
    out->open();
    EXPECT_TRUE(out->hasSpaceAvailable());
    const QByteArray big(3 * SerialByteStream::writeQueueLimit, 'x');
    // Three times the limit is offered and exactly one limit taken. No event loop turn comes
    // between these calls, so the queue stays full and the next write takes 0.
    EXPECT_EQ(out->write(big.constData(), big.size()), SerialByteStream::writeQueueLimit);
    EXPECT_FALSE(out->hasSpaceAvailable());
    EXPECT_EQ(out->write(big.constData(), big.size()), 0);

    // The meter reads: the queue drains and space is reported again.
    QByteArray drained;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        char buffer[4096];
        ssize_t n;
        // The master is non-blocking, so read returns -1 once nothing is left, and the lambda goes
        // back to the event loop, which lets the stream send more.
        while ((n = ::read(master, buffer, sizeof buffer)) > 0)
            drained.append(buffer, n);
        return out->hasSpaceAvailable() && log.count(out, ByteStream::HasSpaceAvailable) > 0;
    }, kEventWaitMs));
    EXPECT_GT(drained.size(), 0);
}

TEST_F(SerialAccessorySessionTest, DevicesThatCannotBeOpenedGiveNoSession)
{
    QTemporaryDir dir;
    const QString regular = dir.filePath(QStringLiteral("not-a-tty"));
    {
        QFile f(regular);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Case
    {
        QString path;
        QString protocol;
        const char *reason;
    };
    // Each row fails for a different reason: no such path, a regular file that is no terminal, and
    // the fixture's own device asked for a protocol the accessory does not list.
    const QList<Case> cases = {
        {dir.filePath(QStringLiteral("missing")), QStringLiteral("p1"), "not found"},
        {regular, QStringLiteral("p1"), "cannot open meter"},
        {meter.devicePath(), QStringLiteral("p9"), "does not offer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        LogCapture log;
        Accessory other;
        other.setName(QStringLiteral("VK-7370"));
        other.setDevicePath(c.path);
        other.setProtocolStrings({QStringLiteral("p1")});
        EXPECT_EQ(other.openSession(c.protocol, nullptr), nullptr);
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.reason)));
    }
}

TEST_F(SerialAccessorySessionTest, VanishedDeviceClosesTheStreamsAndReportsAnError)
{
    session = meter.openSession(QStringLiteral("p1"), nullptr);
    ASSERT_TRUE(session);
    EventLog log;
    ByteStream *in = session->inputStream();
    in->setDelegate(&log);
    in->open();
    LogCapture lines;
    ::close(master);
    master = -1;
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.count(in, ByteStream::ErrorOccurred) > 0; }, kEventWaitMs));
    QTest::qWait(50);
    EXPECT_EQ(log.count(in, ByteStream::ErrorOccurred), 1); // no storm of errors
    EXPECT_FALSE(in->hasBytesAvailable());
    char c;
    EXPECT_EQ(in->read(&c, 1), -1);
    EXPECT_EQ(lines.count(QStringLiteral("lost")), 1);
}
} // namespace
