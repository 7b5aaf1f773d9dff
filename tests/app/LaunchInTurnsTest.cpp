// The launch made over turns of the event loop: what comes between two turns is answered, and the
// launch ends as one made in a single call does, or stops where a quit finds it.
#include "AppFixture.h"

#include "AppPaths.h"
#include "MainViewController.h"
#include "NotificationNames.h"
#include "ReadingRecord.h"
#include "ScreenHost.h"
#include "UserDefaults.h"

#include <QFile>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

using LaunchInTurnsTest = AppFixture;

const QStringList kSteps = {"tracker", "cloudExclusions", "localisation", "window", "readingReceiver",
                            "connectBluetooth", "linkObservers", "tables", "rootScreen", "navigation",
                            "show", "storeContents"};

// Calls `check` at every turn of the loop (a timer that is always due) until it answers true.
class EveryTurn
{
public:
    explicit EveryTurn(std::function<bool()> check)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, check] {
            if (check())
                m_timer.stop();
        });
        m_timer.start(0);
    }

private:
    QTimer m_timer;
};

TEST_F(LaunchInTurnsTest, WhatComesBetweenTheTurnsIsAnsweredAndTheLaunchEndsAsOneMadeAtOnce)
{
    for (const bool inTurns : {false, true}) {
        SCOPED_TRACE(inTurns ? "in turns" : "at once");
        app = std::make_unique<AppDelegate>();
        QSignalSpy finished(app.get(), &AppDelegate::launchFinished);
        AppDelegate::LaunchOptions options;
        options.inTurns = inTurns;
        app->didFinishLaunchingWithOptions(options);
        // A click's stand-in, asked as the call returns.
        bool answered = false, launchDoneThen = false;
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                answered = true;
                launchDoneThen = app->isLaunchDone();
            },
            Qt::QueuedConnection);
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered && app->isLaunchDone(); }, Timeout));
        EXPECT_EQ(launchDoneThen, !inTurns);
        EXPECT_EQ(finished.size(), 1);
        EXPECT_EQ(app->launchSteps(), kSteps);
        ASSERT_NE(app->window(), nullptr);
        EXPECT_TRUE(app->window()->isVisible());
        ASSERT_NE(app->screenHost(), nullptr);
        EXPECT_EQ(app->screenHost()->rootScreen(), app->viewController());
        auto *live = qobject_cast<MainViewController *>(app->viewController());
        ASSERT_NE(live, nullptr);
        EXPECT_TRUE(live->isVisible());
        EXPECT_FALSE(live->buildNextBatch()); // every batch made, once
        app.reset();
    }
}

// Readings and link reports posted at every turn of the launch reach a screen that is whole
// or none at all; the screen shows the readings that come once it is up.
TEST_F(LaunchInTurnsTest, ReadingsAndLinkReportsBetweenTheTurnsMeetNoHalfMadeScreen)
{
    app = std::make_unique<AppDelegate>();
    AppDelegate::LaunchOptions options;
    options.inTurns = true;
    ReadingRecord reading;
    reading.dataValue = QStringLiteral("1.250");
    reading.dataUnit = QStringLiteral("V");
    int turns = 0;
    EveryTurn meter([&] {
        NotificationCenter &center = NotificationCenter::defaultCenter();
        center.post(turns % 3 == 1 ? Notifications::BluetoothConnected : Notifications::BluetoothDisconnected);
        center.post(Notifications::MainReceiveName, std::any(reading));
        ++turns;
        return app->isLaunchDone();
    });
    app->didFinishLaunchingWithOptions(options);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->isLaunchDone(); }, Timeout));
    EXPECT_GT(turns, 2);
    auto *live = qobject_cast<MainViewController *>(app->viewController());
    ASSERT_NE(live, nullptr);
    reading.dataValue = QStringLiteral("2.500");
    NotificationCenter::defaultCenter().post(Notifications::MainReceiveName, std::any(reading));
    ASSERT_TRUE(live->dataInfoDictionary.has_value());
    EXPECT_EQ(live->dataInfoDictionary->dataValue, QStringLiteral("2.500"));
}

// A quit between the screen's making and the window's showing: the launch goes no further, and
// the values the screen set under the launch's hold on writes reach the file (the quit's own
// wait for the settings would otherwise answer at once with them unwritten).
TEST_F(LaunchInTurnsTest, AQuitBetweenTheTurnsStopsTheLaunchAndWritesWhatTheScreenSet)
{
    UserDefaults &settings = UserDefaults::standardUserDefaults();
    settings.setString(QStringLiteral("bluetoothStatus"), QStringLiteral("1"));
    ASSERT_TRUE(settings.synchronize());
    app = std::make_unique<AppDelegate>();
    QSignalSpy finished(app.get(), &AppDelegate::launchFinished);
    AppDelegate::LaunchOptions options;
    options.inTurns = true;
    bool quit = false;
    EveryTurn quitter([&] {
        if (!app->launchSteps().contains(QStringLiteral("navigation")))
            return false;
        EXPECT_FALSE(app->launchSteps().contains(QStringLiteral("show")));
        app->applicationWillTerminate();
        quit = true;
        return true;
    });
    app->didFinishLaunchingWithOptions(options);
    ASSERT_TRUE(QTest::qWaitFor([&] { return quit; }, Timeout));
    QCoreApplication::processEvents();
    EXPECT_FALSE(app->window()->isVisible());
    EXPECT_FALSE(app->isLaunchDone());
    EXPECT_EQ(finished.size(), 0);
    EXPECT_EQ(app->launchSteps().last(), QStringLiteral("navigation"));

    ASSERT_TRUE(settings.synchronize());
    QFile file(AppPaths::preferencesFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_TRUE(written.contains("bluetoothStatus=0")) << written.toStdString();
}

} // namespace
