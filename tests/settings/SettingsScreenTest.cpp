/*
 * Drives the settings screen as a person would, with clicks, turned wheels and row buttons, inside
 * a ScreenHost 320 wide, and compares what it shows with what is stored. The screen has two
 * pickers: turns of the recording wheels are stored at once, while turns of the alarm wheels
 * change only the labels until closing them checks the limits. Settings and language are shared by
 * the whole process, so each test seeds them before it builds a screen, and the tests that loop
 * over languages go back to "en" at the end.
 */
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

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Stands in for the alarm sound, so that a test can count how often an alarm would have been
// heard.
struct CountingOutput : AlarmOutput
{
    void play() override { ++plays; }
    int plays = 0;
};

// Holds one host with the settings screen presented over an empty root screen. A test seeds its
// settings first and then calls open().
struct SettingsScreenFixture : ::testing::Test
{
    // The controller is told whether the window is the tall one: true for 568, false for any other
    // height, such as the 480 used below.
    void open(int height = 568)
    {
        host.resize(320, height);
        host.setRootScreen(new HostedScreen);
        screen = new ZOVASettingController(height == 568);
        host.presentScreen(screen);
        host.show();
        // Showing and layout are partly delivered as events; positions and visibility are read
        // only after these have run.
        QCoreApplication::processEvents();
    }
    // Compares the pointers without following `screen`, so it can be asked after the screen has
    // closed.
    bool shown() const { return host.topScreen() == screen; }
    // Saves two pictures: the entire scroll page, including what lies below the visible part, and
    // the screen as it appears.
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
    // The y values are relative to each view's parent, as QWidget::y() gives them, not to the
    // window.
    struct Case { bool autoOn, voiceOn; int voiceY, gpsY, unitY, alarmY; const char *shot; };
    // Auto record adds 177 above the voice view (86 to 263). The unit view lies 166 below the
    // voice view's top, less 45 while voice reporting is off, and the alarm view 59 below that:
    // with both on, 263 + 166 = 429 and 429 + 59 = 488. The GPS view depends on the voice switch
    // alone.
    const Case cases[] = {
        {false, false, 86, 63, 86 + 166 - 45, 86 + 166 - 45 + 59, "settings-off-off"},
        {true, false, 263, 63, 263 + 166 - 45, 263 + 166 - 45 + 59, "settings-auto"},
        {true, true, 263, 103, 429, 488, "settings-auto-voice"},
        {false, true, 86, 103, 252, 311, "settings-voice"},
    };
    // The cases are ordered so that each step flips just one switch and the rows move on the same
    // living screen.
    for (const Case &c : cases) {
        // A click toggles, so it is sent only when the switch is not yet in the wanted state.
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
        // The page keeps its size however many rows are hidden; only the positions on it change.
        EXPECT_EQ(screen->mainScrollView()->widget()->size(), QSize(320, 1000));
        shoot(c.shot);
    }
}

TEST_F(SettingsScreenFixture, WheelSetsOpenCloseAndStore)
{
    // Stored before open(), because the screen takes its switches from the settings when it is
    // built.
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
    // The turn to ALARM replaced the 60 minute rows of wheel 1 with 24 hours, on the picker that
    // is already open.
    EXPECT_EQ(picker->numberOfRowsInComponent(1), 24);
    turnTo(picker, 1, 3);
    // The start time was 0, so the third wheel is still on row 0 and supplies the second word.
    EXPECT_EQ(setting("start_record"), "3 0");
    EXPECT_EQ(screen->startRecordLabel()->text(), L("Setting_ALARM") + ":3hr 0min");
    shoot("settings-wheels-start");
    screen->openWheelSet(RecordingSettingsModel::SampleRate); // a second press only closes
    EXPECT_FALSE(picker->isVisible());

    // The previous call only closed the wheels, so this one opens again, now with the record time
    // set.
    screen->openWheelSet(RecordingSettingsModel::RecordTime);
    // Row 0 is TIMER while the stored time is still 0, the combination that Done has to refuse.
    turnTo(picker, 0, 0);
    EXPECT_FALSE(screen->sampleSizeButton()->isEnabled());
    shoot("settings-wheels-record-time");
    // Closed first, so that Done is judged by the settings and not by open wheels.
    screen->openWheelSet(RecordingSettingsModel::RecordTime);

    // Has to exist before Done is pressed in order to record the alert.
    AlertRecorder alerts;
    screen->doneButtonAction();
    ASSERT_EQ(alerts.requests.size(), 1);
    EXPECT_EQ(alerts.requests[0].message, L("Record_Time_Cant_Be_0"));
    EXPECT_TRUE(shown());

    // Cancel reverts nothing.
    screen->cancelButtonAction();
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown());
    // The mode was stored when the wheel turned, so leaving with Cancel does not bring OFF back.
    EXPECT_EQ(setting("RECORDING_TIMER_MODE"), "TIMER");
}

TEST_F(SettingsScreenFixture, AlarmWheelsCheckOnClosingAndTheLimitSoundsTheLiveAlarm)
{
    open();
    // The alarm limits have a picker of their own, apart from valuePicker() of the recording
    // wheels.
    WheelPicker *picker = screen->valuePickerView();
    EXPECT_EQ(screen->maxAlarmValueLabel()->text(), "DC 999 V");
    EXPECT_EQ(screen->typeUnitLabel()->text(), "V");

    // Turned off on purpose: pressing a limit's button has to switch the alarm on again.
    setSetting("ZOVA_ALARM_ON", "0");
    screen->alarmButtonAction(SingleAlarmModel::Upper);
    EXPECT_EQ(setting("ZOVA_ALARM_ON"), "1");
    ASSERT_TRUE(picker->isVisible());
    // Wheel 0 is the sign, and wheels 1 to 3 are hundreds, tens and ones, so 999 opens with 9 on
    // the hundreds.
    EXPECT_EQ(picker->selectedRowInComponent(1), 9);
    turnTo(picker, 1, 0); // upper 99 (0 hundreds)
    turnTo(picker, 2, 0);
    turnTo(picker, 3, 5); // upper 5
    EXPECT_EQ(screen->maxAlarmValueLabel()->text(), "DC 5 V");
    shoot("settings-alarm-wheels");
    EXPECT_EQ(setting("Alarm_max"), "DC 999 V"); // moves store nothing

    screen->alarmButtonAction(SingleAlarmModel::Lower); // closes (the page button stays)
    screen->alarmButtonAction(SingleAlarmModel::Lower);
    EXPECT_EQ(picker->selectedRowInComponent(0), 0); // 0 opens on "+"
    // With all digits at 0 the minus sign changes nothing yet; the tens row set next makes it -10.
    turnTo(picker, 0, 1);
    turnTo(picker, 2, 1);
    EXPECT_EQ(screen->minAlarmValueLabel()->text(), "DC -10 V");
    turnTo(picker, 0, 0); // lower 10 > upper 5
    EXPECT_EQ(screen->minAlarmValueLabel()->text(), "DC 10 V");
    AlertRecorder alerts;
    clickInWindow(&host, QPoint(160, 22)); // the title: anywhere off the wheels closes them
    EXPECT_FALSE(picker->isVisible());
    // The refused lower limit is reported once and not stored, so the store still has "DC 0 V"
    // although the label showed 10.
    ASSERT_EQ(alerts.requests.size(), 1);
    EXPECT_EQ(alerts.requests[0].message, L("ALARM_MAX_L_MIN_MSG"));
    EXPECT_EQ(setting("Alarm_min"), "DC 0 V");
    // Done checks the limits again even with the wheels closed, so 10 over 5 brings a second alert
    // and the screen stays.
    screen->doneButtonAction();
    EXPECT_EQ(alerts.requests.size(), 2);
    EXPECT_TRUE(shown());

    // Brings the lower limit under the upper 5: tens to 0, ones to 2, sign on "+".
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
    // The checker is not given any limits; it has to work with what the screen has just stored, 2
    // to 5 in DC V.
    CountingOutput output;
    AlarmChecker checker(&output);
    // 3.0 lies within the limits and 5.5 above them. 1.0 is below the lower limit, but it is an AC
    // reading and the limits are for DC, so it raises nothing and the count of sounds stays at
    // one.
    EXPECT_EQ(checker.check(3.0f, "V", "DC"), 0);
    EXPECT_EQ(checker.check(5.5f, "V", "DC"), 1);
    EXPECT_EQ(checker.check(1.0f, "V", "AC"), 0);
    EXPECT_EQ(output.plays, 1);
}

TEST_F(SettingsScreenFixture, NewAlarmSwitchOnCloses)
{
    open();
    // Switching this on leaves the settings by itself, without Done or Cancel.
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
        // A new window and screen for each language, built after the change, instead of the
        // fixture's host.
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
        // The picker's own coordinates start at 0,0, so its rectangle is moved into the window's
        // before the two are compared.
        const QRect at(picker->mapTo(&window, QPoint(0, 0)), picker->size());
        EXPECT_TRUE(window.rect().contains(at)) << at.y() << "+" << at.height();
        const QImage shot = picker->grab().toImage();
        // A pixel near the corner, clear of the row texts, serves as the background colour that
        // the rows are measured against.
        const QColor band = shot.pixelColor(4, 4);
        EXPECT_LT(band.lightness(), 90);
        // The outer 8 pixels are left out, so that the contrast comes from the rows and not from
        // the picker's edge.
        EXPECT_GE(strongestContrast(shot, shot.rect().adjusted(8, 8, -8, -8), band), 4.5);
        keepShot(&window, QStringLiteral("picker-%1").arg(QString::fromLatin1(language).left(2)));
    }
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}

// A value of the settings file that a recording cannot use is shown as the value the
// recording uses instead, in both languages; a usable one as it is written. The record
// time's wheels open on the time shown, and Done refuses only a time that is 0 in use (a
// timer's time that is no number is the default minute, never 0).
TEST(SettingsScreenValuesTest, RowsShowTheValuesARecordingUses)
{
    // `rateOrSize` is null for the recording_time cases, and the code below uses that to tell the
    // two kinds apart.
    struct Case
    {
        const char *key, *written;
        const char *rateOrSize;   // the sample rate or size row's text
        int seconds;              // the record time row's seconds (recording_time only)
    };
    // "1e400" is beyond the range of a double and shows as the upper limit: 3600 s, 1000000
    // samples or 86400 s. "nan" and "abc" are no usable numbers and give the defaults 1 s, 5 and
    // 60 s. "-5" differs by key: the rate falls back to its default, the size rises to 1 and the
    // time to 0.
    const Case cases[] = {
        {"sample_rate", "1e400", "3600s", 0},
        {"sample_rate", "nan", "1s", 0},
        {"sample_rate", "abc", "1s", 0},
        {"sample_rate", "-5", "1s", 0},
        {"sample_rate", "1/2", "1/2s", 0},
        {"sample_size", "1e400", "1000000", 0},
        {"sample_size", "nan", "5", 0},
        {"sample_size", "abc", "5", 0},
        {"sample_size", "-5", "1", 0},
        {"sample_size", "50", "50", 0},
        {"recording_time", "1e400", nullptr, 86400},
        {"recording_time", "nan", nullptr, 60},
        {"recording_time", "abc", nullptr, 60},
        {"recording_time", "-5", nullptr, 0},
        {"recording_time", "90", nullptr, 90},
    };
    for (const char *language : {"en", "zh-Hans"}) {
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(language) + " " + c.key + "=" + c.written);
            // Clears what the previous case wrote, so that only the key under test holds an
            // unusual value.
            for (const char *key : {"sample_rate", "sample_size", "recording_time"})
                UserDefaults::standardUserDefaults().remove(QString::fromLatin1(key));
            SettingManager::setAutoRecord(true);
            // The time is shown only in TIMER mode, so the recording_time cases need it; the
            // others run with the timer OFF.
            setSetting(QStringLiteral("RECORDING_TIMER_MODE"), c.rateOrSize ? QStringLiteral("OFF") : QStringLiteral("TIMER"));
            setSetting(QString::fromLatin1(c.key), QString::fromLatin1(c.written));
            ScreenHost host;
            auto *screen = presentOver(host, new ZOVASettingController(true));
            // Picks the row that shows the key. A time is split into minutes and seconds, so 90 is
            // 1 and 30, and 86400 is 1440 and 0.
            if (QLatin1String(c.key) == QLatin1String("sample_rate"))
                EXPECT_EQ(screen->sampleRateLabel()->text(), QString::fromLatin1(c.rateOrSize));
            else if (QLatin1String(c.key) == QLatin1String("sample_size"))
                EXPECT_EQ(screen->sampleSizeLabel()->text(), QString::fromLatin1(c.rateOrSize));
            else
                EXPECT_EQ(screen->recordTimeLabel()->text(),
                          L("Setting_TIMER") + L("Label_Colon") + L("Setting_Min_Sec").arg(c.seconds / 60).arg(c.seconds % 60));
            // Showing is not storing: the file keeps what the person wrote.
            EXPECT_EQ(setting(QString::fromLatin1(c.key)), QString::fromLatin1(c.written));
            // The minute wheel ends at 59, so 86400 has no row to open on and is left out of the
            // wheel checks.
            if (!c.rateOrSize && c.seconds < 3600) {
                screen->openWheelSet(RecordingSettingsModel::RecordTime);
                // The wheels follow the time in use, not the written text: "abc" opens on 1 minute
                // 0 seconds.
                EXPECT_EQ(screen->valuePicker()->selectedRowInComponent(1), c.seconds / 60);
                EXPECT_EQ(screen->valuePicker()->selectedRowInComponent(2), c.seconds % 60);
                screen->openWheelSet(RecordingSettingsModel::RecordTime);
                AlertRecorder alerts;
                screen->doneButtonAction();
                // Compared both ways: the alert must come for "-5", which is 0 in use, and must
                // not come for "nan", "abc" or "90".
                EXPECT_EQ(alerts.messages().contains(L("Record_Time_Cant_Be_0")), c.seconds == 0);
            }
        }
    }
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}

// A click on another control while wheels are open closes them and acts on that control, in
// both languages; a row button keeps its rule (a second press only closes).
TEST(SettingsScreenWheelsTest, AClickThatClosesTheWheelsActsOnWhatItHit)
{
    enum Open { RecordingWheels, AlarmWheels };
    enum Target { SingleAlarm, Gps, SampleSizeRow };
    // One click made while a picker is open: which picker, what is clicked, and whether that
    // control has to react.
    struct Case
    {
        Open open;
        Target target;
        bool flips;   // the target switch changes and is stored
    };
    // The sample size row is the exception: its click is used up by closing the wheels, so its own
    // set must not open.
    const Case cases[] = {
        {RecordingWheels, SingleAlarm, true},
        {RecordingWheels, Gps, true},
        {AlarmWheels, SingleAlarm, true},
        {RecordingWheels, SampleSizeRow, false},
    };
    for (const char *language : {"en", "zh-Hans"}) {
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(language) + " open " + std::to_string(c.open) + " click " + std::to_string(c.target));
            // Each case starts with both switches off, so a click that gets through turns them on.
            // The timer is OFF to keep the sample size button enabled.
            SettingManager::setAutoRecord(true);
            setSetting(QStringLiteral("RECORDING_TIMER_MODE"), QStringLiteral("OFF"));
            setSetting(QStringLiteral("ZOVA_SINGLE_ALARM"), QStringLiteral("0"));
            SettingManager::setGPS(false);
            ScreenHost host;
            auto *screen = presentOver(host, new ZOVASettingController(true));
            WheelPicker *picker = c.open == RecordingWheels ? screen->valuePicker() : screen->valuePickerView();
            if (c.open == RecordingWheels)
                screen->openWheelSet(RecordingSettingsModel::SampleRate);
            else
                screen->alarmButtonAction(SingleAlarmModel::Upper);
            ASSERT_TRUE(picker->isVisible());
            // Null stands for the row button, which is not a switch.
            UISwitch *sw = c.target == SingleAlarm ? screen->singleAlarmSwitch() : c.target == Gps ? screen->gpsSwitch() : nullptr;
            QWidget *target = sw ? static_cast<QWidget *>(sw) : screen->sampleSizeButton();
            // Where the person clicks: the control's middle as the window shows it.
            if (sw)   // near the top, clear of the wheels
                screen->mainScrollView()->verticalScrollBar()->setValue(
                    target->mapTo(screen->mainScrollView()->widget(), QPoint()).y() - 60);
            // The middle of the control in window coordinates, taken after scrolling, because
            // scrolling moves it.
            const QPoint at = target->mapTo(&host, target->rect().center());
            // Makes sure that the point really hits the control. If the wheels covered it, the
            // click would land on them and the checks below would say nothing about the target.
            ASSERT_EQ(host.childAt(at), target) << "covered at " << at.x() << "," << at.y();
            AlertRecorder alerts;
            // Sent to the window and not straight to the control, so that it passes the same event
            // filters as a real click, among them whatever closes the wheels.
            clickInWindow(&host, at);
            EXPECT_FALSE(picker->isVisible());
            // Neither picker may be open: the click must not close one and open the other.
            EXPECT_FALSE(screen->valuePicker()->isVisible() || screen->valuePickerView()->isVisible());
            if (c.target == SingleAlarm) {
                EXPECT_EQ(sw->isOn(), c.flips);
                EXPECT_EQ(setting(QStringLiteral("ZOVA_SINGLE_ALARM")), c.flips ? "1" : "0");
            } else if (c.target == Gps) {
                EXPECT_EQ(sw->isOn(), c.flips);
                EXPECT_EQ(SettingManager::isGPS(), c.flips);
            }
            // The alarm limits were not changed, so closing their wheels has nothing to complain
            // about.
            EXPECT_TRUE(alerts.requests.isEmpty());
        }
    }
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}

// With a record time set the sample size row ignores clicks and is drawn dimmed (half
// opacity), in both languages; with the time off it is whole again.
TEST(SettingsScreenRowsTest, ADisabledRowIsDrawnDimmed)
{
    struct Case
    {
        const char *timerMode;
        bool enabled;
    };
    // The enabled case has to come first, since its contrast is the measure for the dimmed one.
    const Case cases[] = {{"OFF", true}, {"TIMER", false}};
    AppStyle::apply(*qApp);
    for (const char *language : {"en", "zh-Hans"}) {
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        double enabledContrast = 0;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(language) + " " + c.timerMode);
            SettingManager::setAutoRecord(true);
            setSetting(QStringLiteral("RECORDING_TIMER_MODE"), QString::fromLatin1(c.timerMode));
            // The same time is stored in both cases, so the timer mode alone decides whether the
            // row is enabled.
            setSetting(QStringLiteral("recording_time"), QStringLiteral("30"));
            ScreenHost host;
            auto *screen = presentOver(host, new ZOVASettingController(true));
            QPushButton *button = screen->sampleSizeButton();
            // The opacity effect sits on the button's parent, so the whole row dims with its
            // caption.
            QWidget *row = button->parentWidget();
            EXPECT_EQ(button->isEnabled(), c.enabled);
            // An enabled row must have no effect at all, not one with full opacity.
            auto *dim = qobject_cast<QGraphicsOpacityEffect *>(row->graphicsEffect());
            if (c.enabled) {
                EXPECT_EQ(dim, nullptr);
            } else {
                ASSERT_NE(dim, nullptr);
                EXPECT_DOUBLE_EQ(dim->opacity(), ZOVASettingController::DisabledRowOpacity);
            }
            // As painted: the caption stands out about half as much from its band.
            QWidget *page = screen->mainScrollView()->widget();
            const QImage shot = page->grab().toImage();
            // The row's rectangle in page coordinates, to find it again in the picture of the
            // page.
            const QRect area(row->mapTo(page, QPoint()), row->size());
            // The band's colour is taken one pixel in from the row's left edge at mid height. Half
            // opacity should about halve the contrast, and the limit of 0.75 leaves room for
            // rendering differences: from an enabled contrast of 8, the dimmed row must come out
            // under 6.
            const double contrast = strongestContrast(shot, area.adjusted(2, 2, -2, -2), shot.pixelColor(area.left() + 1, area.center().y()));
            if (c.enabled)
                enabledContrast = contrast;
            else
                EXPECT_LT(contrast, 0.75 * enabledContrast) << contrast << " vs " << enabledContrast;
            keepShot(page, QStringLiteral("settings-dimmed-row-%1-%2").arg(QString::fromLatin1(language).left(2), QString::fromLatin1(c.timerMode)));
        }
    }
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}
