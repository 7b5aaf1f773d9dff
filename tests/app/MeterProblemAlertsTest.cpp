// The user hears once per device and reason why a configured meter cannot be used.
#include "AlertDialogFixture.h"
#include "AppFixture.h"

#include "AccessoryManager.h"
#include "AlertText.h"
#include "I18NDriver.h"
#include "MainViewController.h"
#include "MeterProblemAlerts.h"
#include "StartupCheck.h"
#include "NotificationNames.h"
#include "ReadingRecord.h"
#include "SettingManager.h"
#include "UserDefaults.h"
#include "WidgetTestSupport.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using MeterProblemAlertsTest = AppFixture;
using Reason = SerialDeviceCheck::Reason;

// Answers the device check from a script, so every reason can be had on any machine (the
// real reasons are produced over ptys in the link tests).
struct ScriptedDevice
{
    ScriptedDevice()
    {
        AccessoryManager::setDeviceProbe([this](const QString &) { return failure; });
    }
    ~ScriptedDevice() { AccessoryManager::setDeviceProbe({}); }
    std::optional<SerialDeviceCheck::Failure> failure;
};

TEST_F(MeterProblemAlertsTest, EachReasonIsToldOnceInPlainWords)
{
    struct Case
    {
        Reason reason;
        QStringList said;
    };
    const QList<Case> cases = {
        {Reason::Busy, {"in use by another program"}},
        {Reason::NoPermission, {"not allowed to use", "sudo usermod -aG dialout $USER", "log out and back in"}},
        {Reason::NotSerial, {"is not a serial device"}},
        {Reason::Folder, {"is a folder, not a device"}},
        {Reason::Other, {"Input/output error"}},
    };
    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("ttyUSB7"));
    ASSERT_TRUE(QFile(device).open(QIODevice::WriteOnly));
    ScriptedDevice script;
    script.failure = SerialDeviceCheck::Failure{Reason::Busy, QStringLiteral("locked")};
    AccessoryManager &meters = AccessoryManager::sharedAccessoryManager();
    meters.addConfiguredMeter(MeterConfig{device, QStringLiteral("VK-7380"), {}});
    launch();
    // At start-up the reason goes into the one start-up report.
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(AlertText::plain(alerts.first().message).contains(QStringLiteral("in use by another program")));

    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.reason));
        alerts.clear();
        script.failure = SerialDeviceCheck::Failure{c.reason, QStringLiteral("Input/output error")};
        meters.refresh();
        meters.refresh();
        meters.refresh();
        if (c.reason == Reason::Busy) {
            EXPECT_TRUE(alerts.isEmpty()); // told at start-up already
            continue;
        }
        ASSERT_EQ(alerts.size(), 1);
        const QString message = AlertText::plain(alerts.first().message);
        EXPECT_TRUE(message.contains(device)) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("VK-7380")));
        for (const QString &words : c.said)
            EXPECT_TRUE(message.contains(words)) << words.toStdString() << " in " << message.toStdString();
    }

    // Back to a reason already told: no second alert. Usable: no alert, and a connect.
    alerts.clear();
    script.failure = SerialDeviceCheck::Failure{Reason::NoPermission, QString()};
    meters.refresh();
    EXPECT_TRUE(alerts.isEmpty());
    script.failure.reset();
    meters.refresh();
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(meters.connectedAccessories().size(), 1);
}

TEST_F(MeterProblemAlertsTest, TwoDevicesWithTheSameReasonAreEachTold)
{
    ScriptedDevice script;
    launch();
    alerts.clear();
    script.failure = SerialDeviceCheck::Failure{Reason::Busy, QString()};
    QTemporaryDir dir;
    AccessoryManager &meters = AccessoryManager::sharedAccessoryManager();
    for (const char *name : {"a", "b"}) {
        const QString device = dir.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(QFile(device).open(QIODevice::WriteOnly));
        meters.addConfiguredMeter(MeterConfig{device, QStringLiteral("VK-7370"), {}});
    }
    meters.refresh();
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_TRUE(alerts.at(0).message.contains(dir.filePath(QStringLiteral("a"))));
    EXPECT_TRUE(alerts.at(1).message.contains(dir.filePath(QStringLiteral("b"))));
}

// However many configured meters fail, a few alerts name them and one counts the rest:
// never thousands of alerts in a row or one taller than the screen.
TEST_F(MeterProblemAlertsTest, ManyFailingMetersGiveAFewAlertsAndACount)
{
    QTemporaryDir dir;
    AccessoryManager &meters = AccessoryManager::sharedAccessoryManager();
    for (int i = 0; i < 10; ++i)
        meters.addConfiguredMeter(MeterConfig{dir.filePath(QStringLiteral("missing%1").arg(i)), QStringLiteral("VK-7370"), {}});
    launch();
    ASSERT_EQ(alerts.size(), 1);
    const QString report = AlertText::plain(alerts.first().message);
    EXPECT_EQ(report.count(QStringLiteral("is not at")), MeterProblemAlerts::ShownAtOnce) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("7 more configured meters"))) << report.toStdString();
    meters.clearConfiguredMeters();

    // Later failures: while three wait for an answer, the others are counted.
    QList<Alert::Request> shown;
    QList<Alert::Completion> answers;
    Alert::setAnswerer({});
    Alert::setPresenter([&](const Alert::Request &request, Alert::Completion completion) {
        shown << request;
        answers << completion;
    });
    ScriptedDevice script;
    script.failure = SerialDeviceCheck::Failure{Reason::Busy, QString()};
    for (int i = 0; i < 10; ++i) {
        const QString device = dir.filePath(QStringLiteral("busy%1").arg(i));
        ASSERT_TRUE(QFile(device).open(QIODevice::WriteOnly));
        meters.addConfiguredMeter(MeterConfig{device, QStringLiteral("VK-7380"), {}});
    }
    meters.refresh();
    EXPECT_EQ(shown.size(), MeterProblemAlerts::ShownAtOnce);
    answers.first()(0);
    ASSERT_EQ(shown.size(), MeterProblemAlerts::ShownAtOnce + 1);
    EXPECT_TRUE(shown.last().message.contains(QStringLiteral("7 more configured meters"))) << shown.last().message.toStdString();
    answers.last()(0);
    EXPECT_EQ(shown.size(), MeterProblemAlerts::ShownAtOnce + 1);   // nothing left to tell
    Alert::setPresenter({});
    meters.clearConfiguredMeters();
}

// The alerts of the app's own dialog over the app's window, with the fixture's start.
class MeterProblemDialogTest : public AppFixture, protected AlertDialogs
{
protected:
    void TearDown() override
    {
        closeAlerts();
        Alert::setPresenter({});
        AppFixture::TearDown();
    }
};

// A meter that went away for a few seconds and is back: the alert saying it is not there
// closes by itself, whether the device's return or the link coming up is heard first, so
// no stale alert stands over the readings.
TEST_F(MeterProblemDialogTest, TheMissingMeterAlertClosesWhenTheMeterLinksAgain)
{
    struct Case
    {
        const char *language;
        bool registered; // false: only the link-up notification tells
    };
    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("pts0"));
    ScriptedDevice script; // a file that is there is a usable device
    for (const Case c : {Case{"en", true}, Case{"zh-Hans", false}, Case{"en", false}, Case{"zh-Hans", true}}) {
        SCOPED_TRACE(std::string(c.language) + (c.registered ? " device back" : " link up"));
        UserDefaults::standardUserDefaults().setStringList(QString(SettingKeys::AppleLanguages),
                                                           {QString::fromLatin1(c.language)});
        launch();
        auto *live = app->window()->findChild<MainViewController *>();
        ASSERT_NE(live, nullptr);
        if (live->_warningView->isVisible())
            live->_220warningButtonAction();
        Alert::setAnswerer({});
        AlertDialogPresenter::install([this] { return app->window(); });

        AccessoryManager meters;
        if (c.registered)
            meters.registerForLocalNotifications();
        MeterProblemAlerts told(meters);
        QFile::remove(device);
        meters.addConfiguredMeter(MeterConfig{device, QStringLiteral("VK-7370"), {}});
        settle();
        QMessageBox *box = shown();
        ASSERT_NE(box, nullptr);
        const QString missing = StartupCheck::meterUnavailableMessage(
            MeterConfig{device, QStringLiteral("VK-7370"), {}}, SerialDeviceCheck::Failure{SerialDeviceCheck::Reason::Missing, {}});
        EXPECT_TRUE(plainTextOf(box).contains(AlertText::plain(missing)));
        const bool shot = c.registered == (std::string_view(c.language) == "en");
        if (shot)
            keepPicture(withAlertOver(app->window()),
                        QStringLiteral("alert-meter-missing-%1").arg(QString::fromLatin1(c.language).left(2)));

        // Back: the device is there again, the link comes up and readings flow.
        ASSERT_TRUE(QFile(device).open(QIODevice::WriteOnly));
        meters.refresh();
        ASSERT_EQ(meters.connectedAccessories().size(), 1);
        NotificationCenter::defaultCenter().post(Notifications::BluetoothConnected);
        ReadingRecord reading;
        reading.dataValue = QStringLiteral("12.400");
        reading.dataUnit = QStringLiteral("VDC");
        reading.dataFun = QStringLiteral("VDC");
        NotificationCenter::defaultCenter().post(Notifications::MainReceiveName, reading);
        settle();
        EXPECT_EQ(shown(), nullptr);
        EXPECT_EQ(AlertDialogPresenter::waitingCount(), 0);
        if (shot)
            keepPicture(withAlertOver(app->window()),
                        QStringLiteral("alert-relinked-%1").arg(QString::fromLatin1(c.language).left(2)));

        // Gone again, it is told again.
        QFile::remove(device);
        meters.refresh();
        settle();
        ASSERT_NE(shown(), nullptr);
        EXPECT_TRUE(plainTextOf(shown()).contains(AlertText::plain(missing)));
        closeAlerts();
        NotificationCenter::defaultCenter().post(Notifications::BluetoothDisconnected);
        meters.clearConfiguredMeters();
        Alert::setPresenter({});
    }
}

} // namespace
