// The application delegate against a simulated meter on a pty, the way the app runs it.
#include "StoreService.h"
#include "AppFixture.h"

#include "AccessoryManager.h"
#include "BTDataManager.h"
#include "GAI.h"
#include "I18NDriver.h"
#include "NotificationNames.h"
#include "ReadingRecord.h"
#include "ZOVADBManager.h"
#include "iCloudSynchronizer.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

namespace {

QStringList tablesOf(const QString &path)
{
    QStringList tables;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table'", -1, &statement, nullptr)
            == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                tables << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return tables;
}

// What had happened at the moment the link reported its first set-up.
struct SetupMoment
{
    bool seen = false;
    bool connected = false;
    int receiveObservers = -1;
    bool trackerMade = false;
    QStringList excluded;
    QString locale;
    bool appIsReadingReceiver = false;
    bool databaseExists = true;
    bool windowShown = true;
};

class AppScenarioTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        if (!MeterSimProcess::available())
            GTEST_SKIP() << "meter-sim was not built";
    }
};

TEST_F(AppScenarioTest, LaunchRunsItsStepsInOrderAndTheLaunchSetUpReachesNoScreen)
{
    MeterSimProcess meter;
    ASSERT_TRUE(plugMeter(meter, 7370, QStringLiteral("VK-7370")));
    PostedNotes notes;
    SetupMoment moment;
    app = std::make_unique<AppDelegate>();
    ObserverToken setupWatch(NotificationCenter::defaultCenter().addObserver(
        Notifications::ConnectionSetup, [&](const std::any &object) {
            if (moment.seen)
                return;
            moment.seen = true;
            moment.connected = std::any_cast<bool>(object);
            moment.receiveObservers = NotificationCenter::defaultCenter().observerCount(Notifications::ReceiveData);
            moment.trackerMade = GAI::sharedInstance().defaultTracker() != nullptr;
            moment.excluded = iCloudSynchronizer::synchronizer().engoreFiles();
            moment.locale = I18NDriver::defaultDriver().localeIdentifier();
            moment.appIsReadingReceiver = BTDataManager::defaultManager().delegate() == app.get();
            moment.databaseExists = QFile::exists(ZOVADBManager::databaseFilePath());
            moment.windowShown = app->window() && app->window()->isVisible();
        }));

    EXPECT_TRUE(app->didFinishLaunchingWithOptions());

    EXPECT_EQ(app->launchSteps(),
              QStringList({"tracker", "cloudExclusions", "localisation", "window", "readingReceiver",
                           "connectBluetooth", "linkObservers", "tables", "rootScreen", "navigation", "show",
                           "storeContents"}));
    // The link came up inside the start of the link, after steps 1 to 5 and before 7 to 11.
    ASSERT_TRUE(moment.seen);
    EXPECT_TRUE(moment.connected);
    EXPECT_TRUE(moment.trackerMade);
    EXPECT_EQ(moment.excluded, QStringList({"googleanalytics.sql", "SQLversion.plist"}));
    EXPECT_FALSE(moment.locale.isEmpty());
    EXPECT_TRUE(moment.appIsReadingReceiver);
    EXPECT_EQ(moment.receiveObservers, 0);
    EXPECT_FALSE(moment.databaseExists);
    EXPECT_FALSE(moment.windowShown);
    // ... so its report reached no screen.
    EXPECT_EQ(notes.count(Notifications::BluetoothConnected), 0);

    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(Notifications::ReceiveData), 1);
    // The tables are made on the store's writer; the window did not wait for them.
    StoreService::instance().waitForPendingWork();
    const QStringList tables = tablesOf(ZOVADBManager::databaseFilePath());
    for (const char *table : {"tb_History", "tb_History_detail", "tb_Engineer", "tb_Engineer_record", "tb_Alarm_record"})
        EXPECT_TRUE(tables.contains(QLatin1String(table))) << table;
    ASSERT_NE(app->window(), nullptr);
    EXPECT_TRUE(app->window()->isVisible());
    EXPECT_EQ(app->screenHost()->size(), QSize(320, 568));
    EXPECT_EQ(app->screenHost()->rootScreen(), app->viewController());
    EXPECT_FALSE(app->isReconnectTimerActive());
    EXPECT_TRUE(alerts.isEmpty()) << alerts.value(0).message.toStdString();
}

TEST_F(AppScenarioTest, ReadingsLossReconnectAndQuit)
{
    PostedNotes notes;
    int connectedAtStart = 0;
    {
        MeterSimProcess meter;
        ASSERT_TRUE(plugMeter(meter, 7370, QStringLiteral("VK-7370")));
        launch();
        app->attachToApplication(qApp);

        // Readings arrive for the screens, decoded.
        ASSERT_TRUE(QTest::qWaitFor([&] { return notes.count(Notifications::MainReceiveName) >= 3; }, Timeout));
        for (const ReadingRecord &record : std::as_const(notes.readings))
            EXPECT_TRUE(record.dataValue.has_value());
        // A busy machine may have made the first open wait for a retry, which is told as a link.
        connectedAtStart = notes.count(Notifications::BluetoothConnected);

        // The meter goes away: one loss report and one repeating 1.0 s timer.
        meter.stop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return notes.count(Notifications::BluetoothDisconnected) > 0; }, Timeout));
        // A pty's path is no identity: another process may get it next.
        AccessoryManager::sharedAccessoryManager().removeConfiguredMeter(meter.firstLine());
        EXPECT_TRUE(app->isReconnectTimerActive());
        EXPECT_EQ(app->reconnectTimer().interval(), 1000);
        EXPECT_FALSE(app->reconnectTimer().isSingleShot());
        EXPECT_EQ(app->reconnectTimersStarted(), 1);
    }
    // Two ticks later nothing has doubled.
    QTest::qWait(2200);
    EXPECT_EQ(notes.count(Notifications::BluetoothDisconnected), 1);
    EXPECT_EQ(app->reconnectTimersStarted(), 1);
    EXPECT_TRUE(app->isReconnectTimerActive());
    EXPECT_EQ(notes.count(Notifications::BluetoothConnected), connectedAtStart);

    // It comes back: the link is set up, the screens hear of it and the timer stops.
    MeterSimProcess again;
    ASSERT_TRUE(plugMeter(again, 7370, QStringLiteral("VK-7370")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notes.count(Notifications::BluetoothConnected) > connectedAtStart; }, Timeout));
    EXPECT_EQ(notes.count(Notifications::BluetoothConnected), connectedAtStart + 1);
    EXPECT_FALSE(app->isReconnectTimerActive());
    const int before = notes.count(Notifications::MainReceiveName);
    EXPECT_TRUE(QTest::qWaitFor([&] { return notes.count(Notifications::MainReceiveName) >= before + 3; }, Timeout));

    // Quitting: cancel, then save, then the termination's cancel.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    QApplication::exec();
    EXPECT_EQ(notes.sequence({QString(Notifications::Cancel), QString(Notifications::SaveData)}),
              QStringList({"Notification_Cancel", "Notification_Save_Data", "Notification_Cancel"}));
    again.stop();
}

} // namespace
