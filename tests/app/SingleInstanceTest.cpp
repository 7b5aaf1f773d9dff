// One running copy per home: a second start leaves the first and its files alone, and a
// lock left by a killed copy does not keep the app from starting.
#include "AppFixture.h"
#include "SingleInstanceLock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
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

// Starts zova as startApp() does and waits until it holds its lock and has made its store.
bool startAndWaitUntilUp(QProcess &zova, const QString &home, double seconds)
{
    startApp(zova, home, seconds);
    if (!zova.waitForStarted(5000))
        return false;
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (QFileInfo::exists(SingleInstanceLock::path(home))
            && QFileInfo::exists(home + QStringLiteral("/Documents/sample.sqlite")))
            return true;
        QThread::msleep(50);
    }
    return false;
}

TEST(SingleInstanceTest, ASecondStartOnTheSameHomeSaysSoAndTouchesNothing)
{
    QTemporaryDir home;
    QProcess first;
    ASSERT_TRUE(startAndWaitUntilUp(first, home.path(), 8));
    QThread::msleep(1000); // its start-up writes are done
    const QMap<QString, QString> before = filesOf(home.path());

    QProcess second;
    second.setProcessEnvironment(appEnvironment(home.path()));
    second.start(QStringLiteral(ZOVA_APP_BINARY), {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    const QByteArray said = second.readAllStandardError();
    EXPECT_TRUE(said.contains("already running")) << said.toStdString();
    EXPECT_TRUE(said.contains(QDir::toNativeSeparators(home.path()).toUtf8())) << said.toStdString();
    EXPECT_EQ(filesOf(home.path()), before);

    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(home.path() + QStringLiteral("/shot.png")));
}

TEST(SingleInstanceTest, ALockLeftByAKilledCopyIsTakenOver)
{
    QTemporaryDir home;
    QProcess killed;
    ASSERT_TRUE(startAndWaitUntilUp(killed, home.path(), 30));
    ::kill(pid_t(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(5000));
    ASSERT_TRUE(QFileInfo::exists(SingleInstanceLock::path(home.path())));

    QProcess next;
    startApp(next, home.path(), 1);
    ASSERT_TRUE(next.waitForFinished(20000));
    EXPECT_EQ(next.exitCode(), 0) << next.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(home.path() + QStringLiteral("/shot.png")));
}

TEST(SingleInstanceLockTest, OneHolderPerHomeAndTheNextAfterItGoes)
{
    QTemporaryDir home;
    const QString nested = home.path() + QStringLiteral("/not/yet/made");
    auto holder = std::make_unique<SingleInstanceLock>();
    ASSERT_EQ(holder->acquire(nested), SingleInstanceLock::Result::Acquired);
    // QLockFile counts this process's own lock as held, as another copy's would be.
    SingleInstanceLock other;
    EXPECT_EQ(other.acquire(nested), SingleInstanceLock::Result::HeldByAnother);
    EXPECT_EQ(other.holderPid(), QCoreApplication::applicationPid());
    holder.reset();
    EXPECT_EQ(other.acquire(nested), SingleInstanceLock::Result::Acquired);
}

} // namespace
