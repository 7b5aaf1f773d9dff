/*
 * Drives the live screen through its menu button, swipes, landscape switch and rotations, then
 * reads frames, visibility and pictures back from its widgets. A new LiveScreenFixture is built
 * for each case, so no state carries over between rows. Tests put the screen into a starting state
 * by writing its fields and showing or hiding widgets directly, and only then perform the action,
 * because the action decides from that state. Rotation also writes the Interface_Orientation_Mode
 * setting, which the tests compare with the visible layout.
 */
#include "LiveTestSupport.h"
#include "EventWait.h"

#include "FitLabel.h"
#include "HeartbeatChartView.h"
#include "ImageButton.h"
#include "ImageView.h"
#include "LiveLayout.h"
#include "LiveSupport.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "SwipeGestureRecognizer.h"
#include "ZOVAMainView.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Compares pixels, since two pixmaps loaded separately are different objects even when they show
// the same picture. The null check comes first because two null images compare equal, and a
// picture missing on both sides would otherwise pass.
bool samePicture(const QPixmap &shown, const QString &name)
{
    return !shown.isNull() && shown.toImage() == LiveSupport::image(name).toImage();
}

// A drag over the portrait body, as a finger would make it.
void drag(QWidget *view, int dy)
{
    // The start point leaves room both ways: a dy of 80 ends at y 280 and one of -80 at y 120. The
    // move to the halfway point gives the view a movement between press and release, as a real
    // drag has.
    const QPoint from(160, 200);
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QTest::mouseMove(view, from + QPoint(0, dy / 2));
    QTest::mouseRelease(view, Qt::LeftButton, {}, from + QPoint(0, dy));
}

// Qt paints siblings in child order, later ones on top, so a higher index means nearer the viewer.
// Both widgets must have the same parent: a back widget from elsewhere has index -1 and would seem
// to be behind.
bool inFrontOf(QWidget *front, QWidget *back)
{
    const QObjectList &order = front->parentWidget()->children();
    return order.indexOf(front) > order.indexOf(back);
}

// What a touch at the widget's centre reaches is the widget or something inside it.
bool frontmost(QWidget *screen, QWidget *w)
{
    // childAt skips widgets that are not visible, and children become visible only once their
    // window is shown, so the screen has to be shown before the lookup.
    screen->show();
    QWidget *hit = screen->childAt(w->mapTo(screen, w->rect().center()));
    return hit && (hit == w || w->isAncestorOf(hit));
}

} // namespace

TEST(LiveNavigationTest, MenuButtonTwiceLeavesTheMenuClosed)
{
    for (int height : {480, 568}) {
        SCOPED_TRACE(height);
        LiveScreenFixture f(height);
        MainViewController &s = *f.screen;
        // With the menu closed the two status buttons sit 20 points lower on the taller screen.
        // With it open both go to y 0 whatever the height, so only the closed position needs this
        // value.
        const int statusY = height == 568 ? 71 : 51;
        s.topMenuButtonAction();
        EXPECT_TRUE(s.isMenuBarShow);
        EXPECT_TRUE(samePicture(s._topMenuButton->image(), "home_meter_menu_icon_up"));
        EXPECT_EQ(s._topMenuView->geometry(), QRect(0, 41, 320, 77));
        EXPECT_EQ(s._bluetoothStatusBtn->geometry(), QRect(0, 0, 88, 18));
        EXPECT_EQ(s._bellStatusBtn->geometry(), QRect(270, 0, 50, 16));
        s.topMenuButtonAction();
        EXPECT_FALSE(s.isMenuBarShow);
        EXPECT_TRUE(samePicture(s._topMenuButton->image(), "home_meter_menu_icon_down"));
        // Closing moves the menu up 47 points, from 41 to -6, without changing its size. Its lower
        // edge goes from 41 + 77 = 118 to 71, so a strip of it stays on the screen.
        EXPECT_EQ(s._topMenuView->geometry(), QRect(0, -6, 320, 77));
        EXPECT_EQ(s._bluetoothStatusBtn->geometry(), QRect(0, statusY, 88, 18));
        EXPECT_EQ(s._bellStatusBtn->geometry(), QRect(270, statusY, 50, 16));
    }
}

TEST(LiveNavigationTest, SwipesOpenAndCloseTheMenuWhateverItsState)
{
    struct Case { bool recording; bool openBefore; int dy; bool openAfter; };
    const Case cases[] = {
        {false, false, 80, true},   // down opens
        {false, true, 80, true},    // down again: stays open
        {false, true, -80, false},  // up closes
        {false, false, -80, false}, // up again: stays closed
        {true, false, 80, true},    // the first swipe while recording still acts
        {true, true, -80, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("recording %1 open %2 dy %3").arg(c.recording).arg(c.openBefore).arg(c.dy).toStdString());
        LiveScreenFixture f(480);
        MainViewController &s = *f.screen;
        // The menu is opened through the screen's own method, so that the flag and the frame agree
        // before the drag. This is done before the recording flag is set, which keeps the
        // recording rows from affecting the preparation.
        if (c.openBefore)
            s.openTopMenu();
        s.isRecording = c.recording;
        drag(s.mainView, c.dy);
        EXPECT_EQ(s.isMenuBarShow, c.openAfter);
        EXPECT_EQ(s._topMenuView->geometry(), LiveLayout::topMenuFrame(c.openAfter));
        // ...and then switches the swipes off while a recording runs.
        EXPECT_EQ(s.upSwipeGestureRecognizer->isEnabled(), !c.recording);
        EXPECT_EQ(s.downSwipeGestureRecognizer->isEnabled(), !c.recording);
        // The opposite swipe shows whether the recognizers still act. In the first row the menu
        // opened at dy 80 and closes again at -80; in the recording rows the first swipe has
        // disabled them, so the menu keeps the state it had.
        drag(s.mainView, -c.dy);
        EXPECT_EQ(s.isMenuBarShow, c.recording ? c.openAfter : !c.openAfter);
        // A short or sideways drag is no swipe.
        const bool before = s.isMenuBarShow;
        // The drag goes in the direction that would change the menu if it counted: up when open,
        // down when closed. A drag the other way would leave the state alone in any case and prove
        // nothing about the distance needed.
        drag(s.mainView, before ? -20 : 20);
        EXPECT_EQ(s.isMenuBarShow, before);
    }
}

TEST(LiveNavigationTest, LandscapeBarAlternatesBetweenLoweredAndTucked)
{
    for (int height : {480, 568}) {
        SCOPED_TRACE(height);
        LiveScreenFixture f(height);
        MainViewController &s = *f.screen;
        EXPECT_TRUE(s._naviTop4HorView->isHidden());
        // Three presses are needed to show an alternation: the first brings the hidden bar out
        // lowered, the second tucks it up and the third lowers it again. At y -42 a bar 69 high
        // keeps its bottom 27 points in view.
        const int ys[] = {0, -42, 0};
        const char *icons[] = {"home_meter_menu_icon_up", "home_meter_menu_icon_down", "home_meter_menu_icon_up"};
        for (int press = 0; press < 3; ++press) {
            QTest::mouseClick(s._naviTopButton4Hor, Qt::LeftButton);
            EXPECT_FALSE(s._naviTop4HorView->isHidden());
            EXPECT_EQ(s._naviTop4HorView->geometry(), QRect(0, ys[press], height, 69)) << press;
            EXPECT_EQ(s.isHorNaviBarShow, ys[press] == 0);
            EXPECT_TRUE(samePicture(s._naviTopButton4Hor->image(), icons[press])) << press;
        }
    }
}

TEST(LiveNavigationTest, LandscapeSwitchShowsDigitsOrCurveAndTheUnitOnlyWithALink)
{
    struct Case { bool curveBefore; bool linked; bool recording; bool labelsAfter; const char *switchPicture; };
    const Case cases[] = {
        {false, true, false, false, "home_meter_button_digital"},
        {false, false, false, true, "home_meter_button_digital"}, // left as they were
        {true, true, false, true, "home_meter_button_curve"},
        {true, false, false, false, "home_meter_button_curve"},   // left as they were
        {true, true, true, true, "home_meter_button_curve"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("curve %1 linked %2 recording %3").arg(c.curveBefore).arg(c.linked).arg(c.recording).toStdString());
        LiveScreenFixture f(568);
        MainViewController &s = *f.screen;
        s.graphyViewMode = c.curveBefore;
        s.bluetoothConnect = c.linked;
        s.isRecording = c.recording;
        // Labels start as the other mode would leave them.
        s._unit4HorLabel->setVisible(!c.curveBefore);
        s._acdc4HorLabel->setVisible(!c.curveBefore);
        // The pop-up is opened by hand in all rows, so that the last check can tell a switch that
        // closes it from one that leaves it alone. Only going from curve to digits during a
        // recording closes it.
        s._graphPopView->show();
        QTest::mouseClick(s._graphySwitch4HBtn, Qt::LeftButton);
        EXPECT_EQ(s.graphyViewMode, !c.curveBefore);
        // The press inverts the mode, so a curve that was on before must now be hidden and the
        // digits shown, and the reverse. This holds with or without a link, unlike the unit and
        // AC/DC labels below.
        EXPECT_EQ(s.heartBeatHorView->isHidden(), c.curveBefore);
        EXPECT_EQ(s._orientationValueLabel->isHidden(), !c.curveBefore);
        // With a link the labels follow the new mode, visible with digits and hidden with the
        // curve. Without one they keep their starting state: in the second row they were visible
        // beside the digits and stay so, although the curve is now shown.
        EXPECT_EQ(!s._unit4HorLabel->isHidden(), c.labelsAfter);
        EXPECT_EQ(!s._acdc4HorLabel->isHidden(), c.labelsAfter);
        EXPECT_TRUE(samePicture(s._graphySwitch4HBtn->backgroundImage(), c.switchPicture));
        // Back to digits while recording closes the point pop-up.
        EXPECT_EQ(s._graphPopView->isHidden(), c.curveBefore && c.recording);
    }
}

TEST(LiveNavigationTest, RotationPathsOverEveryOrientation)
{
    // Two entry points change the layout: the rotation callback, which returns nothing here, and
    // the older query, which also answers yes or no. The answer column is therefore compared only
    // in rows that take the older path.
    enum Path { Rotation, Older };
    struct Case
    {
        int height;
        int orientation;
        Path path;
        bool startLandscape, recording, dialog, curve, link;
        // expected
        bool landscape;       // stored mode and the landscape view shown
        // Yes goes with portrait and both landscape orientations, no with those that leave the
        // layout alone.
        bool answer;          // the older path's answer
        bool unitShown, curveShown, valueShown, portraitPrompt, landscapePrompt, tabShown;
    };
    const Case cases[] = {
        // h   o  path      startL rec    dlg    curve  link   | land  ans   unit   curve  value  pPr    lPr    tab
        {568, 3, Rotation, false, false, false, false, true,   true, true, true,  false, true,  false, true,  true},
        {480, 4, Older,    false, false, true,  false, false,  true, true, true,  false, true,  true,  true,  true},
        {568, 3, Older,    false, false, false, true,  true,   true, true, false, true,  false, true,  true,  true},
        {480, 3, Older,    false, false, false, true,  false,  true, true, true,  true,  false, true,  true,  true},
        {568, 4, Rotation, false, true,  true,  true,  false,  true, true, false, true,  false, false, true,  true},
        {568, 1, Rotation, true,  true,  false, true,  true,   false, true, true, false, true,  true,  false, false},
        {480, 1, Older,    true,  false, true,  false, true,   false, true, true, false, true,  true,  false, true},
        {480, 1, Rotation, true,  false, false, false, false,  false, true, true, false, true,  true,  false, true},
        // Upside down, face up or down, or none: the layout stays as it is.
        {568, 2, Older,    true,  false, false, false, true,   true, false, true, false, true,  true,  true,  true},
        {480, 5, Rotation, true,  false, true,  false, true,   true, false, true, false, true,  true,  true,  true},
        {568, 6, Older,    false, false, false, false, true,   false, false, true, true,  true, true,  true,  true},
        {480, 0, Rotation, false, true,  true,  false, true,   false, false, true, true,  true, true,  true,  true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1-point, orientation %2 by the %3 path, rec %4 dialog %5 curve %6 link %7")
                         .arg(c.height).arg(c.orientation).arg(c.path == Older ? "older" : "rotation")
                         .arg(c.recording).arg(c.dialog).arg(c.curve).arg(c.link).toStdString());
        LiveScreenFixture f(c.height);
        MainViewController &s = *f.screen;
        // Rows that begin in landscape get there by a real rotation, so the stored mode and the
        // landscape view agree. It has to run before the lines below, because a rotation changes
        // the visibility of several widgets that they set for the row.
        if (c.startLandscape)
            s.willAnimateRotationToInterfaceOrientation(3, 1.0);
        s.isRecording = c.recording;
        if (c.recording)
            s._naviTopTitleLabel->setText("Pump A");
        s.graphyViewMode = c.curve;
        s.bluetoothConnect = c.link;
        // The screen's flag and the dialog's own visibility are set together, since nothing here
        // opens the dialog through the screen. Setting just one would describe a dialog that is
        // half open.
        s.addRecordViewShow = c.dialog;
        s._addRecordView->setVisible(c.dialog);
        s._unit4HorLabel->show();
        s._acdc4HorLabel->show();
        // Before a turn to landscape both the curve and the value label are visible, a mix that
        // neither mode ends with, so the one that disappears was hidden by the path under test.
        // Before a turn to portrait the curve is hidden and the label visible, and both must stay
        // like that.
        s.heartBeatHorView->setVisible(!c.startLandscape);
        s._orientationValueLabel->show();
        // Both prompts, the tab bar and the pop-up start visible, so any of them found hidden
        // afterwards was hidden by the turn. In the table the portrait prompt goes only when the
        // rotation callback turns to landscape, and the landscape prompt on a turn to portrait by
        // either path.
        s._unitChangeAlertView->show();
        s._unitChangeLandscapeAlertView->show();
        s._tabView->show();
        s._graphPopView->show();

        if (c.path == Older) {
            EXPECT_EQ(s.shouldAutorotateToInterfaceOrientation(c.orientation), c.answer);
        } else {
            s.willAnimateRotationToInterfaceOrientation(c.orientation, 1.0);
        }

        const QRect wide(0, 0, c.height, 320);
        // The portrait value is spelt Interface_Portrail throughout. It is a stored string
        // compared letter by letter, so changing the spelling in one place would break the match.
        EXPECT_EQ(setting("Interface_Orientation_Mode"), c.landscape ? "Interface_Landscape" : "Interface_Portrail");
        EXPECT_EQ(!s._orientationView->isHidden(), c.landscape);
        if (c.landscape) {
            EXPECT_EQ(s._orientationView->geometry(), wide);
        }
        // This has no condition: both paths close the pop-up, even for orientations such as 2 or 5
        // that leave the layout as it was.
        EXPECT_TRUE(s._graphPopView->isHidden());
        // The labels were shown above, so they are hidden only where a turn to landscape finds
        // curve mode with a link. The fourth row has the curve but no link, and they stay visible.
        EXPECT_EQ(!s._unit4HorLabel->isHidden(), c.unitShown);
        EXPECT_EQ(!s._acdc4HorLabel->isHidden(), c.unitShown);
        EXPECT_EQ(!s.heartBeatHorView->isHidden(), c.curveShown);
        EXPECT_EQ(!s._orientationValueLabel->isHidden(), c.valueShown);
        EXPECT_EQ(!s._unitChangeAlertView->isHidden(), c.portraitPrompt);
        EXPECT_EQ(!s._unitChangeLandscapeAlertView->isHidden(), c.landscapePrompt);
        EXPECT_EQ(!s._tabView->isHidden(), c.tabShown);
        if (c.landscape && c.height == 568) {
            EXPECT_EQ(s._orientationMonitorImage->width(), 568);
        }
        // The open dialog follows the stored layout and stays in front.
        if (c.dialog) {
            EXPECT_FALSE(s._addRecordView->isHidden());
            const bool landscape = setting("Interface_Orientation_Mode") == "Interface_Landscape";
            EXPECT_EQ(s._addRecordView->geometry(), landscape ? wide : QRect(0, 0, 320, c.height));
            // In landscape the box is centred: (568 - 293) / 2 = 137.5 and (480 - 293) / 2 = 93.5,
            // rounded up to 138 and 94, with (320 - 230) / 2 = 45 above it.
            EXPECT_EQ(s._addContainView->geometry(),
                      landscape ? QRect(c.height == 568 ? 138 : 94, 45, 293, 230) : QRect(15, 73, 293, 230));
            // Visibility and geometry do not show what lies on top. A turn that raised the
            // landscape view over the dialog would pass the checks above and fail here, where a
            // touch must reach the box.
            EXPECT_TRUE(frontmost(&s, s._addContainView));
        } else {
            EXPECT_TRUE(s._addRecordView->isHidden());
        }
        // After a turn to portrait during a recording, the edit view must still be above the main
        // view, or the main view would cover it.
        if (!c.landscape && c.recording && c.orientation == 1) {
            EXPECT_TRUE(inFrontOf(s._recordEditView, s.mainView));
        }
    }
}

TEST(LiveNavigationTest, OnlyTheSmallerScreenRunsTheOlderPathOnAppearance)
{
    for (int height : {480, 568}) {
        SCOPED_TRACE(height);
        LiveScreenFixture f(height);
        MainViewController &s = *f.screen;
        // The orientation is replaced before viewWillAppear, which has to read it: 3 is landscape,
        // so both heights end up in the landscape layout. Which path took them there shows only in
        // the rename keyboard, opened below for that purpose.
        s.setDeviceOrientationSource([] { return 3; });
        s.graphyViewMode = true;
        s._editKeyboardView->show();
        s.viewWillAppear(false);
        EXPECT_EQ(setting("Interface_Orientation_Mode"), "Interface_Landscape");
        EXPECT_FALSE(s._orientationView->isHidden());
        // Only the older path ends a rename edit; the switch shows the curve's mode either way.
        const bool older = height == 480;
        EXPECT_TRUE(samePicture(s._graphySwitch4HBtn->backgroundImage(), "home_meter_button_digital"));
        EXPECT_EQ(s._editKeyboardView->isHidden(), older);
    }
}

TEST(LiveNavigationTest, ScreenshotsOfTheLandscapeDigitsAndCurve)
{
    for (int height : {480, 568}) {
        SCOPED_TRACE(height);
        LiveScreenFixture f(height);
        MainViewController &s = *f.screen;
        QDateTime now(QDate(2026, 7, 8), QTime(14, 0, 0));
        // The clock captures now by reference, so the time that feed moves forward is the time the
        // screen sees.
        s.setClock([&] { return now; });
        s.setAccessoryNamesSource([] { return QStringList{"VK-7370"}; });
        s.viewWillAppear(false);
        NotificationCenter::defaultCenter().post(Notifications::BluetoothConnected, {});
        s.resize(height, 320);
        s.willAnimateRotationToInterfaceOrientation(3, 1.0);
        // Moves the clock and the fixture's timers by the same half second before each reading, so
        // that time stamps and timer work stay in step. The values swing between 223.4 and 235.4,
        // and the range, MAX, HOLD, PEAK and beeper signs are all set so that their widgets have
        // something to show.
        auto feed = [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                now = now.addMSecs(500);
                f.timers.advance(500);
                ReadingRecord r;
                r.dataValue = QString::number(229.4 + 6 * std::sin(i / 5.0), 'f', 1);
                r.dataUnit = "VAC";
                r.dataFun = "VAC";
                r.dataACDC = "AC";
                r.dataAutosign = "AUTO";
                r.dataMaxsign = "MAX";
                r.dataHoldsign = "HOLD";
                r.dataPeaksign = "PEAK";
                r.dataFlagCall = true;
                NotificationCenter::defaultCenter().post(Notifications::MainReceiveName, r);
            }
        };
        feed(0, 10);
        EXPECT_TRUE(s.grab().save(screenshotPath(QStringLiteral("landscape-%1-digits.png").arg(height))));
        // The landscape curve takes points while it is shown.
        s.graphySwitch4HBtnAction();
        // Continues the index from 10, so the sine wave goes on without a jump. These 70 readings
        // cover 35 s.
        feed(10, 80);
        EXPECT_TRUE(s.grab().save(screenshotPath(QStringLiteral("landscape-%1-curve.png").arg(height))));
        // Nothing of the curve's plot area lies under the clock, the flags or the switch.
        const QRect plot = s.heartBeatHorView->QWidget::geometry();
        for (QWidget *w : std::initializer_list<QWidget *>{s._time4HorizonalLabel, s._auto4HorLabel, s._max4HorLabel,
                                                          s._min4HorLabel, s._hold4HorLabel, s._peakFlag4HorLabel,
                                                          s._buzzImageView, s._doideImageView, s._graphySwitch4HBtn})
            EXPECT_FALSE(w->geometry().intersects(plot)) << w->metaObject()->className();
        // The flags sit whole between the clock and the display's border, and under the
        // lowered top bar they are hidden whole, not cut.
        for (QLabel *flag : {s._auto4HorLabel, s._max4HorLabel, s._min4HorLabel, s._hold4HorLabel, s._peakFlag4HorLabel}) {
            SCOPED_TRACE(flag->text().toStdString());
            // QRect::bottom() is the last row inside the frame, so a strict comparison means the
            // flag ends above the border. The second limit keeps it within the area that the
            // lowered bar covers.
            EXPECT_LT(flag->geometry().bottom(), LiveLayout::LandscapePanelTop);
            EXPECT_LT(flag->geometry().bottom(), LiveLayout::LandscapeBarBottom);
            for (QWidget *icon : std::initializer_list<QWidget *>{s._buzzImageView, s._doideImageView, s._warnLightning4hView,
                                                                  s._graphySwitch4HBtn})
                EXPECT_FALSE(flag->geometry().intersects(icon->geometry())) << icon->metaObject()->className();
            EXPECT_GT(flag->geometry().top(), s._time4HorizonalLabel->geometry().bottom());
            // The text must fit the label, and the size check after it keeps that from being
            // achieved with letters too small to read.
            EXPECT_LE(QFontMetrics(flag->font()).horizontalAdvance(flag->text()), flag->contentsRect().width());
            EXPECT_GE(flag->font().pixelSize(), 9);
        }
        s.naviTop4HorButtonAction();
        EXPECT_TRUE(s.grab().save(screenshotPath(QStringLiteral("landscape-%1-bar.png").arg(height))));
    }
}

TEST(LiveNavigationTest, ThePortraitPanelIsHiddenOnlyWhileTheLandscapeViewCoversIt)
{
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "at once");
        LiveScreenFixture f(568);
        MainViewController &s = *f.screen;
        // The switch is static and so applies to all screens, not just this one; the last line of
        // the test turns it off again for the tests that follow.
        MainViewController::setAnimationsEnabled(animated);
        s.resize(568, 320);
        s.willAnimateRotationToInterfaceOrientation(3, 1.0);
        // Shown while the landscape view slides over it, hidden once covered.
        EXPECT_EQ(s.mainView->isHidden(), !animated);
        // The hiding comes at the end of the slide, so the test waits for the state itself, up to
        // a limit, instead of a fixed time.
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.mainView->isHidden(); }, kEventWaitMs));
        s.resize(320, 568);
        s.willAnimateRotationToInterfaceOrientation(1, 1.0);
        EXPECT_FALSE(s.mainView->isHidden());
        // Turned back before a slide ends: the late end leaves the portrait panel shown.
        s.resize(568, 320);
        s.willAnimateRotationToInterfaceOrientation(3, 1.0);
        s.resize(320, 568);
        s.willAnimateRotationToInterfaceOrientation(1, 1.0);
        // Gives the end of the interrupted slide time to arrive. If it hid the panel without
        // looking at the current layout, the portrait screen would be left empty.
        QTest::qWait(animated ? 700 : 0);
        EXPECT_FALSE(s.mainView->isHidden());
    }
    MainViewController::setAnimationsEnabled(false);
}
