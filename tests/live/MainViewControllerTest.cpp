/*
 * Drives the live meter screen, MainViewController, and checks its frames, stored settings,
 * observers, clock, recording set-up and pictures. Tests build the screen through
 * LiveScreenFixture or WiredScreen, or by hand with a ManualTimerService where they need control
 * over how it is made or hosted. Time comes from two separate sources: advancing the timers
 * decides when a tick fires, and the function given to setClock decides what time it shows.
 * Settings, language and scheduled notifications outlive a single screen, so they are set before
 * the step that reads them, usually the screen's construction or viewWillAppear, and the language
 * is put back to English at the end.
 */
#include "LiveTestSupport.h"
#include "WidgetTestSupport.h"
#include "RecordingSession.h"

#include "GAI.h"
#include "UnthrottledViews.h"
#include "I18NDriver.h"
#include "ImageButton.h"
#include "LiveLayout.h"
#include "LiveSupport.h"
#include "SwipeGestureRecognizer.h"
#include "LocalNotificationCenter.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "ScreenHost.h"
#include "SettingManager.h"
#include "ZOVAMainGraphView.h"
#include "VisibleTexts.h"
#include "ZOVAMainView.h"

#include <QHash>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

TEST(MainViewControllerTest, StartUpWritesItsStateAndKeepsAnExistingAlarmSwitch)
{
    // Planted before the screen exists, so finding "0" afterwards proves that start-up overwrote
    // the old value rather than merely filling in a missing one. setString takes the key first.
    UserDefaults::standardUserDefaults().setString("bluetoothStatus", "1");
    LiveScreenFixture f;
    EXPECT_EQ(setting("bluetoothStatus"), "0");
    EXPECT_EQ(setting("ZOVA_ALARM_ON"), "1");
    EXPECT_EQ(setting("Interface_Orientation_Mode"), "Interface_Portrail");
    EXPECT_EQ(setting("Last_Unit"), LiveSupport::text("Main_Warning_Info"));
    EXPECT_EQ(f.screen->trackedViewName(), "MainController");

    // A switch the user turned off stays off.
    UserDefaults::standardUserDefaults().setString("ZOVA_ALARM_ON", "0");
    // A second screen over the same defaults: start-up gives the switch "1" in the first part of
    // this test, but must leave a stored "0" alone.
    LiveScreenFixture again;
    EXPECT_EQ(setting("ZOVA_ALARM_ON"), "0");
}

TEST(MainViewControllerTest, RegistersEachObserverOnceAndDropsThemWithTheScreen)
{
    // Declared outside the inner block because the same names are counted again once the screen is
    // gone.
    const QString names[] = {Notifications::MainReceiveName, Notifications::EngineerRecord,
                             Notifications::StartAutoRecord, Notifications::Cancel,
                             Notifications::UpdateAlarms, Notifications::BluetoothConnected,
                             Notifications::BluetoothDisconnected, Notifications::SaveData};
    auto &nc = NotificationCenter::defaultCenter();
    {
        // The fixture lives only inside this block; its destruction at the closing brace is what
        // the second count tests.
        LiveScreenFixture f;
        // Exactly one, not at least one: a doubled registration would run the screen's handler
        // twice for a single post.
        for (const QString &n : names)
            EXPECT_EQ(nc.observerCount(n), 1) << n.toStdString();
        ReadingRecord r;
        r.dataValue = "1.234";
        r.dataUnit = "V";
        // Delivery is synchronous: the record is looked for straight after the post, with no timer
        // advanced and no event loop run.
        nc.post(Notifications::MainReceiveName, r);
        // ASSERT rather than EXPECT, since the next line dereferences the optional.
        ASSERT_TRUE(f.screen->dataInfoDictionary.has_value());
        EXPECT_EQ(f.screen->dataInfoDictionary->dataValue, "1.234");
    }
    for (const QString &n : names)
        EXPECT_EQ(nc.observerCount(n), 0) << n.toStdString();
}

TEST(MainViewControllerTest, FramesForBothScreenHeights)
{
    // Rectangles are x, y, width, height. At height 480 the main view ends at 48 + 381 = 429,
    // exactly where the tab bar begins. On the taller screen both pills sit 20 lower, at 71
    // instead of 51.
    struct Case { int height; QRect mainView, tabView, btStatus, bell, saveView, horGraph; };
    const Case cases[] = {
        {480, {0, 48, 320, 381}, {0, 429, 320, 54}, {0, 51, 88, 18}, {270, 51, 50, 16}, {0, 0, 320, 480}, {7, 67, 467, 169}},
        {568, {0, 48, 320, 475}, {0, 518, 320, 54}, {0, 71, 88, 18}, {270, 71, 50, 16}, {0, 0, 320, 568}, {12, 67, 527, 169}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.height);
        LiveScreenFixture f(c.height);
        MainViewController &s = *f.screen;
        EXPECT_EQ(s.is568(), c.height == 568);
        EXPECT_EQ(s.mainView->geometry(), c.mainView);
        EXPECT_EQ(s._tabView->geometry(), c.tabView);
        EXPECT_EQ(s._bluetoothStatusBtn->geometry(), c.btStatus);
        EXPECT_EQ(s._bellStatusBtn->geometry(), c.bell);
        EXPECT_EQ(s._saveSuccessView->geometry(), c.saveView);
        // The confirmation starts both fully transparent and hidden. The two are separate states,
        // and showing it has to change both.
        EXPECT_EQ(MainViewController::alpha(s._saveSuccessView), 0.0);
        EXPECT_TRUE(s._saveSuccessView->isHidden());
        // The qualified call reads the widget's own frame from QWidget, whatever a derived class
        // may declare under the name geometry.
        EXPECT_EQ(s.heartBeatHorView->QWidget::geometry(), c.horGraph);
        EXPECT_EQ(s.heartBeatHorView->parentWidget(), s._orientationView);
        // The closed position of the menu, tucked up at y = -6; opening it moves it to y = 41 with
        // its size unchanged.
        EXPECT_EQ(s._topMenuView->geometry(), QRect(0, -6, 320, 77));
        EXPECT_TRUE(s._testBtn->isHidden());
        EXPECT_TRUE(s._protocolBtn->isHidden());
        EXPECT_EQ(s._addRecordNameTextField->property("tag").toInt(), 23);
        EXPECT_EQ(s._addRecordNameTextField->placeholderText(), LiveSupport::text("Main_record_name"));
        EXPECT_EQ(s._topNavigationBgBtn->title(), LiveSupport::text("METER_BACK"));
        EXPECT_TRUE(s._orientationView->isHidden());
    }
}

// The LINK and bell pills stand clear of the meter panel's top edge, by the same gap on
// both screens, and the panel still ends above the key row.
TEST(MainViewControllerTest, ThePillsKeepOneGapAboveTheMeterPanelOnBothScreens)
{
    struct Seen
    {
        int linkGap, bellGap;
    };
    // Gathered across the loop because each screen is destroyed at the end of its pass, while the
    // gaps can only be compared once both are known.
    std::vector<Seen> seen;
    for (int height : {480, 568}) {
        SCOPED_TRACE(height);
        LiveScreenFixture f(height);
        MainViewController &s = *f.screen;
        const ZOVAMainGraphView *panel = s.mainView->mainGraphicView;
        // The bezel offset is relative to the panel, which is nested inside the main view, so it
        // has to be mapped to the screen before it can be set against the pills' positions.
        const int bezelTop = panel->mapTo(&s, QPoint(0, LiveLayout::MeterPanelBezelTop)).y();
        // QRect::bottom() is y + height - 1, hence the + 1. A LINK pill at y = 51 and 18 high has
        // bottom() 68 and ends at 69, so a gap of 10 needs the bezel at 79 or lower.
        const auto gapBelow = [&](const QWidget *pill) { return bezelTop - (pill->geometry().bottom() + 1); };
        seen.push_back({gapBelow(s._bluetoothStatusBtn), gapBelow(s._bellStatusBtn)});
        // Only the LINK pill needs a minimum: the bell starts at the same y but is 16 high instead
        // of 18, so its gap is 2 larger.
        EXPECT_GE(seen.back().linkGap, 10);
        EXPECT_LE(panel->geometry().bottom() + 1, s.mainView->_hzButton->y());
        // The pills stay below the top bar.
        EXPECT_GE(s._bluetoothStatusBtn->y(), s.mainView->y());
    }
    EXPECT_EQ(seen[0].linkGap, seen[1].linkGap);
    EXPECT_EQ(seen[0].bellGap, seen[1].bellGap);
}

TEST(MainViewControllerTest, ClockRunsOnlyWhileShownWithTheFirstTickAfterOneSecond)
{
    LiveScreenFixture f;
    QDateTime now(QDate(2026, 3, 4), QTime(9, 5, 7));
    // Captures by reference, so changing the local variable later changes the time the screen
    // reads. Moving it fires nothing; only advancing the timers does.
    f.screen->setClock([&] { return now; });
    QLabel *clock = f.screen->mainView->mainGraphicView->time4PorLabel;
    f.screen->viewWillAppear(false);
    // 999 ms and then 1 ms pin the first tick to exactly one second: the label must still be empty
    // just before it and filled just after.
    f.timers.advance(999);
    EXPECT_EQ(clock->text(), "");
    f.timers.advance(1);
    EXPECT_EQ(clock->text(), "09:05:07");
    now = now.addSecs(1);
    f.timers.advance(1000);
    EXPECT_EQ(clock->text(), "09:05:08");
    // The same tick writes the landscape label too, so turning the screen shows the current time
    // without waiting for another tick.
    EXPECT_EQ(f.screen->_time4HorizonalLabel->text(), "09:05:08");

    f.screen->viewWillDisappear(false);
    EXPECT_FALSE(f.screen->clockRunning());
    // Both the time and the timers move on five seconds, so an unchanged label can only mean that
    // the clock has stopped.
    now = now.addSecs(5);
    f.timers.advance(5000);
    EXPECT_EQ(clock->text(), "09:05:08");
    // Appearing twice never runs two clocks.
    f.screen->viewWillAppear(false);
    f.screen->viewWillAppear(false);
    // Counts what is waiting on the whole timer service, so a tick left over from the first
    // appearance would make it 2.
    EXPECT_EQ(f.timers.pendingCount(), 1);
}

TEST(MainViewControllerTest, AppearanceClosesAnOpenMenuAndFollowsTheAlarmSwitches)
{
    LiveScreenFixture f(480);
    MainViewController &s = *f.screen;
    // Opening the menu lowers it by 47, from -6 to 41, and lifts the LINK pill to the top edge.
    // The appearance below has to undo both moves.
    s.topMenuButtonAction();
    EXPECT_TRUE(s.isMenuBarShow);
    EXPECT_EQ(s._topMenuView->geometry(), QRect(0, 41, 320, 77));
    EXPECT_EQ(s._bluetoothStatusBtn->geometry(), QRect(0, 0, 88, 18));

    // saveSettringData takes the value first and the key second, the reverse of setString. Both
    // switches are stored before viewWillAppear, which brings the buttons into line with them.
    SettingManager::saveSettringData("1", "ZOVA_SINGLE_ALARM");
    SettingManager::saveSettringData("0", "ZOVA_ALARM_ON");
    s.viewWillAppear(false);
    EXPECT_FALSE(s.isMenuBarShow);
    EXPECT_EQ(s._topMenuView->geometry(), QRect(0, -6, 320, 77));
    EXPECT_EQ(s._bluetoothStatusBtn->geometry(), QRect(0, 51, 88, 18));
    EXPECT_EQ(s._bellStatusBtn->geometry(), QRect(270, 51, 50, 16));
    EXPECT_TRUE(s._alarmButton->isSelected());
    // The two switches act on different controls: "1" for the single alarm selects the alarm
    // button, while "0" for the general one disables the bell.
    EXPECT_FALSE(s._bellStatusBtn->isEnabled());
    EXPECT_TRUE(s.unRecordHistoryModel.recordDate.has_value());
}

TEST(MainViewControllerTest, HostReportsTheScreenToAnalyticsOnEachAppearance)
{
    QCoreApplication::setApplicationName("ZOVA Meter");
    const UnthrottledViews unthrottled;
    ASSERT_NE(GAI::sharedInstance().trackerWithTrackingId("UA-TEST-1"), nullptr);
    // Set before the screen is constructed, as there is no fixture here to take the height.
    MainScreen::setHeight(568);
    ManualTimerService timers;
    ScreenHost host;
    auto *screen = new MainViewController(timers);
    // First appearance: becoming the root is enough to start the clock, with no direct call to
    // viewWillAppear.
    host.setRootScreen(screen);
    EXPECT_TRUE(screen->clockRunning());
    auto *other = new ZOVARootController;
    // Covering the screen makes it disappear, which stops the clock. Dismissing the cover is the
    // second appearance, which is why the count below is 2.
    host.presentScreen(other);
    EXPECT_FALSE(screen->clockRunning());
    host.dismissScreen();
    EXPECT_EQ(unthrottled.sentSince().count("MainController"), 2);
}

TEST(MainViewControllerTest, PendingProjectRecordIsArmedOnAppearance)
{
    struct Case { QString timerMode, recordingTime, sampleSize, rate; int limit; };
    // The timer mode chooses which setting gives the limit. With "TIMER" it comes from time and
    // rate: 60 / (1/2) + 1 = 121, and the sample size 9 is ignored. With "OFF" it is the sample
    // size itself, 5, and the time of 60 is ignored.
    const Case cases[] = {{"TIMER", "60", "9", "1/2", 121}, {"OFF", "60", "5", "1", 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.limit);
        LiveScreenFixture f(480);
        MainViewController &s = *f.screen;
        QDateTime now(QDate(2026, 3, 4), QTime(9, 0, 0));
        s.setClock([&] { return now; });
        SettingManager::setAutoRecord(true);
        SettingManager::saveSettringData("TIMER", "START_RECORD_MODE");
        SettingManager::saveSettringData("30", "start_record");
        SettingManager::saveSettringData(c.timerMode, "RECORDING_TIMER_MODE");
        SettingManager::saveSettringData(c.recordingTime, "recording_time");
        SettingManager::saveSettringData(c.sampleSize, "sample_size");
        SettingManager::saveSettringData(c.rate, "sample_rate");
        ZOVAEngineerRecordModel record;
        record.engineerRecordName = "Pump A";
        record.engineerID = 1;
        record.engineerRecordID = 7;
        // Only marks the record as pending through the two flags checked below; arming it is left
        // to the next viewWillAppear.
        s.engineerDataRecord(record);
        EXPECT_TRUE(s.isEngineerRecord);
        EXPECT_TRUE(s.engineerNeedRecord);
        // Clears what earlier cases or the set-up scheduled, so the count further down covers just
        // the appearances that follow.
        LocalNotificationCenter::defaultCenter().cancelAllLocalNotifications();

        s.viewWillAppear(false);
        EXPECT_EQ(s.sampleModelSize, c.limit);
        EXPECT_TRUE(s.isRecording);
        // With the tab bar hidden, the main view keeps its height of 381 and moves down from 48 to
        // 99, ending exactly at the screen's bottom edge: 99 + 381 = 480.
        EXPECT_EQ(s.mainView->geometry(), QRect(0, 99, 320, 381));
        EXPECT_TRUE(s._tabView->isHidden());
        EXPECT_FALSE(s._topMenuButton->isEnabled());
        EXPECT_EQ(s._topNavigationBgBtn->title(), "Pump A");
        EXPECT_FALSE(s._cancelButton->isHidden());
        EXPECT_FALSE(s.upSwipeGestureRecognizer->isEnabled());
        EXPECT_FALSE(setting("Last_Unit").has_value()); // no reading yet: no unit stored

        // A second appearance arms again, with still one scheduled start.
        s.viewWillAppear(false);
        const auto scheduled = LocalNotificationCenter::defaultCenter().scheduledLocalNotifications();
        // Stops here if nothing was scheduled, because first() must not be called on an empty
        // list.
        ASSERT_EQ(scheduled.size(), 1);
        EXPECT_EQ(scheduled.first().userInfo.value("key"), "tolv");
        EXPECT_EQ(scheduled.first().alertBody, "tolv");
        // The stored "30" counts as seconds from the screen's clock. As that clock stands still
        // here, both appearances work out the same moment.
        EXPECT_EQ(scheduled.first().fireDate, now.addSecs(30));
    }
}

TEST(MainViewControllerTest, LandscapeKeysFollowTheKeyRuleOnTheirOwn)
{
    LiveScreenFixture f;
    MainViewController &s = *f.screen;
    // The landscape key is handled by the screen, the portrait one by the main view, each with its
    // own long-press state. Holding one for 2000 ms must not mark the other as held.
    s.modeButtonDownAction();
    f.timers.advance(2000);
    EXPECT_TRUE(s.isModeLongPress());
    EXPECT_FALSE(s.mainView->isModeLongPress());
    s.modeButtonUpAction();
    EXPECT_FALSE(s.isModeLongPress());
}

TEST(MainViewControllerTest, ScreenshotOfTheLiveScreen)
{
    for (int height : {568, 480}) {
        LiveScreenFixture f(height);
        MainViewController &s = *f.screen;
        QDateTime now(QDate(2026, 3, 4), QTime(10, 42, 17));
        s.setClock([&] { return now; });
        s.viewWillAppear(false);
        f.timers.advance(1000);
        ZOVAMainView *v = s.mainView;
        // Display values are written straight into the view, so the picture shows a reading
        // although none arrives.
        v->setDigitalValueAndUnitDCMaxValueIsRecorDingIsHold("229.4", "V", "AC", 1, false, false);
        v->setAutoSignal(true);
        v->showUnitAndAcDcForPortrail(false);
        v->showWarnLightning(true);
        QImage shot = s.grab().toImage();
        ASSERT_FALSE(shot.isNull());
        // grab() returns device pixels: at a ratio of 2, a 320 by 480 screen gives a 640 by 960
        // picture.
        EXPECT_EQ(shot.size(), QSize(320, height) * shot.devicePixelRatio());
        EXPECT_TRUE(shot.save(screenshotPath(QStringLiteral("live-%1.png").arg(height))));
        s.openTopMenu();
        EXPECT_TRUE(s.grab().save(screenshotPath(QStringLiteral("live-%1-menu.png").arg(height))));
        s.closeTopMenu();

        // Turned on its side: the landscape view covers the screen.
        s.resize(s.height(), 320);
        s.bluetoothConnect = true;
        s._orientationValueLabel->setText("229.4");
        s._unit4HorLabel->setText("V");
        s._acdc4HorLabel->setText("AC");
        // Orientation 3 leads to the landscape mode and 1 back to portrait, as the stored setting
        // shows after each call.
        s.willAnimateRotationToInterfaceOrientation(3, 1.0);
        EXPECT_EQ(setting("Interface_Orientation_Mode"), "Interface_Landscape");
        EXPECT_EQ(s._orientationView->geometry(), QRect(0, 0, height, 320));
        EXPECT_FALSE(s._orientationView->isHidden());
        EXPECT_TRUE(s._orientationView->grab().toImage().save(
            screenshotPath(QStringLiteral("live-%1-landscape.png").arg(height))));
        s.willAnimateRotationToInterfaceOrientation(1, 1.0);
        EXPECT_EQ(setting("Interface_Orientation_Mode"), "Interface_Portrail");
        EXPECT_TRUE(s._orientationView->isHidden());
        EXPECT_FALSE(s._tabView->isHidden());
    }
}

// With no meter the LINK pill is off at a glance, yet its text reads (4.5:1 against the
// pill), in either language's picture.
TEST(MainViewControllerTest, TheUnlinkedLinkPillIsReadable)
{
    for (const char *language : {"en", "zh-Hans"}) {
        SCOPED_TRACE(language);
        // Changed before the screen is built, so that its pictures and texts are made in this
        // language.
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        LiveScreenFixture f(568);
        ImageButton *pill = f.screen->_bluetoothStatusBtn;
        ASSERT_FALSE(pill->isEnabled()); // no meter linked
        const QImage picture = pill->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // The pill's own ground: its most common opaque colour.
        QHash<QRgb, int> counts;
        // Only fully opaque pixels are counted, which leaves out transparent corners and soft
        // edges that would blend with whatever lies behind.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qAlpha(picture.pixel(x, y)) == 255)
                    ++counts[picture.pixel(x, y)];
        // Guards the next line, which reads the first entry and would be invalid on an empty
        // table.
        ASSERT_FALSE(counts.isEmpty());
        QRgb ground = counts.constBegin().key();
        for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
            if (it.value() > counts.value(ground))
                ground = it.key();
        // 1.0 is the contrast of a colour with itself, the lowest possible ratio.
        double strongest = 1.0;
        // The text colour isn't looked up but found as the strongest contrast with the ground.
        // Smoothed glyph edges are mixtures of the two colours and score lower, so the maximum
        // comes from the solid strokes.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qAlpha(picture.pixel(x, y)) == 255)
                    strongest = std::max(strongest, VisibleTexts::contrast(picture.pixelColor(x, y), QColor::fromRgb(ground)));
        EXPECT_GE(strongest, 4.5);
        // Pictures are written only when the variable names a folder; the check above doesn't
        // depend on it.
        if (const QString shots = qEnvironmentVariable("ZOVA_TEST_SHOTS"); !shots.isEmpty())
            f.screen->grab(QRect(0, 0, 320, 120))
                .save(QDir(shots).filePath(QStringLiteral("link-pill-off-%1.png").arg(QString::fromLatin1(language).left(2))));
    }
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}

// The New recording dialog's name field takes no more than the 8 characters it promises, in
// either script; Start never has to refuse a name the field took.
TEST(MainViewControllerTest, TheNameFieldTakesWhatItPromises)
{
    struct Case
    {
        const char *language;
        QString typed;
    };
    // Both names are longer than the limit, 22 and 15 characters, and should be cut to "Motor_be"
    // and "电机左侧轴承温度". Each of these characters is a single QChar, so left(8) counts characters in
    // both scripts.
    const Case cases[] = {{"en", QStringLiteral("Motor_bearing_left_22c")}, {"zh-Hans", QStringLiteral("电机左侧轴承温度测量记录一二三")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(c.language));
        LiveScreenFixture f;
        QLineEdit *field = f.screen->_addRecordNameTextField;
        field->clear();
        field->setFocus();
        // Typed a character at a time, as an input method hands them over.
        for (const QChar ch : c.typed) {
            // QLineEdit inserts the event's text, so the key code can stay unknown, which also
            // suits characters no key stands for. Typing matters here: a limit enforced on user
            // input need not apply to setText.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(field, &press);
        }
        EXPECT_EQ(field->text(), c.typed.left(8));
        EXPECT_TRUE(field->placeholderText().contains(QLatin1Char('8')));
    }
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}

// Share is off without a meter, as the record keys are, and on again once one links.
TEST(MainViewControllerTest, ShareLooksAsTheRecordKeysDoWithoutAMeter)
{
    for (const char *language : {"en", "zh-Hans"}) {
        SCOPED_TRACE(language);
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        WiredScreen w;
        MainViewController &s = w.s();
        EXPECT_FALSE(s.bluetoothConnect);
        EXPECT_FALSE(s._shareButton->isEnabled());
        EXPECT_FALSE(s._naviTop4SaveButton->isEnabled());
        EXPECT_FALSE(s._record4HBtn->isEnabled());
        keepShot(s.window(), QStringLiteral("live-no-meter-%1").arg(QString::fromLatin1(language).left(2)));
        // A single reading is enough to count as linked, and it is what switches the three buttons
        // on.
        w.reading(meterReading("1.5", "V", "VDC"));
        ASSERT_TRUE(s.bluetoothConnect);
        EXPECT_TRUE(s._shareButton->isEnabled());
        EXPECT_TRUE(s._naviTop4SaveButton->isEnabled());
        EXPECT_TRUE(s._record4HBtn->isEnabled());
        s.setBluetoothButtonUnHL();
        // With no further reading, the link is given up by the time 3000 ms have passed, and the
        // buttons must follow it without another event.
        w.timers.advance(3000);
        EXPECT_FALSE(s.bluetoothConnect);
        EXPECT_FALSE(s._shareButton->isEnabled());
        EXPECT_FALSE(s._record4HBtn->isEnabled());
    }
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}

// "Saved" is opaque: the digits changing under it do not show through its box.
TEST(MainViewControllerTest, TheSavedConfirmationIsOpaque)
{
    for (const char *language : {"en", "zh-Hans"}) {
        SCOPED_TRACE(language);
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        WiredScreen w;
        MainViewController &s = w.s();
        w.reading(meterReading("1.5", "V", "VDC"));
        // The mains notice read and closed: the digits lie under the box.
        s._warningView->hide();
        // Emits the recorder's own signal, so the screen's reaction is tested without making and
        // saving a recording.
        emit s.recording().saveFinished(true);
        ASSERT_FALSE(s._saveSuccessView->isHidden());
        EXPECT_DOUBLE_EQ(MainViewController::alpha(s._saveSuccessView), 1.0);
        const QRect box(s._saveSuccessBoxBgView->mapTo(&s, QPoint(0, 0)), s._saveSuccessBoxBgView->size());
        // The box without its rounded corners (16 px), which show what lies beneath.
        const QRect across = box.adjusted(0, 16, 0, -16), down = box.adjusted(16, 0, -16, 0);
        s.mainView->setDigitalValue("1.111");
        // The pictures are taken of the screen, not of the box alone, so that anything drawn
        // beneath is included. Going from 1.111 to 8.888 lights many more segments, so a
        // see-through box would change the pixels.
        const QImage beforeAcross = s.grab(across).toImage(), beforeDown = s.grab(down).toImage();
        s.mainView->setDigitalValue("8.888");
        EXPECT_EQ(s.grab(across).toImage(), beforeAcross);
        EXPECT_EQ(s.grab(down).toImage(), beforeDown);
        keepShot(&s, QStringLiteral("saved-confirmation-%1").arg(QString::fromLatin1(language).left(2)));
        // The confirmation closes by itself within 1500 ms of the timers' time.
        w.timers.advance(1500);
        EXPECT_TRUE(s._saveSuccessView->isHidden());
    }
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}

// The app makes the screen's views a batch a turn before loading it: however many were made
// first, loading makes the rest once, and the screen is the one made at once: the same views, in
// the same stacking order, frames and visibility, in portrait and turned on its side.
TEST(MainViewControllerTest, AScreenMadeInBatchesIsTheScreenMadeAtOnce)
{
    MainScreen::setHeight(568);
    // Without animations, frames read straight after a call are final ones, not a stage on the
    // way.
    MainViewController::setAnimationsEnabled(false);
    const QDateTime now(QDate(2026, 3, 4), QTime(10, 42, 17));
    // Every view below the screen, depth first in stacking order (lowest first).
    const std::function<void(const QWidget *, int, QStringList &)> describe = [&](const QWidget *w, int depth,
                                                                                  QStringList &out) {
        // Qt keeps child widgets in stacking order and raise() or lower() reorders them, so a
        // plain walk records which view covers which.
        for (const QObject *child : w->children()) {
            const auto *view = qobject_cast<const QWidget *>(child);
            // Children that aren't widgets, such as layouts or timers, have no frame to compare.
            if (!view)
                continue;
            const QRect g = view->geometry();
            // A line reads like " QLabel#name 0,51 88x18 hidden". The leading spaces give the
            // depth, so a view attached to the wrong parent changes the text even if its frame is
            // the same.
            out << QStringLiteral("%1%2#%3 %4,%5 %6x%7%8")
                       .arg(QString(depth, QLatin1Char(' ')), QString::fromLatin1(view->metaObject()->className()),
                            view->objectName())
                       .arg(g.x())
                       .arg(g.y())
                       .arg(g.width())
                       .arg(g.height())
                       .arg(view->isHidden() ? QStringLiteral(" hidden") : QString());
            // The recursion goes through the captured std::function, as a lambda has no name of
            // its own to call.
            describe(view, depth + 1, out);
        }
    };
    // Makes a fresh screen with its own timers for every call, so nothing built for one batch
    // count can carry over to the next.
    const auto viewsOf = [&](int batchesFirst) {
        ManualTimerService timers;
        MainViewController s(timers);
        for (int i = 0; i < batchesFirst; ++i)
            EXPECT_TRUE(s.buildNextBatch()) << "batch " << i;
        // Finishes whatever the batches left undone; with a count of 0 it builds everything. The
        // check that follows proves that no batch remains to be built a second time.
        s.loadViewIfNeeded();
        EXPECT_FALSE(s.buildNextBatch());
        s.setClock([&] { return now; });
        s.viewWillAppear(false);
        timers.advance(1000);
        QStringList views;
        describe(&s, 0, views);
        s.resize(s.height(), 320);
        s.willAnimateRotationToInterfaceOrientation(3, 1.0);
        // Marks where portrait ends, so a view missing from one half can't be balanced by an extra
        // one in the other.
        views << QStringLiteral("-- on its side");
        describe(&s, 0, views);
        // Puts the stored orientation back to portrait before the next screen is built.
        s.willAnimateRotationToInterfaceOrientation(1, 1.0);
        return views;
    };
    const QStringList atOnce = viewsOf(0);
    // Two empty lists would also be equal; this makes sure there is a real tree to compare.
    ASSERT_GT(atOnce.size(), 100);
    for (const int batchesFirst : {1, 3, 6}) {
        SCOPED_TRACE(batchesFirst);
        const QStringList inBatches = viewsOf(batchesFirst);
        EXPECT_EQ(inBatches, atOnce);
    }
}
