#include "AppPaths.h"
#include "EventWait.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

TEST(UserDefaultsTest, AbsentKeysReadAsAbsent)
{
    UserDefaults &d = UserDefaults::standardUserDefaults();
    EXPECT_EQ(d.fileName(), AppPaths::preferencesFile());
    EXPECT_FALSE(d.contains("nothing"));
    EXPECT_FALSE(d.value("nothing"));
    EXPECT_FALSE(d.string("nothing"));
    EXPECT_FALSE(d.boolean("nothing"));
    EXPECT_FALSE(d.stringList("nothing"));
    EXPECT_FALSE(d.number("nothing"));
    EXPECT_FALSE(d.boolForKey("nothing"));
}

TEST(UserDefaultsTest, TypedValuesInOneProcess)
{
    UserDefaults &d = UserDefaults::standardUserDefaults();
    d.setBool("b", true);
    d.setString("s", QStringLiteral("DC 0 V"));
    d.setStringList("l", {"a", "b, c"});
    d.setNumber("n", 0.125);
    EXPECT_EQ(d.boolean("b"), true);
    EXPECT_EQ(d.string("s"), QStringLiteral("DC 0 V"));
    EXPECT_EQ(d.stringList("l"), (QStringList{"a", "b, c"}));
    EXPECT_EQ(d.number("n"), 0.125);
    d.remove("s");
    EXPECT_FALSE(d.contains("s"));
    d.setValue("b", QVariant());
    EXPECT_FALSE(d.contains("b"));
    d.remove("l");
    d.remove("n");
    // Written before the next case: a full disk there is the whole process's.
    ASSERT_TRUE(d.synchronize());
}

TEST(UserDefaultsTest, BooleanValueOfTexts)
{
    const struct
    {
        const char *text;
        bool on;
    } cases[] = {
        {"1", true}, {"0", false}, {"", false}, {"true", true}, {"false", false}, {"YES", true},
        {"no", false}, {"00", false}, {"  007", true}, {"-1", true}, {"+0", false}, {"x", false},
        {"T", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UserDefaults::boolValueOfText(QString::fromLatin1(c.text)), c.on) << c.text;
}

// Runs in a child process: writes values into the file named by ZOVA_TEST_INI.
TEST(UserDefaultsTest, ChildWriter)
{
    const QString ini = qEnvironmentVariable("ZOVA_TEST_INI");
    if (ini.isEmpty())
        GTEST_SKIP() << "only run as the child of ValuesSurviveANewProcess";
    QLocale::setDefault(QLocale(QLocale::German));
    UserDefaults d(ini);
    d.setBool("flag", true);
    d.setBool("off", false);
    d.setString("text", QStringLiteral("0"));
    d.setString("omega", QStringLiteral("\u03A9 1,5"));
    d.setStringList("one", {"only"});
    d.setStringList("many", {"x", "y"});
    d.setNumber("rate", 0.5);
    d.setNumber("count", 12);
    ASSERT_TRUE(d.synchronize());
}

// Runs one case of this program in a child process writing the settings file `ini`; false
// (with the child's output) when it did not end well.
static ::testing::AssertionResult childWrote(const char *testCase, const QString &ini)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZOVA_TEST_INI", ini);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=UserDefaultsTest.") + testCase});
    if (!child.waitForFinished(kEventWaitMs) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return ::testing::AssertionFailure() << child.readAll().toStdString();
    return ::testing::AssertionSuccess();
}

TEST(UserDefaultsTest, ValuesSurviveANewProcess)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("zova.ini");
    ASSERT_TRUE(childWrote("ChildWriter", ini));

    UserDefaults d(ini);
    EXPECT_EQ(d.boolean("flag"), true);
    EXPECT_EQ(d.boolean("off"), false);
    EXPECT_TRUE(d.boolForKey("flag"));
    EXPECT_EQ(d.string("text"), QStringLiteral("0"));
    EXPECT_EQ(d.boolean("text"), false);
    EXPECT_EQ(d.string("omega"), QStringLiteral("\u03A9 1,5"));
    EXPECT_EQ(d.stringList("one"), QStringList{"only"});
    EXPECT_EQ(d.stringList("many"), (QStringList{"x", "y"}));
    EXPECT_EQ(d.number("rate"), 0.5);
    EXPECT_EQ(d.number("count"), 12.0);
    EXPECT_FALSE(d.contains("never"));
}

#include "FileSizeLimit.h"
#include "LogCapture.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <thread>

// A full disk or a broken folder is the whole process's: the process's own settings store
// writes nothing into it.
static void standardStoreWritten()
{
    ASSERT_TRUE(UserDefaults::standardUserDefaults().synchronize());
}

static QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// A write that fails (a full disk, a folder that cannot be made) is logged, told once and
// answered as failed by the wait for it; the values stay and go out with the first write that
// works again, and a new failure after that is told again.
TEST(UserDefaultsTest, FailedWritesAreToldOnceAndNothingIsLost)
{
    struct Break
    {
        const char *name;
        std::function<std::shared_ptr<void>(const QString &folder)> apply; // undone when released
    };
    const Break breaks[] = {
        {"full disk", [](const QString &) { return std::make_shared<FileSizeLimit>(0); }},
        {"folder replaced by a file",
         [](const QString &folder) {
             QDir(folder).removeRecursively();
             QFile blocker(folder);
             blocker.open(QIODevice::WriteOnly);
             return std::shared_ptr<void>(nullptr, [folder](void *) {
                 QFile::remove(folder);
                 QDir().mkpath(folder);
             });
         }},
    };
    for (const Break &b : breaks) {
        SCOPED_TRACE(b.name);
        standardStoreWritten();
        QTemporaryDir dir;
        const QString folder = dir.filePath("Preferences");
        QDir().mkpath(folder);
        QStringList told;
        UserDefaults::setWriteFailureHandler([&](const QString &file) { told << file; });
        {
            UserDefaults d(folder + "/zova.ini");
            EXPECT_TRUE(d.setString("kept", "1"));
            EXPECT_TRUE(d.setString("dropped", "x"));
            ASSERT_TRUE(d.synchronize());
            {
                LogCapture log;
                const auto broken = b.apply(folder);
                d.setString("sample_rate", "2");
                d.setBool("gps", true);
                d.remove("dropped");
                EXPECT_FALSE(d.synchronize());
                EXPECT_EQ(log.linesOfType(QtWarningMsg).filter("settings file could not be written").size(), 1)
                    << log.lines().join('\n').toStdString();
                // Known to fail now: the next change says so, and stays for this run.
                EXPECT_FALSE(d.setString("unit", "V"));
                EXPECT_FALSE(d.synchronize());
                EXPECT_EQ(d.string("sample_rate"), QStringLiteral("2"));
                EXPECT_EQ(d.string("unit"), QStringLiteral("V"));
                EXPECT_FALSE(d.contains("dropped"));
            }
            EXPECT_EQ(told, QStringList{d.fileName()});
            d.setNumber("n", 0.5);
            EXPECT_TRUE(d.synchronize());
            EXPECT_TRUE(d.setString("after", "1"));
            ASSERT_TRUE(d.synchronize());
            const QByteArray text = fileText(d.fileName());
            EXPECT_TRUE(text.contains("kept=1"));
            EXPECT_TRUE(text.contains("sample_rate=2"));
            EXPECT_TRUE(text.contains("gps=true"));
            EXPECT_TRUE(text.contains("unit=V"));
            EXPECT_TRUE(text.contains("n=0.5"));
            EXPECT_FALSE(text.contains("dropped"));
            {
                const auto broken = b.apply(folder);
                d.setString("again", "3");
                EXPECT_FALSE(d.synchronize());
            }
            EXPECT_EQ(told.size(), 2);
        }
        UserDefaults::setWriteFailureHandler({});
    }
}

// A change asked just before the store goes (the process's end) and found unwritable is
// logged and told there, not dropped without a word.
TEST(UserDefaultsTest, AWriteThatFailsAtTheEndIsLoggedAndTold)
{
    standardStoreWritten();
    QTemporaryDir dir;
    QStringList told;
    UserDefaults::setWriteFailureHandler([&](const QString &file) { told << file; });
    LogCapture log;
    QString path;
    {
        const FileSizeLimit full(0); // still full as the store goes
        UserDefaults d(dir.filePath("zova.ini"));
        path = d.fileName();
        d.setString("orientation", "landscape");
    }
    UserDefaults::setWriteFailureHandler({});
    EXPECT_EQ(told, QStringList{path});
    EXPECT_EQ(log.linesOfType(QtWarningMsg).filter("settings file could not be written").size(), 1)
        << log.lines().join('\n').toStdString();
}

// Runs in a child process: changes asked and the process ended at once, no wait asked, one
// of them under a hold never let go.
TEST(UserDefaultsTest, ChildExitsRightAfterItsWrites)
{
    const QString ini = qEnvironmentVariable("ZOVA_TEST_INI");
    if (ini.isEmpty())
        GTEST_SKIP() << "only run as the child of ChangesAskedBeforeAnExitAreOnDisk";
    static UserDefaults d(ini); // gone at the exit, as the app's store is
    d.setString("k", "first");
    d.setString("gone", "x");
    d.setString("k", "second");
    d.remove("gone");
    new UserDefaults::HeldWrites(d);
    d.setBool("held", true);
    std::exit(0);
}

TEST(UserDefaultsTest, ChangesAskedBeforeAnExitAreOnDisk)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("zova.ini");
    ASSERT_TRUE(childWrote("ChildExitsRightAfterItsWrites", ini));
    const QByteArray text = fileText(ini);
    EXPECT_TRUE(text.contains("k=second")) << text.toStdString();
    EXPECT_FALSE(text.contains("gone")) << text.toStdString();
    EXPECT_TRUE(text.contains("held=true")) << text.toStdString();
}

// The writer takes the changes in the order asked: a reader of the file, reading all along,
// finds it whole every time (the first key always there, never a part of a file) and the
// count never going back; the end holds the last change.
TEST(UserDefaultsTest, ChangesReachTheFileInTheOrderAskedAndWhole)
{
    QTemporaryDir dir;
    UserDefaults d(dir.filePath("zova.ini"));
    d.setString("anchor", "1");
    ASSERT_TRUE(d.synchronize());
    std::atomic<bool> done{false};
    std::vector<QByteArray> seen;
    std::thread reader([&] {
        while (!done.load()) {
            const QByteArray text = fileText(d.fileName());
            seen.push_back(text);
        }
    });
    constexpr int Count = 300;
    for (int i = 1; i <= Count; ++i) {
        d.setString("count", QString::number(i));
        // A removal asked after a value wins over it, and a value after a removal over that.
        d.setString("flip", "on");
        d.remove("flip");
        if (i == Count)
            d.setString("flip", "last");
    }
    ASSERT_TRUE(d.synchronize());
    done = true;
    reader.join();
    seen.push_back(fileText(d.fileName()));
    int last = 0;
    for (const QByteArray &text : seen) {
        ASSERT_TRUE(text.contains("anchor=1")) << text.toStdString();
        const int at = text.indexOf("count=");
        if (at < 0)
            continue;
        const int count = text.mid(at + 6).split('\n').value(0).trimmed().toInt();
        ASSERT_GE(count, last);
        last = count;
        EXPECT_EQ(text.contains("flip=last"), count == Count) << text.toStdString();
    }
    EXPECT_EQ(last, Count);
}

// Changes made under held writes are read back at once but reach the file only as the last
// hold ends, in one write; a failure of that write is told as any other and loses nothing.
TEST(UserDefaultsTest, HeldWritesGoOutAsTheLastHoldEnds)
{
    const struct
    {
        const char *name;
        bool diskFull;
    } cases[] = {{"written", false}, {"disk full at the end", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        standardStoreWritten();
        QTemporaryDir dir;
        QStringList told;
        UserDefaults::setWriteFailureHandler([&](const QString &file) { told << file; });
        {
            UserDefaults d(dir.filePath("zova.ini"));
            ASSERT_TRUE(d.setString("dropped", "x"));
            ASSERT_TRUE(d.synchronize());
            std::shared_ptr<void> full;
            {
                const UserDefaults::HeldWrites outer(d);
                {
                    const UserDefaults::HeldWrites inner(d);
                    EXPECT_TRUE(d.setString("orientation", "portrait"));
                    EXPECT_TRUE(d.remove("dropped"));
                }
                EXPECT_TRUE(d.setBool("alarm", true));
                EXPECT_TRUE(d.synchronize());
                EXPECT_EQ(d.string("orientation"), QStringLiteral("portrait"));
                EXPECT_FALSE(d.contains("dropped"));
                const QByteArray text = fileText(d.fileName());
                EXPECT_FALSE(text.contains("orientation"));
                EXPECT_FALSE(text.contains("alarm"));
                EXPECT_TRUE(text.contains("dropped=x"));
                if (c.diskFull)
                    full = std::make_shared<FileSizeLimit>(0);
            }
            // The write the hold's end handed over, waited for while the disk is still full.
            EXPECT_EQ(d.synchronize(), !c.diskFull);
            full.reset();
            EXPECT_EQ(told, c.diskFull ? QStringList{d.fileName()} : QStringList{});
            EXPECT_EQ(d.string("orientation"), QStringLiteral("portrait"));
            if (c.diskFull) {
                EXPECT_TRUE(d.synchronize());
            }
            const QByteArray text = fileText(d.fileName());
            EXPECT_TRUE(text.contains("orientation=portrait"));
            EXPECT_TRUE(text.contains("alarm=true"));
            EXPECT_FALSE(text.contains("dropped"));
        }
        UserDefaults::setWriteFailureHandler({});
    }
}

// Values read are kept for the next reads; every change, and every write (which takes in
// what another program wrote to the file), is seen by the next read and moves the count
// callers keep what they derived by.
TEST(UserDefaultsTest, ReadsSeeEveryChangeAndWhatAWriteTookIn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.ini");
    UserDefaults d(path);
    EXPECT_FALSE(d.string("k"));
    quint64 seen = d.generation();
    const auto moved = [&] {
        const bool m = d.generation() != seen;
        seen = d.generation();
        return m;
    };
    d.setString("k", "1");
    EXPECT_TRUE(moved());
    EXPECT_EQ(d.string("k"), QStringLiteral("1"));
    EXPECT_EQ(d.boolean("k"), true);
    d.setNumber("k", 0.5);
    EXPECT_TRUE(moved());
    EXPECT_EQ(d.number("k"), 0.5);
    d.remove("k");
    EXPECT_TRUE(moved());
    EXPECT_FALSE(d.value("k"));
    {
        UserDefaults::HeldWrites hold(d);
        d.setString("k", "held");
        EXPECT_EQ(d.string("k"), QStringLiteral("held"));
    }
    EXPECT_TRUE(moved());
    EXPECT_EQ(d.string("k"), QStringLiteral("held"));
    // Reads alone move nothing.
    EXPECT_EQ(d.string("k"), QStringLiteral("held"));
    EXPECT_FALSE(moved());
    // Another program's write, after this one's own is on disk, shows after this one's next write.
    ASSERT_TRUE(d.synchronize());
    EXPECT_FALSE(moved());
    UserDefaults other(path);
    other.setString("k", "theirs");
    ASSERT_TRUE(other.synchronize());
    EXPECT_TRUE(d.synchronize());
    EXPECT_TRUE(moved());
    EXPECT_EQ(d.string("k"), QStringLiteral("theirs"));
}
