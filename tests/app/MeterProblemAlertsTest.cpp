// The user hears once per device and reason why a configured meter cannot be used.
#include "AppFixture.h"

#include "AccessoryManager.h"
#include "AlertText.h"
#include "MeterProblemAlerts.h"

#include <QDir>
#include <QFile>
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

} // namespace
