// The app starts in a poor environment and says what is wrong: no meter, a settings file
// it cannot read, a Documents folder it cannot write.
#include "AppFixture.h"

#include "AccessoryManager.h"
#include "AppOptions.h"
#include "AppPaths.h"
#include "LogCapture.h"
#include "NotificationNames.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <unistd.h>

namespace {

using StartupProblemsTest = AppFixture;

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A settings file the INI reader rejects (an unterminated section and binary bytes).
const QByteArray brokenSettings("[General\nsample_rate=1/2\n\x01\x02garbage", 35);

TEST_F(StartupProblemsTest, NoMeterConfiguredIsToldAndNothingIsTried)
{
    PostedNotes notes;
    launch(AppDelegate::LaunchOptions{568, false, AppDelegate::checkBeforeLaunch()});
    ASSERT_EQ(app->startupProblems().size(), 1);
    EXPECT_EQ(app->startupProblems().first().kind, StartupProblem::NoMeter);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.first().message.contains(QStringLiteral("--meter DEVICE@NAME")));
    EXPECT_TRUE(app->window()->isVisible());
    QTest::qWait(1200);
    EXPECT_EQ(notes.count(Notifications::BluetoothConnected) + notes.count(Notifications::BluetoothDisconnected), 0);
    EXPECT_FALSE(app->isReconnectTimerActive());
}

TEST_F(StartupProblemsTest, AConfiguredMeterThatIsAwayIsOnlyLogged)
{
    AccessoryManager::sharedAccessoryManager().addConfiguredMeter(
        MeterConfig{QDir(AppPaths::home()).filePath(QStringLiteral("no-such-tty")), QStringLiteral("VK-7370"), {}});
    LogCapture log;
    launch();
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("No configured meter is connected")));
}

struct SettingsCase
{
    const char *name;
    std::function<bool(const QString &path)> prepare;
    bool copyKept;
};

TEST_F(StartupProblemsTest, AnUnreadableSettingsFileIsToldAndKept)
{
    const QList<SettingsCase> cases = {
        {"folder in its place", [](const QString &path) { return QDir().mkpath(path); }, false},
        {"not an INI file", [](const QString &path) { return writeFile(path, brokenSettings); }, true},
    };
    for (const SettingsCase &c : cases) {
        QTemporaryDir home;
        qputenv("ZOVA_HOME", home.path().toUtf8());
        const QString path = AppPaths::preferencesFile();
        ASSERT_TRUE(c.prepare(path)) << c.name;
        const QList<StartupProblem> problems = AppDelegate::checkBeforeLaunch();
        ASSERT_EQ(problems.size(), 1) << c.name;
        EXPECT_EQ(problems.first().kind, StartupProblem::SettingsUnreadable) << c.name;
        EXPECT_TRUE(problems.first().message.contains(path)) << c.name;
        EXPECT_EQ(QFile::exists(StartupCheck::unreadableCopyPath(path)), c.copyKept) << c.name;
        if (c.copyKept) {
            EXPECT_EQ(readFile(StartupCheck::unreadableCopyPath(path)), brokenSettings) << c.name;
        }
    }
}

TEST_F(StartupProblemsTest, TheAppRunsOnWithAnUnreadableSettingsFile)
{
    const QString path = AppPaths::preferencesFile();
    ASSERT_TRUE(writeFile(path, brokenSettings));
    launch(AppDelegate::LaunchOptions{568, false, AppDelegate::checkBeforeLaunch()});
    ASSERT_FALSE(alerts.isEmpty());
    EXPECT_TRUE(alerts.first().message.contains(QStringLiteral("settings file")));
    EXPECT_TRUE(app->window()->isVisible());
    // Whatever the settings store does with the broken file, the user's bytes survive.
    UserDefaults::standardUserDefaults().setString(QStringLiteral("sample_rate"), QStringLiteral("1"));
    UserDefaults::standardUserDefaults().synchronize();
    EXPECT_EQ(readFile(StartupCheck::unreadableCopyPath(path)), brokenSettings);
}

TEST_F(StartupProblemsTest, ADocumentsFolderThatCannotBeWrittenIsTold)
{
    // A regular file where the folder should be: no file can go in, even for root.
    const QString documents = QDir(AppPaths::home()).filePath(QStringLiteral("Documents"));
    ASSERT_TRUE(writeFile(documents, "not a folder"));
    launch(AppDelegate::LaunchOptions{568, false, AppDelegate::checkBeforeLaunch()});
    ASSERT_FALSE(app->startupProblems().isEmpty());
    EXPECT_EQ(app->startupProblems().first().kind, StartupProblem::DocumentsUnwritable);
    ASSERT_FALSE(alerts.isEmpty());
    EXPECT_TRUE(alerts.first().message.contains(QStringLiteral("documents folder")));
    EXPECT_TRUE(app->window()->isVisible());
    EXPECT_EQ(readFile(documents), QByteArray("not a folder"));
}

TEST_F(StartupProblemsTest, AReadOnlyDocumentsFolderIsTold)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders; the regular-file case covers root";
    const QString documents = AppPaths::documents();
    ASSERT_TRUE(QFile::setPermissions(documents, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const auto problem = StartupCheck::checkDocuments(documents);
    QFile::setPermissions(documents, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->kind, StartupProblem::DocumentsUnwritable);
}

// ---- The zova binary itself.

struct BinaryCase
{
    const char *name;
    std::function<bool(const QString &home)> prepare;
    const char *said; // a line the app must print
};

TEST_F(StartupProblemsTest, TheBinaryStartsAndSaysWhatIsWrong)
{
    const QList<BinaryCase> cases = {
        {"no meter", [](const QString &) { return true; }, "No meter is configured"},
        {"unreadable settings",
         [](const QString &home) { return writeFile(home + QStringLiteral("/Library/Preferences/zova.ini"), brokenSettings); },
         "cannot be read"},
        {"documents not writable",
         [](const QString &home) { return writeFile(home + QStringLiteral("/Documents"), "x"); },
         "cannot be written"},
    };
    for (const BinaryCase &c : cases) {
        QTemporaryDir home;
        ASSERT_TRUE(c.prepare(home.path())) << c.name;
        const QString shot = home.filePath(QStringLiteral("shot.png"));
        QProcess zova;
        zova.setProcessEnvironment(appEnvironment(home.path()));
        zova.start(QStringLiteral(ZOVA_APP_BINARY),
                   {QStringLiteral("--screenshot"), shot, QStringLiteral("--screenshot-after"), QStringLiteral("0.3")});
        ASSERT_TRUE(zova.waitForFinished(15000)) << c.name;
        const QString output = QString::fromLocal8Bit(zova.readAllStandardError());
        EXPECT_EQ(zova.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(zova.exitCode(), 0) << c.name << "\n" << output.toStdString();
        EXPECT_TRUE(output.contains(QLatin1String(c.said))) << c.name << "\n" << output.toStdString();
        const QImage image(shot);
        EXPECT_FALSE(image.isNull()) << c.name;
        EXPECT_GE(image.height(), 568) << c.name;
    }
}

TEST_F(StartupProblemsTest, TheBinaryRefusesBadArguments)
{
    struct Case
    {
        QStringList arguments;
        const char *said;
    };
    const QList<Case> cases = {
        {{"--meter", "/dev/ttyUSB0"}, "DEVICE@NAME"},
        {{"--screen", "600"}, "480 or 568"},
        {{"--no-such-option"}, "no-such-option"},
    };
    for (const Case &c : cases) {
        QProcess zova;
        zova.start(QStringLiteral(ZOVA_APP_BINARY), c.arguments);
        ASSERT_TRUE(zova.waitForFinished(10000));
        EXPECT_EQ(zova.exitCode(), 2) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(QString::fromLocal8Bit(zova.readAllStandardError()).contains(QLatin1String(c.said)))
            << c.arguments.join(' ').toStdString();
    }
}

TEST(AppOptionsTest, ParsesMetersScreenAndDeveloperOptions)
{
    const AppOptions options = AppOptions::parse(
        {"zova", "--meter", "/dev/rfcomm0@VK-7370", "--meter", "/dev/pts/3@VK-7380", "--screen", "480", "--link-test",
         "--screenshot", "/tmp/x.png", "--screenshot-after", "1.5"});
    EXPECT_TRUE(options.errors.isEmpty()) << options.errors.join('\n').toStdString();
    ASSERT_EQ(options.meters.size(), 2);
    EXPECT_EQ(options.meters.at(0), (MeterConfig{"/dev/rfcomm0", "VK-7370", {}}));
    EXPECT_EQ(options.meters.at(1).name, QStringLiteral("VK-7380"));
    EXPECT_EQ(options.screenHeight, 480);
    EXPECT_TRUE(options.linkTest);
    EXPECT_EQ(options.screenshotPath, QStringLiteral("/tmp/x.png"));
    EXPECT_DOUBLE_EQ(options.screenshotAfterSeconds, 1.5);

    const AppOptions plain = AppOptions::parse({"zova"});
    EXPECT_TRUE(plain.errors.isEmpty());
    EXPECT_TRUE(plain.meters.isEmpty());
    EXPECT_EQ(plain.screenHeight, 568);
    EXPECT_FALSE(plain.linkTest);

    for (const QStringList &bad : {QStringList{"zova", "--meter", "@VK-7370"}, QStringList{"zova", "--screen", "abc"},
                                   QStringList{"zova", "--screenshot-after", "-1"}, QStringList{"zova", "extra"}})
        EXPECT_EQ(AppOptions::parse(bad).errors.size(), 1) << bad.join(' ').toStdString();
}

} // namespace
