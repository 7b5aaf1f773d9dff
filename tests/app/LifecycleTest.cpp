// Lifecycle and link reports of the application delegate, without a meter.
#include "AppFixture.h"

#include "IdleTimer.h"
#include "LocalNotificationCenter.h"
#include "LogCapture.h"
#include "NotificationNames.h"

#include <QTest>

namespace {

using LifecycleTest = AppFixture;

// Drives the application delegate's state, termination, notification and link handlers directly
// and compares what it posts, whether the idle timer is held off and how many reconnect timers it
// has started. Every test launches first and creates its PostedNotes afterwards, so what the
// launch itself posts stays out of the expected lists. This list narrows the recorded sequence to
// three names, which lets the order be compared exactly while other notifications pass unnoticed.
const QStringList screenNotes = {QStringLiteral("Notification_Cancel"), QStringLiteral("Notification_Save_Data"),
                                 QStringLiteral("Notification_Start_Auto_Record")};

struct StateCase
{
    const char *name;
    QList<Qt::ApplicationState> states;
    // Expected names in posting order; an empty list means that none of the watched three may
    // appear.
    QStringList posted;
    bool idleTimerDisabledAfter;
};

TEST_F(LifecycleTest, ApplicationStatesMapOntoCancelAndSave)
{
    const QStringList cancelSave = {"Notification_Cancel", "Notification_Save_Data"};
    const QList<StateCase> cases = {
        // Minimising or losing focus must not stop a recording.
        {"hidden", {Qt::ApplicationActive, Qt::ApplicationHidden}, {}, true},
        {"inactive", {Qt::ApplicationActive, Qt::ApplicationInactive}, {}, true},
        {"suspended", {Qt::ApplicationActive, Qt::ApplicationSuspended}, cancelSave, false},
        {"suspended twice", {Qt::ApplicationSuspended, Qt::ApplicationSuspended}, cancelSave, false},
        {"back and away again",
         {Qt::ApplicationSuspended, Qt::ApplicationActive, Qt::ApplicationSuspended},
         cancelSave + cancelSave,
         false},
        {"active again", {Qt::ApplicationSuspended, Qt::ApplicationActive}, cancelSave, true},
    };
    launch();
    for (const StateCase &c : cases) {
        // Cases share one delegate, so each must start from the active state. "suspended twice"
        // follows a case that ends suspended: without this call its first Suspended would be a
        // repeat and post nothing.
        app->applicationStateChanged(Qt::ApplicationActive); // a fresh foreground stay
        PostedNotes notes;
        for (Qt::ApplicationState state : c.states)
            app->applicationStateChanged(state);
        EXPECT_EQ(notes.sequence(screenNotes), c.posted) << c.name;
        EXPECT_EQ(IdleTimer::shared().isIdleTimerDisabled(), c.idleTimerDisabledAfter) << c.name;
    }
}

TEST_F(LifecycleTest, TerminationCancelsOnceAndLetsTheScreenSleep)
{
    launch();
    // Sets the idle timer flag first; otherwise the final check for false would prove nothing.
    app->applicationDidBecomeActive();
    EXPECT_TRUE(IdleTimer::shared().isIdleTimerDisabled());
    PostedNotes notes;
    app->applicationWillTerminate();
    // The repeated call must add no second cancel.
    app->applicationWillTerminate();
    EXPECT_EQ(notes.sequence(screenNotes), QStringList({"Notification_Cancel"}));
    EXPECT_FALSE(IdleTimer::shared().isIdleTimerDisabled());
}

TEST_F(LifecycleTest, ALocalNotificationStartsTheScheduledRecording)
{
    launch();
    PostedNotes notes;
    LocalNotificationCenter &center = LocalNotificationCenter::defaultCenter();
    const QDateTime now = QDateTime::currentDateTime();
    // The lambda holds a copy of now, so the centre's clock stands still and the fire date one
    // second earlier is due however slowly the test runs.
    center.setClock([now] { return now; });
    LocalNotification notification;
    notification.fireDate = now.addSecs(-1);
    notification.userInfo.insert(QStringLiteral("key"), QStringLiteral("start"));
    center.scheduleLocalNotification(notification);
    center.fireDue();
    EXPECT_EQ(notes.sequence(screenNotes), QStringList({"Notification_Start_Auto_Record"}));
}

TEST_F(LifecycleTest, OnlyASuccessfulSetUpStopsTheSingleReconnectTimer)
{
    launch();
    PostedNotes notes;
    EXPECT_FALSE(app->isReconnectTimerActive());

    app->connectionLost();
    app->connectionLost(); // a second loss while it runs starts nothing new
    // Both losses are announced, though only the first starts a timer: two notes, one timer.
    EXPECT_EQ(notes.count(Notifications::BluetoothDisconnected), 2);
    EXPECT_TRUE(app->isReconnectTimerActive());
    EXPECT_EQ(app->reconnectTimersStarted(), 1);

    app->connectionSetup(std::any(false));
    app->connectionSetup(std::any(42)); // not a yes/no answer
    // An empty std::any counts as no answer too, so the timer keeps running.
    app->connectionSetup(std::any());
    EXPECT_TRUE(app->isReconnectTimerActive());
    EXPECT_EQ(notes.count(Notifications::BluetoothConnected), 0);

    app->connectionSetup(std::any(true));
    EXPECT_FALSE(app->isReconnectTimerActive());
    EXPECT_EQ(notes.count(Notifications::BluetoothConnected), 1);

    // Alert button 1 restarts it; others do nothing.
    app->alertView(0, 0);
    EXPECT_FALSE(app->isReconnectTimerActive());
    app->alertView(0, 1);
    EXPECT_TRUE(app->isReconnectTimerActive());
    // The count is cumulative: one start from the loss, one from the alert.
    EXPECT_EQ(app->reconnectTimersStarted(), 2);
}

TEST_F(LifecycleTest, ReceivedDataThatIsNoByteBlockIsReportedAndIgnored)
{
    launch();
    PostedNotes notes;
    LogCapture log;
    // The text reads like hex bytes, but the payload's type decides, so a QString is refused.
    NotificationCenter::defaultCenter().post(Notifications::ReceiveData, std::any(QStringLiteral("f0aa55")));
    NotificationCenter::defaultCenter().post(Notifications::ReceiveData, std::any());
    EXPECT_EQ(notes.count(Notifications::MainReceiveName), 0);
    // Two posts were refused, yet one log line is expected in total.
    EXPECT_EQ(log.count(QStringLiteral("not a byte block")), 1);
}

} // namespace
