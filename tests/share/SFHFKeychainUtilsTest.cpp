/*
 * Runs the keychain functions through one list of edge cases on several backends.
 * runKeychainCases() states the rules once; the memory backend gets them directly, the libsecret
 * backend in a child process with a session bus and keyring of its own. Another test takes the bus
 * away and checks that a login then lives in memory and not in a file. setBackend() acts on the
 * whole process, so the tests that install a backend set it to null at their end.
 */
#include "LibsecretBackend.h"
#include "EventWait.h"
#include "MemorySecretBackend.h"
#include "SFHFKeychainUtils.h"

#include "LogCapture.h"
#include "TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

const QString kService = QStringLiteral("WB_3085127469_WeiBoServiceName");

// The keychain's edge cases, run against any backend.
void runKeychainCases(const std::function<void()> &makeItemWithoutData)
{
    // One error object serves all steps, so each check reads what the latest call left in it. The
    // steps build on each other and expect a backend that does not yet hold these items.
    ShareError error;
    // A missing item reads as nothing, without error.
    error.code = 1;
    // The code was set to 1 beforehand, so the 0 below shows that a call without failure resets
    // it.
    EXPECT_TRUE(SFHFKeychainUtils::getPasswordForUsername(QStringLiteral("WeiBoUserID"), kService, &error).isNull());
    EXPECT_EQ(error.code, 0);
    // A missing argument.
    EXPECT_TRUE(SFHFKeychainUtils::getPasswordForUsername(QStringLiteral("WeiBoUserID"), QString(), &error).isNull());
    // Reading, storing and deleting share this code, whether the user name or the service is the
    // null argument.
    EXPECT_EQ(error.code, -2000);
    EXPECT_EQ(error.domain, QStringLiteral("SFHFKeychainUtilsErrorDomain"));
    EXPECT_FALSE(SFHFKeychainUtils::storeUsername(QString(), QStringLiteral("p"), kService, true, &error));
    EXPECT_EQ(error.code, -2000);
    EXPECT_FALSE(SFHFKeychainUtils::deleteItemForUsername(QStringLiteral("u"), QString(), &error));
    EXPECT_EQ(error.code, -2000);

    // Store, read back, same again, different with and without update.
    EXPECT_TRUE(SFHFKeychainUtils::storeUsername(QStringLiteral("WeiBoAccessToken"), QStringLiteral("tök-1"), kService,
                                                 false, &error));
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(SFHFKeychainUtils::getPasswordForUsername(QStringLiteral("WeiBoAccessToken"), kService, &error),
              QStringLiteral("tök-1"));
    EXPECT_TRUE(SFHFKeychainUtils::storeUsername(QStringLiteral("WeiBoAccessToken"), QStringLiteral("tök-1"), kService,
                                                 true, &error));
    // Without the update flag a different password is not written, and yet the call reports
    // success. Callers cannot tell from the result that "tök-1" is still the stored one.
    EXPECT_TRUE(SFHFKeychainUtils::storeUsername(QStringLiteral("WeiBoAccessToken"), QStringLiteral("tök-2"), kService,
                                                 false, &error));
    EXPECT_EQ(SFHFKeychainUtils::getPasswordForUsername(QStringLiteral("WeiBoAccessToken"), kService),
              QStringLiteral("tök-1"));
    EXPECT_TRUE(SFHFKeychainUtils::storeUsername(QStringLiteral("WeiBoAccessToken"), QStringLiteral("tök-2"), kService,
                                                 true, &error));
    EXPECT_EQ(SFHFKeychainUtils::getPasswordForUsername(QStringLiteral("WeiBoAccessToken"), kService),
              QStringLiteral("tök-2"));
    // An empty password is stored, and is not "nothing stored".
    EXPECT_TRUE(SFHFKeychainUtils::storeUsername(QStringLiteral("Empty"), QStringLiteral(""), kService, true, &error));
    EXPECT_TRUE(SFHFKeychainUtils::storeUsername(QStringLiteral("Empty"), QStringLiteral(""), kService, true, &error));
    // Tests isNull() and not isEmpty(): null means nothing is stored, while an empty string is a
    // password. The second store above covers the comparison with an item that is already empty.
    EXPECT_FALSE(SFHFKeychainUtils::getPasswordForUsername(QStringLiteral("Empty"), kService).isNull());

    // Delete, then delete again: -25300.
    EXPECT_TRUE(SFHFKeychainUtils::deleteItemForUsername(QStringLiteral("WeiBoAccessToken"), kService, &error));
    EXPECT_FALSE(SFHFKeychainUtils::deleteItemForUsername(QStringLiteral("WeiBoAccessToken"), kService, &error));
    EXPECT_EQ(error.code, -25300);
    EXPECT_TRUE(SFHFKeychainUtils::getPasswordForUsername(QStringLiteral("WeiBoAccessToken"), kService).isNull());
    // Takes away the last item these steps have made; the result does not matter here.
    SFHFKeychainUtils::deleteItemForUsername(QStringLiteral("Empty"), kService);

    // An item without data can only be made through the backend itself, so a caller that has no
    // way to do so passes an empty function and this part is skipped.
    if (makeItemWithoutData) {
        makeItemWithoutData();
        // The item exists but has no password, which is an error of its own, unlike the missing
        // item above that gave code 0.
        EXPECT_TRUE(SFHFKeychainUtils::getPasswordForUsername(QStringLiteral("WeiBoExpireTime"), kService, &error).isNull());
        EXPECT_EQ(error.code, -1999);
        // Stored although the update flag is false: with no data in the item there is no password
        // to keep, unlike with "tök-2" above.
        EXPECT_TRUE(SFHFKeychainUtils::storeUsername(QStringLiteral("WeiBoExpireTime"), QStringLiteral("1.000000"),
                                                     kService, false, &error));
        EXPECT_EQ(SFHFKeychainUtils::getPasswordForUsername(QStringLiteral("WeiBoExpireTime"), kService),
                  QStringLiteral("1.000000"));
    }
}

TEST(SFHFKeychainUtils, EdgeCasesOnTheMemoryBackend)
{
    // The test keeps its own pointer to the backend, so it can look at items and count writes
    // behind the functions under test.
    auto memory = std::make_shared<MemorySecretBackend>();
    SFHFKeychainUtils::setBackend(memory);
    runKeychainCases([&] { memory->putItemWithoutData(kService, QStringLiteral("WeiBoExpireTime")); });
    SFHFKeychainUtils::storeUsername(QStringLiteral("WeiBoUserID"), QStringLiteral("42"), kService, true);
    const auto item = memory->item(kService, QStringLiteral("WeiBoUserID"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->label, kService); // label = service
    // Storing what is stored writes nothing; a refused update neither.
    const int writes = memory->writeCount();
    SFHFKeychainUtils::storeUsername(QStringLiteral("WeiBoUserID"), QStringLiteral("42"), kService, true);
    SFHFKeychainUtils::storeUsername(QStringLiteral("WeiBoUserID"), QStringLiteral("43"), kService, false);
    EXPECT_EQ(memory->writeCount(), writes);
    SFHFKeychainUtils::setBackend(nullptr);
}

// Every file under the folder, searched for the secret.
bool secretOnDisk(const QString &root, const QByteArray &secret)
{
    // With Hidden the search also covers dot files and goes into dot folders, which it would
    // otherwise pass over.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(secret))
            return true;
    }
    return false;
}

TEST(SFHFKeychainUtils, WithoutASecretServiceALoginLastsTheRunAndNeverTouchesDisk)
{
    TestHome home;
    // Puts the data folder inside the test home, so that a file written there falls within the
    // search below.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    // Clients find the session bus through this variable. It is removed before the backend is
    // created, so the store below has no secret service to go to.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    SFHFKeychainUtils::setBackend(std::make_shared<LibsecretBackend>());
    LogCapture log;
    ShareError error;
    const QString secret = QStringLiteral("secret-token-4711");
    // The store reports failure with -25291 although the value stays readable for this run, so a
    // false result does not mean that the login is gone.
    EXPECT_FALSE(SFHFKeychainUtils::storeUsername(QStringLiteral("WeiBoAccessToken"), secret, kService, true, &error));
    EXPECT_EQ(error.code, -25291);
    EXPECT_FALSE(SFHFKeychainUtils::storeUsername(QStringLiteral("WeiBoUserID"), QStringLiteral("7"), kService, true, &error));
    // Still readable for this run.
    EXPECT_EQ(SFHFKeychainUtils::getPasswordForUsername(QStringLiteral("WeiBoAccessToken"), kService), secret);
    // Two stores have failed by now, but the notice is logged once.
    EXPECT_EQ(log.count(QStringLiteral("kept in memory for this run only")), 1);
    EXPECT_FALSE(secretOnDisk(home.path(), secret.toUtf8()));
    // The copy in memory can be deleted like a stored item, and after that the name reads as
    // nothing.
    EXPECT_TRUE(SFHFKeychainUtils::deleteItemForUsername(QStringLiteral("WeiBoAccessToken"), kService, &error));
    EXPECT_TRUE(SFHFKeychainUtils::getPasswordForUsername(QStringLiteral("WeiBoAccessToken"), kService).isNull());
    SFHFKeychainUtils::setBackend(nullptr);
}

// The same edge cases against a real secret service: a private session bus with a keyring
// daemon, started for this test alone.
TEST(SFHFKeychainUtils, EdgeCasesOnTheSecretService)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty())
        GTEST_SKIP() << "gnome-keyring-daemon or dbus-run-session not installed";
    // This test runs twice. The parent starts its own program again on a private bus with this
    // variable set, and the child takes this branch. The return keeps the child from starting a
    // further one.
    if (qEnvironmentVariableIsSet("ZOVA_KEYCHAIN_CHILD")) {
        SFHFKeychainUtils::setBackend(std::make_shared<LibsecretBackend>());
        runKeychainCases({});
        SFHFKeychainUtils::setBackend(nullptr);
        return;
    }
    TestHome home;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZOVA_KEYCHAIN_CHILD"), QStringLiteral("1"));
    // Home, data and runtime folders all lie in the test home, so the daemon sets up its keyring
    // there and leaves the user's alone.
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString self = QCoreApplication::applicationFilePath();
    // The daemon reads the keyring's password from its input, and the tests follow only if it has
    // started. "$0" is the first argument after the script, here the path of this program, and
    // exec makes its exit code that of the shell. The filter spells out this test's name, so the
    // two must be renamed together.
    const QString script = QStringLiteral(
        "echo -n test | gnome-keyring-daemon --unlock --components=secrets >/dev/null && "
        "exec \"$0\" --gtest_filter=SFHFKeychainUtils.EdgeCasesOnTheSecretService");
    child.start(QStringLiteral("dbus-run-session"), {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script, self});
    ASSERT_TRUE(child.waitForFinished(kEventWaitMs));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    // The exit code alone is not enough: a filter that matches nothing and a skipped test both end
    // with 0 as well.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

} // namespace
