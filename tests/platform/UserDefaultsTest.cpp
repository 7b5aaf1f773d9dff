#include "AppPaths.h"
#include "EventWait.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

TEST(UserDefaultsTest, ValuesSurviveANewProcess)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("zova.ini");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZOVA_TEST_INI", ini);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=UserDefaultsTest.ChildWriter"});
    ASSERT_TRUE(child.waitForFinished(kEventWaitMs));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();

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

#include <QDir>
#include <QFile>

// A write that fails (a full disk, a folder that cannot be made) is answered as failed and
// told once; the values stay and go out with the first write that works again, and a new
// failure after that is told again.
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
        QTemporaryDir dir;
        const QString folder = dir.filePath("Preferences");
        QDir().mkpath(folder);
        QStringList told;
        UserDefaults::setWriteFailureHandler([&](const QString &file) { told << file; });
        {
            UserDefaults d(folder + "/zova.ini");
            EXPECT_TRUE(d.setString("kept", "1"));
            EXPECT_TRUE(d.setString("dropped", "x"));
            {
                const auto broken = b.apply(folder);
                EXPECT_FALSE(d.setString("sample_rate", "2"));
                EXPECT_FALSE(d.setBool("gps", true));
                EXPECT_FALSE(d.remove("dropped"));
                EXPECT_FALSE(d.synchronize());
                EXPECT_EQ(d.string("sample_rate"), QStringLiteral("2")); // still there for this run
            }
            EXPECT_EQ(told, QStringList{d.fileName()});
            EXPECT_TRUE(d.setNumber("n", 0.5));
            UserDefaults reread(d.fileName());
            EXPECT_EQ(reread.string("kept"), QStringLiteral("1"));
            EXPECT_EQ(reread.string("sample_rate"), QStringLiteral("2"));
            EXPECT_EQ(reread.boolean("gps"), true);
            EXPECT_FALSE(reread.contains("dropped"));
            {
                const auto broken = b.apply(folder);
                EXPECT_FALSE(d.setString("again", "3"));
            }
            EXPECT_EQ(told.size(), 2);
        }
        UserDefaults::setWriteFailureHandler({});
    }
}

static QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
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
        QTemporaryDir dir;
        QStringList told;
        UserDefaults::setWriteFailureHandler([&](const QString &file) { told << file; });
        {
            UserDefaults d(dir.filePath("zova.ini"));
            ASSERT_TRUE(d.setString("dropped", "x"));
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
                // Another settings object in this process would see the unsaved values too.
                const QByteArray text = fileText(d.fileName());
                EXPECT_FALSE(text.contains("orientation"));
                EXPECT_FALSE(text.contains("alarm"));
                EXPECT_TRUE(text.contains("dropped=x"));
                if (c.diskFull)
                    full = std::make_shared<FileSizeLimit>(0);
            }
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
    // Another program's write shows after this one's next write.
    UserDefaults other(path);
    other.setString("k", "theirs");
    EXPECT_TRUE(d.synchronize());
    EXPECT_TRUE(moved());
    EXPECT_EQ(d.string("k"), QStringLiteral("theirs"));
}
