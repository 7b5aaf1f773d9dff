#include "StoreTestAccess.h"
#include "EventWait.h"
#include "ZOVADBManager.h"
#include "AlarmNotice.h"
#include "AppStyle.h"
#include "CountingAlarmOutput.h"
#include "DeviceType.h"
#include "FitLabel.h"
#include "ImageButton.h"
#include "I18NDriver.h"
#include "ImageView.h"
#include "LiveSupport.h"
#include "LiveTestSupport.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "RecordingSession.h"
#include "SettingManager.h"
#include "ZOVAMainGraphView.h"
#include "ZOVAMainView.h"
#include "WidgetTestSupport.h"
#include "ZOVAPopView.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPointer>

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

// The live screen fed as the application delegate feeds it (WiredScreen).
namespace {
// The single alarm on, with its limits 0 V and 10 V DC.
void useSingleAlarmLimits()
{
    SettingManager::saveSettringData("1", "ZOVA_ALARM_ON");
    SettingManager::saveSettringData("1", "ZOVA_SINGLE_ALARM");
    SettingManager::saveSettringData("0", "ZOVA_MULTIP_ALARM");
    SettingManager::saveSettringData("DC 10 V", "Alarm_max");
    SettingManager::saveSettringData("DC 0 V", "Alarm_min");
}
} // namespace

TEST(LiveScreenIntakeTest, LinkUpDetectsTheModelAndReadingsReachThePanel)
{
    devicetype = 0;
    WiredScreen w({"VK-7140B", "vk-7260bt"});
    post(Notifications::BluetoothConnected);
    EXPECT_EQ(devicetype.load(), 7260);
    EXPECT_TRUE(w.s().bluetoothConnect);
    EXPECT_EQ(setting("bluetoothStatus"), "1");
    EXPECT_TRUE(w.s()._bluetoothButton->isHighlighted());
    EXPECT_TRUE(w.s()._outsideBlueBtn->isHighlighted());
    EXPECT_TRUE(w.s()._bluetoothStatusBtn->isEnabled());
    EXPECT_TRUE(w.s().mainView->modeButton->isHidden()); // no remote keys on this model
    EXPECT_TRUE(w.s()._mode4HBtn->isHidden());
    EXPECT_EQ(w.panel().bgView->height(), 263);
    EXPECT_FALSE(w.s()._bluetoothAlartView->isHidden());
    EXPECT_EQ(w.s()._bluetoothAlarmLabel->text(), LiveSupport::text("BLUETOOTH_SUCCESS"));
    w.timers.advance(1999);
    EXPECT_FALSE(w.s()._bluetoothAlartView->isHidden());
    w.timers.advance(1);
    EXPECT_TRUE(w.s()._bluetoothAlartView->isHidden());

    ReadingRecord r = meterReading("12.34", "VDC", "VDC");
    r.dataMaxsign = "MAX";
    r.dataAutosign = "Auto Range";
    r.dataFlagCall = true;
    w.reading(r);
    EXPECT_EQ(w.panel().digitsLabel->text(), "12.34");
    EXPECT_EQ(w.panel().unitLabel->text(), "V");
    EXPECT_EQ(w.panel().acdcLabel->text(), "DC");
    EXPECT_FALSE(w.panel().unitLabel->isHidden());
    EXPECT_FALSE(w.panel().maxLabel->isHidden());
    EXPECT_TRUE(w.panel().minLabel->isHidden());
    EXPECT_FALSE(w.panel().autoLabel->isHidden());
    EXPECT_EQ(w.panel().autoLabel->text(), "Auto Range");
    EXPECT_FALSE(w.panel().buzzerImageView->isHidden());
    EXPECT_EQ(w.s().lastUnit, "V");
    ASSERT_TRUE(w.s().dataInfoDictionary);
    EXPECT_EQ(*w.s().dataInfoDictionary, r);
}

TEST(LiveScreenIntakeTest, LinkLossEmptiesThePanelAndAReadingBringsItBackQuietly)
{
    WiredScreen w;
    post(Notifications::BluetoothConnected);
    w.timers.advance(2000);
    w.reading(meterReading("230", "VAC", "VAC"));
    EXPECT_FALSE(w.panel().warnLightningView->isHidden());
    EXPECT_FALSE(w.s()._warnLightning4hView->isHidden());

    post(Notifications::BluetoothDisconnected);
    EXPECT_FALSE(w.s().bluetoothConnect);
    EXPECT_EQ(setting("bluetoothStatus"), "0");
    EXPECT_FALSE(w.s()._bluetoothButton->isHighlighted());
    EXPECT_FALSE(w.s()._bluetoothStatusBtn->isEnabled());
    EXPECT_TRUE(w.panel().warnLightningView->isHidden());  // M10: the panel icon goes
    EXPECT_FALSE(w.s()._warnLightning4hView->isHidden()); // the landscape one stays
    EXPECT_EQ(w.panel().digitsLabel->text(), "");
    EXPECT_EQ(w.s()._bluetoothAlarmLabel->text(), LiveSupport::text("BLUETOOTH_FAIL"));
    EXPECT_EQ(devicetype.load(), 7370);
    w.timers.advance(3000);
    EXPECT_TRUE(w.s()._bluetoothAlartView->isHidden());

    w.reading(meterReading("1.5", "VDC", "VDC"));
    EXPECT_TRUE(w.s().bluetoothConnect);
    EXPECT_TRUE(w.s()._bluetoothButton->isHighlighted());
    EXPECT_TRUE(w.s()._bluetoothStatusBtn->isEnabled());
    EXPECT_EQ(setting("bluetoothStatus"), "1");
    EXPECT_TRUE(w.s()._bluetoothAlartView->isHidden()); // no notice this time
    EXPECT_EQ(w.panel().digitsLabel->text(), "1.5");
}

TEST(LiveScreenIntakeTest, AlarmLimitsFromTheSettingsSoundForEachReadingPastThem)
{
    useSingleAlarmLimits();
    WiredScreen w;
    post(Notifications::BluetoothConnected);
    struct Step { const char *value; int plays; };
    for (const Step step : {Step{"5", 0}, Step{"10.5", 1}, Step{"11", 2}, Step{"9", 2}, Step{"OL", 3}, Step{"-1", 4}}) {
        SCOPED_TRACE(step.value);
        w.reading(meterReading(step.value, "VDC", "VDC"));
        EXPECT_EQ(w.alarm.plays, step.plays);
    }
    // Presets in use take over once the multiple alarm is on (read from the store's tables, as
    // every start makes them).
    ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
    SettingManager::saveSettringData("1", "ZOVA_MULTIP_ALARM");
    SettingManager::saveSettringData(" 99", "ALARM_ARRAY");
    post(Notifications::UpdateAlarms);   // no list with it: the screen asks the store
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.s().alarmModelArray.size() == 1u; }, kEventWaitMs));
    w.reading(meterReading("11", "VDC", "VDC"));
    EXPECT_EQ(w.alarm.plays, 4); // the unknown preset never applies
    // The Tools tab posts the list it holds: taken as it is, at once.
    ZOVAToolModel volts;
    volts.alarmID = 4;
    volts.alarmType = "DC V";
    volts.alarmMax = 10;
    NotificationCenter::defaultCenter().post(Notifications::UpdateAlarms, std::vector<ZOVAToolModel>{volts});
    ASSERT_EQ(w.s().alarmModelArray.size(), 1u);
    w.reading(meterReading("11", "VDC", "VDC"));
    EXPECT_EQ(w.alarm.plays, 5);
    NotificationCenter::defaultCenter().post(Notifications::UpdateAlarms, std::vector<ZOVAToolModel>{});

    // The alarm-mode button: the single alarm was on, so it goes off (the multiple one stays
    // as it is); pressed again it comes back and switches the multiple alarm off.
    w.s().alarmBtnAction();
    EXPECT_FALSE(w.s()._alarmButton->isSelected());
    EXPECT_EQ(setting("ZOVA_SINGLE_ALARM"), "0");
    EXPECT_EQ(setting("ZOVA_MULTIP_ALARM"), "1");
    w.s().alarmBtnAction();
    EXPECT_TRUE(w.s()._alarmButton->isSelected());
    EXPECT_EQ(setting("ZOVA_MULTIP_ALARM"), "0");
    w.reading(meterReading("11", "VDC", "VDC"));
    EXPECT_EQ(w.alarm.plays, 6);
}

// The alarm is seen whether or not a sound plays: the output here is silent.
TEST(LiveScreenIntakeTest, TheAlarmNoticeFlashesOverThePanelWhileALimitIsCrossed)
{
    useSingleAlarmLimits();
    WiredScreen w;
    post(Notifications::BluetoothConnected);
    QWidget *notice = w.s()._alarmNoticeView;
    ASSERT_TRUE(notice);
    struct Step { const char *value; int afterMs; bool shown; };
    const Step steps[] = {
        {"5", 500, false},
        {"11", 500, true},  // crossed: lit at once
        {"12", AlarmNotice::kFlashMs, false}, // still crossed: the flash is in its dark half
        {"OL", AlarmNotice::kFlashMs, true},
        {"9", 100, false},  // back inside: over
        {"-1", 500, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.value);
        w.reading(meterReading(step.value, "VDC", "VDC"), step.afterMs);
        EXPECT_EQ(!notice->isHidden(), step.shown);
    }
    EXPECT_EQ(w.alarm.plays, 4);
    EXPECT_EQ(w.s()._alarmNoticeLabel->text(), LiveSupport::text("Alarm_Notice"));
    // It lies over the meter panel, and lets presses through to the keys.
    const QWidget *panel = &w.panel();
    EXPECT_EQ(notice->geometry(), QRect(panel->mapTo(&w.s(), QPoint(0, 0)), panel->size()));
    EXPECT_TRUE(notice->testAttribute(Qt::WA_TransparentForMouseEvents));
    // A lost link ends it.
    post(Notifications::BluetoothDisconnected);
    EXPECT_TRUE(notice->isHidden());
    EXPECT_FALSE(w.s().alarmNotice()->isActive());
}

// A dialog opened while the alarm flashes stays in front of every flash (its name field and
// its buttons are never covered), in either layout; the flash still lies over the panel.
TEST(LiveScreenIntakeTest, TheAlarmNoticeStaysUnderAnOpenDialog)
{
    useSingleAlarmLimits();
    for (const bool landscape : {false, true}) {
        SCOPED_TRACE(landscape ? "landscape" : "portrait");
        WiredScreen w;
        if (landscape)
            w.s().willAnimateRotationToInterfaceOrientation(3, 1.0);
        post(Notifications::BluetoothConnected);
        w.reading(meterReading("12.5", "VDC", "VDC"), 3000);
        QWidget *notice = w.s()._alarmNoticeView;
        ASSERT_FALSE(notice->isHidden());
        w.s().recording().recordKey(RecordingSession::Key::Portrait, true);
        ASSERT_TRUE(w.s().addRecordViewShow);
        QWidget *dialog = w.s()._addRecordView;
        ASSERT_EQ(notice->parentWidget(), dialog->parentWidget());
        int lit = 0;
        for (int flash = 0; flash < 4; ++flash) {
            w.reading(meterReading("12.6", "VDC", "VDC"), AlarmNotice::kFlashMs);
            lit += notice->isHidden() ? 0 : 1;
            const QObjectList &stack = dialog->parentWidget()->children();
            EXPECT_GT(stack.indexOf(dialog), stack.indexOf(notice));
            EXPECT_FALSE(dialog->isHidden());
        }
        EXPECT_GT(lit, 0);
        if (!landscape) {
            for (const char *language : {"en", "zh-Hans"}) {
                I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
                w.s().initSettingData();
                w.s()._alarmNoticeLabel->setText(LiveSupport::text(QStringLiteral("Alarm_Notice")));
                if (notice->isHidden())
                    w.reading(meterReading("12.6", "VDC", "VDC"), AlarmNotice::kFlashMs);
                keepShot(&w.s(), QStringLiteral("alarm-under-dialog-%1").arg(QString::fromLatin1(language).left(2)));
            }
            I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
        }
        const QWidget *panel = landscape ? static_cast<QWidget *>(w.s()._orientationValueLabel) : &w.panel();
        EXPECT_EQ(notice->geometry(),
                  QRect(panel->mapTo(notice->parentWidget(), QPoint(0, 0)), panel->size()));
        post(Notifications::BluetoothDisconnected);
    }
}

// Without a meter no recording can start: both record keys look off (greyed) until the link
// is up, and again once it is lost; a recording that runs keeps its key to stop it.
TEST(LiveScreenIntakeTest, TheRecordKeysLookOffWithoutAMeter)
{
    WiredScreen w;
    const auto keys = [&w] {
        return std::pair{w.s().mainView->recordButton->isEnabled(), w.s()._record4HBtn->isEnabled()};
    };
    EXPECT_EQ(keys(), std::pair(false, false));
    post(Notifications::BluetoothConnected);
    EXPECT_EQ(keys(), std::pair(true, true));
    post(Notifications::BluetoothDisconnected);
    EXPECT_EQ(keys(), std::pair(false, false));
    w.reading(meterReading("1.5", "VDC", "VDC"));   // a reading brings the link back
    EXPECT_EQ(keys(), std::pair(true, true));
}

TEST(LiveScreenIntakeTest, TrendMovesOncePerSecondWhileTheCurveShows)
{
    WiredScreen w;
    post(Notifications::BluetoothConnected);
    w.panel().graphyBtnAction(); // the panel's digits/curve switch
    EXPECT_TRUE(w.s().graphyViewMode);
    EXPECT_TRUE(w.panel().unitLabel->isHidden());
    for (int i = 0; i < 10; ++i)
        w.reading(meterReading(QString::number(i), "VDC", "VDC"), 250);
    // 2.5 s of readings at four a second after the time base: seconds 1 and 2 were plotted.
    EXPECT_EQ(w.panel().hearBeatPorView->count(), 2);
    EXPECT_EQ(w.s().heartBeatHorView->count(), 2);
    EXPECT_EQ(w.s().lastXSec, 2.0f);

    // A unit change empties both graphs before the new reading's point goes in.
    w.reading(meterReading("5", "mADC", "mADC"), 1000);
    ASSERT_EQ(w.panel().hearBeatPorView->count(), 1);
    EXPECT_EQ(w.s().heartBeatHorView->count(), 1);
    EXPECT_FLOAT_EQ(w.panel().hearBeatPorView->dataList().front().value, 5.0f);

    w.panel().graphyBtnAction();
    EXPECT_FALSE(w.s().graphyViewMode);
    EXPECT_FALSE(w.panel().unitLabel->isHidden());

    // While recording the switch also brings up the record bar.
    w.s().isRecording = true;
    w.s()._recordEditView->hide();
    w.panel().graphyBtnAction();
    EXPECT_TRUE(w.s().graphyViewMode);
    EXPECT_TRUE(w.panel().isSwitchGraphics());
    EXPECT_FALSE(w.s()._recordEditView->isHidden());
    EXPECT_TRUE(w.panel().unitLabel->isHidden());
}

TEST(LiveScreenIntakeTest, UnitChangePromptShowsTheNewFamily)
{
    SettingManager::saveSettringData("1", "unit_change");
    WiredScreen w;
    w.reading(meterReading("1", "VDC", "VDC"));
    EXPECT_TRUE(w.s()._unitChangeAlertView->isHidden()); // the first reading is no change
    w.reading(meterReading("2", "mADC", "mADC"));
    EXPECT_FALSE(w.s()._unitChangeAlertView->isHidden());
    EXPECT_EQ(w.s()._unitChangeAlertView->geometry(), QRect(0, 0, 320, 568));
    EXPECT_EQ(w.s()._unitChangeViewACLabel->text(), LiveSupport::text("METER_TAB_mA_AC"));
    EXPECT_EQ(w.s()._unitChangeViewDCLabel->text(), " ");
    EXPECT_EQ(w.s()._unitChangeLandscapeViewACLabel->text(), LiveSupport::text("METER_TAB_mA_DC"));
    EXPECT_EQ(w.s()._unitChangeViewLabel->text(), "mA");
    EXPECT_FALSE(LiveSupport::image("Alarm_Check_Bg2").isNull());
    EXPECT_TRUE(w.s()._unitChangeAlertView->grab().toImage().save(screenshotPath("live-unit-change-568.png")));
    w.s().unitChangeButtonAction();
    EXPECT_TRUE(w.s()._unitChangeAlertView->isHidden());

    // A change into a family without a prompt takes the prompt away again.
    w.reading(meterReading("3", "VDC", "VDC"));
    EXPECT_TRUE(w.s()._unitChangeAlertView->isHidden());
    EXPECT_EQ(w.s()._unitChangeViewLabel->text(), " ");
}

TEST(LiveScreenIntakeTest, LandscapeLabelsFollowTheReading)
{
    WiredScreen w;
    post(Notifications::BluetoothConnected);
    w.s().resize(568, 320);
    w.s().willAnimateRotationToInterfaceOrientation(3, 1.0);
    ReadingRecord r = meterReading("0.512", "VDC", "VDC");
    r.dataACDC = "AC";
    r.dataHoldsign = "HOLD";
    r.dataMinsign = "MIN";
    r.dataPeaksign = "PEAK";
    r.dataAutosign = "Manual Range";
    w.reading(r);
    EXPECT_EQ(w.s()._orientationValueLabel->text(), "0.512");
    EXPECT_EQ(w.s()._unit4HorLabel->text(), "V");
    EXPECT_EQ(w.s()._acdc4HorLabel->text(), "AC");
    EXPECT_FALSE(w.s()._hold4HorLabel->isHidden());
    EXPECT_TRUE(w.s()._max4HorLabel->isHidden());
    EXPECT_FALSE(w.s()._min4HorLabel->isHidden());
    EXPECT_FALSE(w.s()._peakFlag4HorLabel->isHidden());
    EXPECT_EQ(w.s()._auto4HorLabel->text(), "Manual Range");
    EXPECT_FALSE(w.s()._auto4HorLabel->isHidden());
    EXPECT_TRUE(w.s().isHold);
}

TEST(LiveScreenIntakeTest, LandscapeValueStaysWholeOnBothHeights)
{
    for (int height : {568, 480}) {
        SCOPED_TRACE(height);
        WiredScreen w({"VK-7380"}, height);
        post(Notifications::BluetoothConnected);
        w.s().resize(height, 320);
        w.s().willAnimateRotationToInterfaceOrientation(3, 1.0);
        for (const char *value : {"-12.3714", "1234.567", "0.512"}) {
            w.reading(meterReading(value, "V=", "VDC"));
            const FitLabel *label = w.s()._orientationValueLabel;
            ASSERT_EQ(label->text(), value);
            EXPECT_LE(QFontMetricsF(label->font()).horizontalAdvance(label->text()), label->width()) << value;
        }
    }
}

// With no soft keyboard the rename bar opens at the bottom of the layout it belongs to.
TEST(LiveScreenIntakeTest, RenameBarSitsAtTheBottomOfEachLayout)
{
    struct Case { int height; bool landscape; QRect bar; QRect confirm; };
    const Case cases[] = {
        {480, false, {0, 449, 320, 31}, {255, 0, 64, 30}},
        {568, false, {0, 537, 320, 31}, {255, 0, 64, 30}},
        {480, true, {0, 289, 480, 31}, {415, 0, 64, 30}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.height * 10 + c.landscape);
        WiredScreen w({"VK-7370"}, c.height);
        if (c.landscape) {
            w.s().resize(c.height, 320);
            w.s().willAnimateRotationToInterfaceOrientation(3, 1.0);
        }
        w.s().isRecording = true;
        w.s().detailDataArray.resize(1);
        w.s().currentRecordID = 1;
        w.s().modifyNameBtnAction();
        EXPECT_EQ(w.s()._editKeyboardView->parentWidget(),
                  c.landscape ? w.s()._orientationView : static_cast<QWidget *>(&w.s()));
        EXPECT_EQ(w.s()._editKeyboardView->geometry(), c.bar);
        EXPECT_EQ(w.s()._editNameConfirmBtn->geometry(), c.confirm);
        EXPECT_FALSE(w.s()._editKeyboardView->isHidden());
    }
}

TEST(LiveScreenIntakeTest, RenameNamesTheNewestSampleAndIgnoresAStaleEditor)
{
    WiredScreen w;
    MainViewController &s = w.s();
    s.modifyNameBtnAction(); // not recording: nothing opens
    EXPECT_TRUE(s._editKeyboardView->isHidden());

    s.isRecording = true;
    s.detailDataArray.resize(2);
    s.currentRecordID = 2;
    s.modifyNameBtnAction();
    EXPECT_FALSE(s._editKeyboardView->isHidden());
    EXPECT_EQ(s.modifyTag, 1);
    s._editKeyboardTextField->setText("x");
    s.editKeyboardOKBtnAction();
    EXPECT_EQ(s.detailDataArray[1].valueName, "x");
    EXPECT_EQ(s._reEditNameLabel->text(), "x");
    EXPECT_EQ(s._graphNameLabel->text(), "x");
    EXPECT_TRUE(s._editKeyboardView->isHidden());
    EXPECT_EQ(s._editKeyboardTextField->text(), "");

    // Saved while the editor was open: confirming changes nothing.
    s.modifyNameBtnAction();
    s.isRecording = false;
    s.detailDataArray.clear();
    s._editKeyboardTextField->setText("late");
    s.editKeyboardOKBtnAction();
    EXPECT_EQ(s._reEditNameLabel->text(), "x");
    EXPECT_TRUE(s._editKeyboardView->isHidden());

    // Recording with no sample yet.
    s.isRecording = true;
    s.currentRecordID = 0;
    s.modifyNameBtnAction();
    s._editKeyboardTextField->setText("none");
    s.editKeyboardOKBtnAction();
    EXPECT_TRUE(s.detailDataArray.empty());
    EXPECT_EQ(s._graphNameLabel->text(), "x");
}

// Dismissed by its OK button or from the keyboard (Return, Escape), it stays away.
TEST(LiveScreenIntakeTest, MainsNoticeStaysAwayOnceDismissed)
{
    for (const int key : {0, int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        SCOPED_TRACE(key);
        WiredScreen w;
        EXPECT_FALSE(w.s()._warningView->isHidden()); // shown at start
        EXPECT_EQ(w.s()._warnViewInfoTextLabel->text(), LiveSupport::text("Main_Warning_Info"));
        if (key == 0) {
            w.s()._warn220ComBtn->click();
        } else {
            QWidget *window = w.s().window();
            window->show();
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
            QTest::keyClick(window, Qt::Key(key));
        }
        EXPECT_TRUE(w.s()._warningView->isHidden());
        w.reading(meterReading("400", "VAC", "VAC"));
        EXPECT_TRUE(w.s()._warningView->isHidden());
        EXPECT_FALSE(w.panel().warnLightningView->isHidden());
    }
}

TEST(LiveScreenIntakeTest, LinkButtonRestartsOnlyWhileDown)
{
    WiredScreen w;
    int restarts = 0;
    w.s().linkState().setRestartHandler([&] { ++restarts; });
    w.s().bluetoothBtnAction();
    EXPECT_EQ(restarts, 1);
    post(Notifications::BluetoothConnected);
    w.s().bluetoothBtnAction();
    EXPECT_EQ(restarts, 1);
}

TEST(LiveScreenIntakeTest, ScreenshotWithLiveReadings)
{
    WiredScreen w;
    EXPECT_TRUE(w.s().grab().toImage().save(screenshotPath("live-start-568.png"))); // with the mains notice
    w.s()._220warningButtonAction();
    post(Notifications::BluetoothConnected);
    w.timers.advance(2000);
    ReadingRecord r = meterReading("229.4", "VAC", "VAC");
    r.dataAutosign = "AUTO";
    r.dataMaxsign = "MAX";
    w.reading(r);
    EXPECT_TRUE(w.s().grab().toImage().save(screenshotPath("live-intake-568.png")));

    // The curve after half a minute of a slowly rising reading with a dip.
    w.panel().graphyBtnAction();
    for (int i = 0; i < 60; ++i) {
        const double v = 229.0 + 0.05 * i - (i > 30 && i < 36 ? 4.0 : 0.0);
        w.reading(meterReading(QString::number(v, 'f', 1), "VAC", "VAC"));
    }
    EXPECT_GE(w.panel().hearBeatPorView->count(), 25);
    EXPECT_TRUE(w.s().grab().toImage().save(screenshotPath("live-intake-curve-568.png")));
}

TEST(LiveScreenIntakeTest, PopUpRenamesNameTheNewestSampleAndShowTheName)
{
    WiredScreen w;
    MainViewController &s = w.s();
    s.isRecording = true;
    s.detailDataArray.resize(3);
    s.currentRecordID = 3;

    // Portrait: the panel's pop-up passes the tapped index; the rename still takes the newest.
    QPointer<ZOVAPopView> portraitPop = ZOVAPopView::initWithFrameWithBtn(QRect(10, 10, 82, 59), &s);
    s.popViewRenameBtnAction(nullptr, s.mainView, portraitPop, 0);
    EXPECT_EQ(s.modifyTag, 2);
    EXPECT_EQ(s.renamePopView, portraitPop);
    s._editKeyboardTextField->setText("p");
    s.editKeyboardOKBtnAction();
    EXPECT_EQ(s.detailDataArray[2].valueName, "p");
    EXPECT_FALSE(s.detailDataArray[0].valueName);
    EXPECT_EQ(portraitPop->nameLabel()->text(), "p");
    // The pop-up may close on its own; a later confirmation must not touch it.
    delete portraitPop;
    s.modifyNameBtnAction();
    s._editKeyboardTextField->setText("q");
    s.editKeyboardOKBtnAction();
    EXPECT_EQ(s.detailDataArray[2].valueName, "q");

    // Landscape: the graph's pop-up is placed on the landscape view only in landscape.
    ZOVAHistoryDetailModel point;
    QPointer<ZOVAPopView> ignored = ZOVAPopView::initWithFrameWithBtn(QRect(0, 0, 82, 59));
    s.addPopView(s.heartBeatHorView, point, 1, QPointF(100, 100), ignored);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ignored.isNull());

    s.resize(568, 320);
    s.willAnimateRotationToInterfaceOrientation(3, 1.0);
    ZOVAPopView *pop = ZOVAPopView::initWithFrameWithBtn(QRect(0, 0, 82, 59));
    const QPointF touch = s._orientationView->mapToGlobal(QPointF(200, 150));
    s.addPopView(s.heartBeatHorView, point, 1, touch, pop);
    EXPECT_EQ(pop->parentWidget(), s._orientationView);
    EXPECT_EQ(pop->tag(), 1234);
    EXPECT_EQ(pop->frame(), QRect(170, 91, 82, 59));
    EXPECT_EQ(s.modifyTag, 1);
    s.renameButtonActionInDelegate(nullptr);
    EXPECT_EQ(s.modifyTag, 2);
    EXPECT_EQ(s._editKeyboardView->parentWidget(), s._orientationView);
    EXPECT_FALSE(s._editKeyboardView->isHidden());
}

// The notice says what happened in the person's language, over the panel they read.
TEST(LiveScreenIntakeTest, TheAlarmNoticeSpeaksBothLanguages)
{
    useSingleAlarmLimits();
    AppStyle::apply(*qApp);
    struct Case { const char *language; const char *text; };
    for (const Case &c : {Case{"en", "Alarm: reading outside the limits"}, Case{"zh-Hans", "报警：读数超出限值"}}) {
        SCOPED_TRACE(c.language);
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(c.language));
        WiredScreen w;
        post(Notifications::BluetoothConnected);
        w.s()._220warningButtonAction();
        w.reading(meterReading("2.5", "VDC", "VDC"), 3000); // the link notice has gone
        w.reading(meterReading("12.5", "VDC", "VDC"));
        ASSERT_FALSE(w.s()._alarmNoticeView->isHidden());
        EXPECT_EQ(w.s()._alarmNoticeLabel->text(), QString::fromUtf8(c.text));
        keepShot(&w.s(), QStringLiteral("alarm-notice-%1").arg(QString::fromLatin1(c.language).left(2)));
        post(Notifications::BluetoothDisconnected);
    }
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}
