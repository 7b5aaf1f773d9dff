// One running copy per home: a second start leaves the first and its files alone, and a
// lock left by a killed copy does not keep the app from starting.
#include "AppFixture.h"
#include "EventWait.h"
#include "SingleInstanceLock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Every file below `home` with its size and modification time.
QMap<QString, QString> filesOf(const QString &home)
{
    QMap<QString, QString> files;
    QDirIterator it(home, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        files.insert(info.filePath(),
                     QString::number(info.size()) + QLatin1Char('@') + info.lastModified().toString(Qt::ISODateWithMs));
    }
    return files;
}

// zova on `home` that takes a screenshot after `seconds` and exits.
void startApp(QProcess &zova, const QString &home, double seconds)
{
    zova.setProcessEnvironment(appEnvironment(home));
    zova.start(QStringLiteral(ZOVA_APP_BINARY), {QStringLiteral("--screenshot"), home + QStringLiteral("/shot.png"),
                                                 QStringLiteral("--screenshot-after"), QString::number(seconds)});
}

// Starts zova as startApp() does and waits until it holds its lock and has made its store
// (generously: a busy machine starts it slowly; the wait ends as soon as it is up).
bool startAndWaitUntilUp(QProcess &zova, const QString &home, double seconds)
{
    startApp(zova, home, seconds);
    if (!zova.waitForStarted(30000))
        return false;
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        if (QFileInfo::exists(SingleInstanceLock::path(home))
            && QFileInfo::exists(home + QStringLiteral("/Documents/sample.sqlite")))
            return true;
        QThread::msleep(50);
    }
    return false;
}

// Stops a running process (every thread of it) until this goes, and says whether it could.
class HeldStill
{
public:
    explicit HeldStill(qint64 pid) : m_pid(pid_t(pid))
    {
        m_held = m_pid > 0 && ::kill(m_pid, SIGSTOP) == 0;
        QDeadlineTimer deadline(10000);
        while (m_held && !allStopped() && !deadline.hasExpired())
            QThread::msleep(5);
        m_held = m_held && allStopped();
    }
    ~HeldStill()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGCONT);
    }
    HeldStill(const HeldStill &) = delete;
    HeldStill &operator=(const HeldStill &) = delete;
    bool held() const { return m_held; }

private:
    // Every thread's state in /proc is "T" (stopped): no write of the process is under way.
    bool allStopped() const
    {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(m_pid);
        const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &thread : threads) {
            QFile stat(tasks + QLatin1Char('/') + thread + QStringLiteral("/stat"));
            if (!stat.open(QIODevice::ReadOnly))
                continue; // a thread that has ended
            const QByteArray text = stat.readAll();
            const qsizetype end = text.lastIndexOf(')'); // the name may hold spaces and brackets
            if (end < 0 || end + 2 >= text.size() || text.at(end + 2) != 'T')
                return false;
        }
        return !threads.isEmpty();
    }

    pid_t m_pid;
    bool m_held = false;
};

TEST(SingleInstanceTest, ASecondStartOnTheSameHomeSaysSoAndTouchesNothing)
{
    QTemporaryDir home;
    QProcess first;
    ASSERT_TRUE(startAndWaitUntilUp(first, home.path(), 8));
    QMap<QString, QString> before, after;
    QByteArray said;
    {
        // The first copy goes on writing after its start (later the busier the machine is);
        // held still, every change to the home during the second start is the second's.
        const HeldStill still(first.processId());
        ASSERT_TRUE(still.held());
        before = filesOf(home.path());

        QProcess second;
        second.setProcessEnvironment(appEnvironment(home.path()));
        second.start(QStringLiteral(ZOVA_APP_BINARY), {});
        ASSERT_TRUE(second.waitForFinished(kEventWaitMs));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        said = second.readAllStandardError();
        after = filesOf(home.path());
    }
    EXPECT_TRUE(said.contains("already running")) << said.toStdString();
    EXPECT_TRUE(said.contains(QDir::toNativeSeparators(home.path()).toUtf8())) << said.toStdString();
    // It names the lock and its holder, and says nothing else (as root, not the web engine's
    // sandbox line: it starts no web engine).
    EXPECT_TRUE(said.contains(QDir::toNativeSeparators(SingleInstanceLock::path(home.path())).toUtf8()))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QByteArray::number(first.processId()))) << said.toStdString();
    EXPECT_FALSE(said.contains("running as root")) << said.toStdString();
    EXPECT_EQ(said.count('\n'), 1) << said.toStdString();
    EXPECT_EQ(after, before);

    ASSERT_TRUE(first.waitForFinished(kEventWaitMs));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(home.path() + QStringLiteral("/shot.png")));
}

TEST(SingleInstanceTest, ALockLeftByAKilledCopyIsTakenOver)
{
    QTemporaryDir home;
    QProcess killed;
    ASSERT_TRUE(startAndWaitUntilUp(killed, home.path(), 30));
    ::kill(pid_t(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(kEventWaitMs));
    ASSERT_TRUE(QFileInfo::exists(SingleInstanceLock::path(home.path())));

    // The start after a kill replays the store's log and syncs the lock and the store's files
    // before its window: seconds each on a disk under heavy load. The bound is the other
    // starts' here; a quiet machine ends in a few seconds all the same.
    QProcess next;
    startApp(next, home.path(), 1);
    ASSERT_TRUE(next.waitForFinished(kEventWaitMs)) << next.readAllStandardError().toStdString();
    EXPECT_EQ(next.exitCode(), 0) << next.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(home.path() + QStringLiteral("/shot.png")));
}

// A lock another computer wrote (a home copied over, or shared) is taken over and said so once.
TEST(SingleInstanceTest, ALockFromAnotherComputerIsTakenOverAndToldOnce)
{
    QTemporaryDir home;
    const QString file = SingleInstanceLock::path(home.path());
    {
        QFile lock(file);
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write("4242\nZOVA Meter\nfar-away.example\n");
    }
    for (int run = 0; run < 2; ++run) {
        QProcess zova;
        startApp(zova, home.path(), 1);
        ASSERT_TRUE(zova.waitForFinished(kEventWaitMs));
        const QByteArray said = zova.readAllStandardError();
        EXPECT_EQ(zova.exitCode(), 0) << said.toStdString();
        EXPECT_EQ(said.contains("far-away.example"), run == 0) << run << ": " << said.toStdString();
        EXPECT_EQ(said.contains(QDir::toNativeSeparators(file).toUtf8()), run == 0) << run << ": " << said.toStdString();
    }
}

} // namespace
