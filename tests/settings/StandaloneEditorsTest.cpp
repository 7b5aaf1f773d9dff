/*
 * Drives two hosted screens, the alarm editor and the intro clip, inside a ScreenHost and checks
 * what they leave behind in the settings and on the host. Where an alarm test needs stored values
 * it writes them before open(), since the editor takes them up on loading. It then turns wheels or
 * calls actions and compares labels, stored strings and the number of presented screens. The intro
 * test instead counts the signal with which the clip gives way to the screen below.
 */
#include "HostedScreen.h"
#include "ScreenHost.h"
#include "SettingsTestSupport.h"
#include "StandaloneAlarmModel.h"
#include "UISwitch.h"
#include "WheelPicker.h"
#include "ZOVAAlarmController.h"
#include "ZOVAVideoShowControllerViewController.h"

#include <QLabel>
#include <QScreen>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

struct StandaloneEditorFixture : ::testing::Test
{
    // Fixes the language before a screen is built, so the texts do not depend on what ran earlier.
    void SetUp() override { I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en")); }
    void open()
    {
        host.resize(320, 568);
        // The root screen does not count as presented: with the editor open, presentedCount() is
        // 1.
        host.setRootScreen(new HostedScreen);
        screen = new ZOVAAlarmController;
        host.presentScreen(screen);
        host.show();
        QCoreApplication::processEvents();
    }
    ScreenHost host;
    // Overwritten by each open(), so it refers to the newest editor only.
    ZOVAAlarmController *screen = nullptr;
};

TEST_F(StandaloneEditorFixture, FirstLoadStoresDefaultsAndAStoredSwitchIsKept)
{
    open();
    EXPECT_EQ(setting(QStringLiteral("ZOVA_ALARM_MIN")), QStringLiteral("DC 0 V"));
    EXPECT_EQ(setting(QStringLiteral("ZOVA_ALARM_MAX")), QStringLiteral("DC 999 V"));
    EXPECT_EQ(setting(QStringLiteral("ZOVA_ALARM_ON")), QStringLiteral("0"));
    EXPECT_FALSE(screen->alarmSwitch()->isOn());
    EXPECT_FALSE(screen->alermSettingView()->isVisible());
    EXPECT_EQ(screen->typeUnitLabel()->text(), QStringLiteral("V"));

    // The switch is stored by the click itself, while the limits wait for Done.
    QTest::mouseClick(screen->alarmSwitch(), Qt::LeftButton);
    EXPECT_EQ(setting(QStringLiteral("ZOVA_ALARM_ON")), QStringLiteral("1"));
    EXPECT_TRUE(screen->alermSettingView()->isVisible());
    host.grab().save(screenshotPath(QStringLiteral("standalone-alarm.png")));

    // A second load keeps what is stored, switch included.
    setSetting(QStringLiteral("ZOVA_ALARM_MAX"), QStringLiteral("AC 20 mA"));
    StandaloneAlarmModel again;
    again.initSettingData();
    EXPECT_TRUE(again.switchOn());
    EXPECT_EQ(again.maxText(), QStringLiteral("AC 20 mA"));
    // The unit comes from the upper limit: the lower one was stored as "DC 0 V" above, yet the
    // result is "mA".
    EXPECT_EQ(again.typeUnit(), QStringLiteral("mA"));
    EXPECT_EQ(setting(QStringLiteral("ZOVA_ALARM_ON")), QStringLiteral("1"));
}

TEST_F(StandaloneEditorFixture, DoneChecksTheLimitsOnTheWheels)
{
    setSetting(QStringLiteral("ZOVA_ALARM_ON"), QStringLiteral("1"));
    struct Case
    {
        int upper;
        int lower;
        bool stored;
    };
    // The cases sit around equality: 5 under 10 is refused, 10 with 10 and 11 over 10 are stored.
    for (const Case c : {Case{5, 10, false}, Case{10, 10, true}, Case{11, 10, true}}) {
        SCOPED_TRACE(c.upper);
        // An accepted round has stored its own limits, so each round starts from the wide ones
        // again. "DC 999 V" is also what a refused round must still find afterwards.
        setSetting(QStringLiteral("ZOVA_ALARM_MAX"), QStringLiteral("DC 999 V"));
        setSetting(QStringLiteral("ZOVA_ALARM_MIN"), QStringLiteral("DC 0 V"));
        open();
        WheelPicker *picker = screen->valuePickerView();
        // One picker serves both limits; the button pressed decides which of them the wheels
        // change.
        screen->minValueButtonAction();
        ASSERT_TRUE(picker->isVisible());
        ASSERT_EQ(picker->numberOfComponents(), 3); // no sign wheel
        // One wheel per digit, hundreds first: a lower limit of 10 puts wheel 1 on row 1 and wheel
        // 2 on row 0.
        turnTo(picker, 1, c.lower / 10);
        turnTo(picker, 2, c.lower % 10);
        screen->minValueButtonAction(); // hides
        screen->maxValueButtonAction();
        // The upper limit starts at 999, so its hundreds must be cleared too, or 5 would come out
        // as 905. The lower one starts at 0 and needs no such turn.
        turnTo(picker, 0, 0);
        turnTo(picker, 1, c.upper / 10);
        turnTo(picker, 2, c.upper % 10);
        // The labels follow the wheels before Done, even for limits that Done will refuse.
        EXPECT_EQ(screen->maxAlarmValueLabel()->text(), QStringLiteral("DC %1 V").arg(c.upper));
        EXPECT_EQ(screen->minAlarmValueLabel()->text(), QStringLiteral("DC %1 V").arg(c.lower));
        AlertRecorder alerts;
        screen->doneBtnAction();
        QCoreApplication::processEvents();
        EXPECT_EQ(alerts.requests.size(), c.stored ? 0 : 1);
        if (!c.stored) {
            // value(0) yields a default request for an empty list, so a missing alert fails the
            // comparison instead of reading out of range.
            EXPECT_EQ(alerts.requests.value(0).message, L("ALARM_MAX_L_MIN_MSG"));
        }
        EXPECT_EQ(setting(QStringLiteral("ZOVA_ALARM_MAX")),
                  c.stored ? QStringLiteral("DC %1 V").arg(c.upper) : QStringLiteral("DC 999 V"));
        EXPECT_EQ(host.presentedCount(), c.stored ? 0 : 1);
        // A refused editor is still presented here and has to go before the next round opens
        // another on the same host.
        host.dismissScreen(false);
    }
}

TEST_F(StandaloneEditorFixture, TypeWheelKeepsTheNumberAndItsOwnMapping)
{
    setSetting(QStringLiteral("ZOVA_ALARM_ON"), QStringLiteral("1"));
    setSetting(QStringLiteral("ZOVA_ALARM_MAX"), QStringLiteral("AC 50 V"));
    open();
    WheelPicker *picker = screen->valuePickerView();
    screen->typeButtonAction();
    ASSERT_EQ(picker->numberOfComponents(), 2);
    // This editor's table: AC "V" opens on unit row 0.
    EXPECT_EQ(picker->selectedRowInComponent(0), 1);
    EXPECT_EQ(picker->selectedRowInComponent(1), 0);
    host.grab().save(screenshotPath(QStringLiteral("standalone-alarm-wheels.png")));
    // Resistance has an empty kind text but keeps the separating space, so "AC 50 V" becomes " 50
    // V". The kind changes for both limits, and the unit stays until its own wheel is turned.
    turnTo(picker, 0, 4); // resistance
    EXPECT_EQ(screen->maxAlarmValueLabel()->text(), QStringLiteral(" 50 V"));
    EXPECT_EQ(screen->minAlarmValueLabel()->text(), QStringLiteral(" 0 V"));
    turnTo(picker, 1, 1);
    EXPECT_EQ(screen->typeUnitLabel()->text(), picker->selectedText(1));
    EXPECT_EQ(screen->maxAlarmValueLabel()->text(), QStringLiteral(" 50 ") + picker->selectedText(1));
    screen->cancelBtnAction();
    EXPECT_EQ(setting(QStringLiteral("ZOVA_ALARM_MAX")), QStringLiteral("AC 50 V"));
}

TEST(IntroVideo, ReturnsOnceToTheScreenUnderneath)
{
    for (bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "missing clip" : "bundled clip");
        ZOVAVideoShowControllerViewController::setVideoPathForTesting(missing ? QStringLiteral("/nonexistent/TOLV_video.mp4")
                                                                              : QString());
        ScreenHost host;
        host.resize(320, 568);
        auto *live = new HostedScreen;
        host.setRootScreen(live);
        host.show();
        auto *intro = new ZOVAVideoShowControllerViewController;
        // Attached before the screen is presented, so that a signal sent at once is counted too.
        // Such an early signal is also why the count is looked at before wait(), which reacts only
        // to a further one.
        QSignalSpy left(intro, &ZOVAVideoShowControllerViewController::wentToNextController);
        host.presentScreen(intro);
        if (!missing) {
            QTest::qWait(1500);
            if (left.count() == 0)
                // The video surface is a native window of its own: grab the screen, not the widget.
                host.screen()->grabWindow(0, host.x(), host.y(), host.width(), host.height())
                    .save(screenshotPath(QStringLiteral("intro-video.png")));
        }
        // Playback ends, fails or finds no clip: each leads back.
        EXPECT_TRUE(left.count() == 1 || left.wait(60000));
        // Leaves time for a second signal, which would raise the count above 1.
        QTest::qWait(50);
        EXPECT_EQ(left.count(), 1);
        EXPECT_EQ(host.topScreen(), live);
        EXPECT_EQ(host.presentedCount(), 0);
    }
    // The path is static and would otherwise carry over into later tests.
    ZOVAVideoShowControllerViewController::setVideoPathForTesting(QString());
}

} // namespace
