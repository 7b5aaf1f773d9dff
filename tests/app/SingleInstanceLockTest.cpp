// The lock against a second copy: a file no running copy holds never keeps the app out, a held
// one always does, and a home that cannot hold a lock has it in the runtime folder instead.
#include "SingleInstanceLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray lockText(qint64 pid, const QByteArray &host)
{
    return QByteArray::number(pid) + "\nZOVA Meter\n" + host + '\n';
}

// The id of a process that has ended.
qint64 endedPid()
{
    QProcess process;
    process.start(QStringLiteral("true"), {});
    const qint64 pid = process.waitForStarted(10000) ? process.processId() : 0;
    process.waitForFinished(10000);
    // Past the kernel's largest pid where no child could be started.
    return pid > 0 ? pid : 999999999;
}

// A fresh home and a runtime folder of the test's own ($XDG_RUNTIME_DIR restored after).
class SingleInstanceLockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid() && runtime.isValid());
        m_hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        m_runtime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    void TearDown() override
    {
        if (m_hadRuntime)
            qputenv("XDG_RUNTIME_DIR", m_runtime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

    QTemporaryDir home;
    QTemporaryDir runtime;

private:
    bool m_hadRuntime = false;
    QByteArray m_runtime;
};

TEST_F(SingleInstanceLockTest, OneHolderPerHomeAndTheNextAfterItGoes)
{
    const QString nested = home.path() + QStringLiteral("/not/yet/made");
    auto holder = std::make_unique<SingleInstanceLock>();
    ASSERT_EQ(holder->acquire(nested), SingleInstanceLock::Result::Acquired);
    // A lock taken in this very process counts as held, as another copy's would.
    SingleInstanceLock other;
    EXPECT_EQ(other.acquire(nested), SingleInstanceLock::Result::HeldByAnother);
    EXPECT_EQ(other.holderPid(), QCoreApplication::applicationPid());
    EXPECT_EQ(other.lockFilePath(), SingleInstanceLock::path(nested));
    holder.reset();
    EXPECT_FALSE(QFileInfo::exists(SingleInstanceLock::path(nested)));
    EXPECT_EQ(other.acquire(nested), SingleInstanceLock::Result::Acquired);
}

// Whatever a lock file says, no one holding it means no copy runs; only one from another host
// is told, once.
TEST_F(SingleInstanceLockTest, AFileNoRunningCopyHoldsIsTakenOver)
{
    const QByteArray here = QSysInfo::machineHostName().toUtf8();
    const struct
    {
        const char *name;
        QByteArray text;
        bool told;
    } cases[] = {
        {"empty (a power cut after a start)", QByteArray(), false},
        {"garbage", QByteArray("\x7f" "ELF\x02\x01 not a lock\n\x00\xff", 20), false},
        {"pid 0", lockText(0, here), false},
        {"negative pid", lockText(-7, here), false},
        {"a pid of no live process", lockText(endedPid(), here), false},
        // After a reboot the old pid may belong to some other program.
        {"a live pid nothing holds the file for", lockText(QCoreApplication::applicationPid(), here), false},
        {"another host", lockText(4242, "far-away.example"), true},
    };
    const QString file = SingleInstanceLock::path(home.path());
    for (const auto &c : cases) {
        ASSERT_TRUE(writeFile(file, c.text)) << c.name;
        SingleInstanceLock lock;
        ASSERT_EQ(lock.acquire(home.path()), SingleInstanceLock::Result::Acquired) << c.name;
        EXPECT_EQ(lock.lockFilePath(), file) << c.name;
        EXPECT_TRUE(lock.errorText().isEmpty()) << c.name << ": " << lock.errorText().toStdString();
        EXPECT_EQ(lock.takenOverFromHost().has_value(), c.told) << c.name;
        if (c.told) {
            EXPECT_EQ(lock.takenOverFromHost()->hostName, QStringLiteral("far-away.example"));
            EXPECT_EQ(lock.takenOverFromHost()->pid, 4242);
        }
        const QByteArray ours = readFile(file);
        const auto written = SingleInstanceLock::parse(ours);
        ASSERT_TRUE(written) << c.name;
        EXPECT_EQ(written->pid, QCoreApplication::applicationPid()) << c.name;
        EXPECT_EQ(written->hostName, QSysInfo::machineHostName()) << c.name;

        // A copy that ends without a word (killed) leaves its file; the next start is not told.
        lock.release();
        ASSERT_TRUE(writeFile(file, ours));
        SingleInstanceLock next;
        EXPECT_EQ(next.acquire(home.path()), SingleInstanceLock::Result::Acquired) << c.name;
        EXPECT_FALSE(next.takenOverFromHost()) << c.name;
    }
}

// A file held by a running copy keeps the next out, whatever the file says, and a copy of an
// earlier version (QLockFile) and this one keep each other out.
TEST_F(SingleInstanceLockTest, AFileARunningCopyHoldsKeepsTheNextOut)
{
    const QString file = SingleInstanceLock::path(home.path());
    {
        QLockFile earlier(file);
        ASSERT_TRUE(earlier.tryLock(0));
        SingleInstanceLock lock;
        EXPECT_EQ(lock.acquire(home.path()), SingleInstanceLock::Result::HeldByAnother);
        EXPECT_EQ(lock.holderPid(), QCoreApplication::applicationPid());
    }
    SingleInstanceLock holder;
    ASSERT_EQ(holder.acquire(home.path()), SingleInstanceLock::Result::Acquired);
    QLockFile earlier(file);
    EXPECT_FALSE(earlier.tryLock(0));

    // A held file whose text is lost (or names another host) is still held.
    for (const QByteArray &text : {QByteArray(), lockText(4242, "far-away.example")}) {
        ASSERT_TRUE(writeFile(file, text));
        SingleInstanceLock lock;
        EXPECT_EQ(lock.acquire(home.path()), SingleInstanceLock::Result::HeldByAnother) << text.constData();
        EXPECT_EQ(lock.lockFilePath(), file);
    }
}

// A read-only home (or one that cannot be made) holds no lock; it goes to the runtime folder
// under the home's name, where it keeps a second copy out just the same.
TEST_F(SingleInstanceLockTest, AHomeThatCannotHoldALockHasItInTheRuntimeFolder)
{
    const QString blocker = home.path() + QStringLiteral("/a-file");
    ASSERT_TRUE(writeFile(blocker, "x"));
    const QString readOnly = home.path() + QStringLiteral("/read-only");
    ASSERT_TRUE(QDir().mkpath(readOnly));
    const struct
    {
        const char *name;
        QString home;
        bool needsPermissions;
    } cases[] = {
        {"a home under a regular file", blocker + QStringLiteral("/home"), false},
        {"a read-only home", readOnly, true},
    };
    for (const auto &c : cases) {
        // Root writes into a read-only folder anyway.
        if (c.needsPermissions && ::geteuid() == 0)
            continue;
        if (c.needsPermissions) {
            ASSERT_TRUE(QFile::setPermissions(c.home, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        const QString inRuntime = SingleInstanceLock::runtimePath(c.home);
        EXPECT_TRUE(inRuntime.startsWith(runtime.path() + QLatin1Char('/'))) << inRuntime.toStdString();

        auto first = std::make_unique<SingleInstanceLock>();
        ASSERT_EQ(first->acquire(c.home), SingleInstanceLock::Result::Acquired) << c.name;
        EXPECT_EQ(first->lockFilePath(), inRuntime) << c.name;
        EXPECT_FALSE(first->errorText().isEmpty()) << c.name;
        SingleInstanceLock second;
        EXPECT_EQ(second.acquire(c.home), SingleInstanceLock::Result::HeldByAnother) << c.name;
        EXPECT_EQ(second.lockFilePath(), inRuntime) << c.name;
        EXPECT_EQ(second.holderPid(), QCoreApplication::applicationPid()) << c.name;
        first.reset();
        EXPECT_FALSE(QFileInfo::exists(inRuntime)) << c.name;
        EXPECT_EQ(second.acquire(c.home), SingleInstanceLock::Result::Acquired) << c.name;
        second.release();
        QFile::setPermissions(c.home, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

// A copy that took its lock in the runtime folder keeps out one that starts after the home
// became writable (and the other way round).
TEST_F(SingleInstanceLockTest, ALockInEitherPlaceKeepsTheOtherPlaceOut)
{
    // The runtime folder's name is made from the home's path as it is found on disk.
    const QString blocker = QFileInfo(home.path()).canonicalFilePath() + QStringLiteral("/a-file");
    const QString zovaHome = blocker + QStringLiteral("/home");
    ASSERT_TRUE(writeFile(blocker, "x"));
    SingleInstanceLock inRuntime;
    ASSERT_EQ(inRuntime.acquire(zovaHome), SingleInstanceLock::Result::Acquired);
    ASSERT_TRUE(QFile::remove(blocker));
    ASSERT_TRUE(QDir().mkpath(zovaHome));

    SingleInstanceLock later;
    EXPECT_EQ(later.acquire(zovaHome), SingleInstanceLock::Result::HeldByAnother);
    EXPECT_EQ(later.lockFilePath(), inRuntime.lockFilePath());
    inRuntime.release();
    ASSERT_EQ(later.acquire(zovaHome), SingleInstanceLock::Result::Acquired);
    EXPECT_EQ(later.lockFilePath(), SingleInstanceLock::path(zovaHome));
}

TEST_F(SingleInstanceLockTest, TheRuntimeFolderNameIsOnePerHome)
{
    const QString a = home.path() + QStringLiteral("/a");
    const QString b = home.path() + QStringLiteral("/b");
    ASSERT_TRUE(QDir().mkpath(a) && QDir().mkpath(b));
    ASSERT_TRUE(QFile::link(a, home.path() + QStringLiteral("/link-to-a")));
    EXPECT_EQ(SingleInstanceLock::runtimePath(a), SingleInstanceLock::runtimePath(home.path() + QStringLiteral("/link-to-a/")));
    EXPECT_NE(SingleInstanceLock::runtimePath(a), SingleInstanceLock::runtimePath(b));
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_TRUE(SingleInstanceLock::runtimePath(a).startsWith(QDir::tempPath() + QStringLiteral("/zova-")));
}

// Copies starting at the same moment, and one leaving as another comes: never two holders.
TEST_F(SingleInstanceLockTest, ManyTakersAtOnceNeverHoldItTogether)
{
    std::atomic<int> holding{0};
    std::atomic<int> mostAtOnce{0};
    std::atomic<int> taken{0};
    std::vector<std::thread> takers;
    for (int t = 0; t < 4; ++t) {
        takers.emplace_back([&] {
            for (int round = 0; round < 100; ++round) {
                SingleInstanceLock lock;
                if (lock.acquire(home.path()) != SingleInstanceLock::Result::Acquired)
                    continue;
                const int now = ++holding;
                int most = mostAtOnce.load();
                while (now > most && !mostAtOnce.compare_exchange_weak(most, now)) {}
                ++taken;
                std::this_thread::yield();
                --holding;
            }
        });
    }
    for (std::thread &taker : takers)
        taker.join();
    EXPECT_EQ(mostAtOnce.load(), 1);
    EXPECT_GT(taken.load(), 0);
}

} // namespace
