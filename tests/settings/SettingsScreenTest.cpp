#include "AlarmChecker.h"
#include "AlarmOutput.h"
#include "AppStyle.h"
#include "HostedScreen.h"
#include "I18NDriver.h"
#include "ScreenHost.h"
#include "SettingManager.h"
#include "SettingsTestSupport.h"
#include "UISwitch.h"
#include "WheelPicker.h"
#include "WidgetTestSupport.h"
#include "ZOVASettingController.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {
struct CountingOutput : AlarmOutput
{
    void play() override { ++plays; }
    int plays = 0;
};

struct SettingsScreenFixture : ::testing::Test
{
    void open(int height = 568)
    {
        host.resize(320, height);
        host.setRootScreen(new HostedScreen);
        screen = new ZOVASettingController(height == 568);
        host.presentScreen(screen);
        host.show();
        QCoreApplication::processEvents();
    }
    bool shown() const { return host.topScreen() == screen; }
    void shoot(const QString &name)
    {
        screen->mainScrollView()->widget()->grab().save(screenshotPath(name + "-page.png"));
        screen->grab().save(screenshotPath(name + ".png"));
    }
    ScreenHost host;
    ZOVASettingController *screen = nullptr;
};
} // namespace

TEST_F(SettingsScreenFixture, RowsFollowTheSwitches)
{
    open();
    struct Case { bool autoOn, voiceOn; int voiceY, gpsY, unitY, alarmY; const char *shot; };
    const Case cases[] = {
        {false, false, 86, 63, 86 + 166 - 45, 86 + 166 - 45 + 59, "settings-off-off"},
        {true, false, 263, 63, 263 + 166 - 45, 263 + 166 - 45 + 59, "settings-auto"},
        {true, true, 263, 103, 429, 488, "settings-auto-voice"},
        {false, true, 86, 103, 252, 311, "settings-voice"},
    };
    for (const Case &c : cases) {
        if (screen->autoRecordSwitch()->isOn() != c.autoOn)
            QTest::mouseClick(screen->autoRecordSwitch(), Qt::LeftButton);
        if (screen->voiceReporSwitch()->isOn() != c.voiceOn)
            QTest::mouseClick(screen->voiceReporSwitch(), Qt::LeftButton);
        EXPECT_EQ(UserDefaults::standardUserDefaults().boolean("auto_record"), c.autoOn);
        EXPECT_EQ(UserDefaults::standardUserDefaults().boolean("voice_reporting"), c.voiceOn);
        EXPECT_EQ(screen->autoRecordOnView()->isVisible(), c.autoOn);
        EXPECT_EQ(screen->voiceReportView()->isVisible(), c.voiceOn);
        EXPECT_EQ(screen->voiceView()->y(), c.voiceY);
        EXPECT_EQ(screen->gpsView()->y(), c.gpsY);
        EXPECT_EQ(screen->unitChangeAlarmView()->y(), c.unitY);
        EXPECT_EQ(screen->alarmView()->y(), c.alarmY);
        EXPECT_EQ(screen->mainScrollView()->widget()->size(), QSize(320, 1000));
        shoot(c.shot);
    }
}

TEST_F(SettingsScreenFixture, WheelSetsOpenCloseAndStore)
{
    SettingManager::setAutoRecord(true);
    SettingManager::setVoiceReporting(true);
    open(480);
    WheelPicker *picker = screen->valuePicker();
    screen->openWheelSet(RecordingSettingsModel::StartRecord);
    ASSERT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->numberOfComponents(), 3);
    EXPECT_EQ(picker->selectedRowInComponent(0), 1); // TIMER
    turnTo(picker, 0, 0);                              // to ALARM
    EXPECT_EQ(setting("START_RECORD_MODE"), "ALARM");
    EXPECT_EQ(picker->numberOfRowsInComponent(1), 24);
    turnTo(picker, 1, 3);
    EXPECT_EQ(setting("start_record"), "3 0");
    EXPECT_EQ(screen->startRecordLabel()->text(), L("Setting_ALARM") + ":3hr 0min");
    shoot("settings-wheels-start");
    screen->openWheelSet(RecordingSettingsModel::SampleRate); // a second press only closes
    EXPECT_FALSE(picker->isVisible());

    screen->openWheelSet(RecordingSettingsModel::RecordTime);
    turnTo(picker, 0, 0);
    EXPECT_FALSE(screen->sampleSizeButton()->isEnabled());
    shoot("settings-wheels-record-time");
    screen->openWheelSet(RecordingSettingsModel::RecordTime);

    AlertRecorder alerts;
    screen->doneButtonAction();
    ASSERT_EQ(alerts.requests.size(), 1);
    EXPECT_EQ(alerts.requests[0].message, L("Record_Time_Cant_Be_0"));
    EXPECT_TRUE(shown());

    // Cancel reverts nothing.
    screen->cancelButtonAction();
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown());
    EXPECT_EQ(setting("RECORDING_TIMER_MODE"), "TIMER");
}

TEST_F(SettingsScreenFixture, AlarmWheelsCheckOnClosingAndTheLimitSoundsTheLiveAlarm)
{
    open();
    WheelPicker *picker = screen->valuePickerView();
    EXPECT_EQ(screen->maxAlarmValueLabel()->text(), "DC 999 V");
    EXPECT_EQ(screen->typeUnitLabel()->text(), "V");

    setSetting("ZOVA_ALARM_ON", "0");
    screen->alarmButtonAction(SingleAlarmModel::Upper);
    EXPECT_EQ(setting("ZOVA_ALARM_ON"), "1");
    ASSERT_TRUE(picker->isVisible());
    EXPECT_TRUE(screen->hidePickButton()->isVisible());
    EXPECT_EQ(picker->selectedRowInComponent(1), 9);
    turnTo(picker, 1, 0); // upper 99 (0 hundreds)
    turnTo(picker, 2, 0);
    turnTo(picker, 3, 5); // upper 5
    EXPECT_EQ(screen->maxAlarmValueLabel()->text(), "DC 5 V");
    shoot("settings-alarm-wheels");
    EXPECT_EQ(setting("Alarm_max"), "DC 999 V"); // moves store nothing

    screen->alarmButtonAction(SingleAlarmModel::Lower); // closes (the page button stays)
    screen->alarmButtonAction(SingleAlarmModel::Lower);
    EXPECT_EQ(picker->selectedRowInComponent(0), 1); // 0 opens on "-"
    turnTo(picker, 2, 1);
    EXPECT_EQ(screen->minAlarmValueLabel()->text(), "DC -10 V");
    turnTo(picker, 0, 0); // lower 10 > upper 5
    EXPECT_EQ(screen->minAlarmValueLabel()->text(), "DC 10 V");
    AlertRecorder alerts;
    QTest::mouseClick(screen->hidePickButton(), Qt::LeftButton);
    EXPECT_FALSE(picker->isVisible());
    ASSERT_EQ(alerts.requests.size(), 1);
    EXPECT_EQ(alerts.requests[0].message, L("ALARM_MAX_L_MIN_MSG"));
    EXPECT_EQ(setting("Alarm_min"), "DC 0 V");
    screen->doneButtonAction();
    EXPECT_EQ(alerts.requests.size(), 2);
    EXPECT_TRUE(shown());

    screen->alarmButtonAction(SingleAlarmModel::Lower);
    turnTo(picker, 2, 0);
    turnTo(picker, 3, 2);
    turnTo(picker, 0, 0); // lower +2
    QTest::mouseClick(screen->singleAlarmSwitch(), Qt::LeftButton);
    screen->doneButtonAction();
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown());
    EXPECT_EQ(setting("Alarm_max"), "DC 5 V");
    EXPECT_EQ(setting("Alarm_min"), "DC 2 V");

    EXPECT_EQ(setting("ZOVA_SINGLE_ALARM"), "1");
    EXPECT_EQ(setting("ZOVA_ALARM_ON"), "1");
    CountingOutput output;
    AlarmChecker checker(&output);
    EXPECT_EQ(checker.check(3.0f, "V", "DC"), 0);
    EXPECT_EQ(checker.check(5.5f, "V", "DC"), 1);
    EXPECT_EQ(checker.check(1.0f, "V", "AC"), 0);
    EXPECT_EQ(output.plays, 1);
}

TEST_F(SettingsScreenFixture, NewAlarmSwitchOnCloses)
{
    open();
    QTest::mouseClick(screen->newAlarmSwitch(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown());
}

// The wheels over the page in both languages: wholly on the screen, a dark band with
// readable rows.
TEST_F(SettingsScreenFixture, WheelsFitTheScreenInBothLanguages)
{
    AppStyle::apply(*qApp);
    for (const char *language : {"en", "zh-Hans"}) {
        SCOPED_TRACE(language);
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        ScreenHost window;
        window.resize(320, 568);
        window.setRootScreen(new HostedScreen);
        auto *settings = new ZOVASettingController(true);
        window.presentScreen(settings, false);
        window.show();
        QCoreApplication::processEvents();
        settings->openWheelSet(RecordingSettingsModel::StartRecord);
        WheelPicker *picker = settings->valuePicker();
        ASSERT_TRUE(picker->isVisible());
        const QRect at(picker->mapTo(&window, QPoint(0, 0)), picker->size());
        EXPECT_TRUE(window.rect().contains(at)) << at.y() << "+" << at.height();
        const QImage shot = picker->grab().toImage();
        const QColor band = shot.pixelColor(4, 4);
        EXPECT_LT(band.lightness(), 90);
        EXPECT_GE(strongestContrast(shot, shot.rect().adjusted(8, 8, -8, -8), band), 4.5);
        keepShot(&window, QStringLiteral("picker-%1").arg(QString::fromLatin1(language).left(2)));
    }
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}
