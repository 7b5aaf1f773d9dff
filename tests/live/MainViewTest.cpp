/*
 * Checks the live meter view: its layout at two screen heights, what its keys send, and how texts
 * and button actions are relayed between the panel and a delegate. Each test builds the view on a
 * ManualTimerService, so hold times pass only through advance() and nothing waits in real time.
 * Mouse events go in at the buttons, and the delegate below records what comes out as ordered
 * lists, so a missing, extra or reordered request fails the comparison. The timer service is
 * declared before the view and so is destroyed after it.
 */
#include "ImageButton.h"
#include "ImageView.h"
#include "KeyPressMachine.h"
#include "ManualTimerService.h"
#include "ZOVAMainGraphView.h"
#include "ZOVAMainView.h"
#include "ZOVAMainViewDelegate.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {
// Records calls instead of acting on them. Requests keep their code and long-press flag in order
// of arrival, which tells a tap, a long press and a doubled request apart. The rename index starts
// at -1 so that a call that never came cannot pass for index 0.
struct Delegate : ZOVAMainViewDelegate
{
    void viewButtonClick(QAbstractButton *sender) override { clicks << sender; }
    void viewSendRemoteData(int code, bool longPress) override { requests.append({code, longPress}); }
    void graphySwitchButtonAction(QAbstractButton *, bool mode) override { modes << mode; }
    void popViewRenameBtnAction(QAbstractButton *, QWidget *view, ZOVAPopView *, int index) override
    {
        renameView = view;
        renameIndex = index;
    }
    QList<QAbstractButton *> clicks;
    QList<QPair<int, bool>> requests;
    QList<bool> modes;
    QWidget *renameView = nullptr;
    int renameIndex = -1;
};
} // namespace

// The taller layout is not a scaled copy of the shorter one. The panel moves down by 20, the upper
// key row by 50 (235 to 285) and the lower row by 70 (290 to 360), while only the background
// changes its size, from 381 to 475 high.
TEST(MainViewTest, FramesForBothScreenHeights)
{
    struct Frames { QRect bg, panel, hz, range, max, rel, mode, record, hold; };
    const std::pair<bool, Frames> cases[] = {
        {false, {{0, 0, 320, 381}, {0, 27, 320, 203}, {3, 235, 74, 49}, {83, 235, 74, 49}, {161, 235, 74, 49},
                 {241, 235, 74, 49}, {4, 290, 66, 66}, {85, 289, 150, 69}, {251, 290, 65, 65}}},
        {true, {{0, 0, 320, 475}, {0, 47, 320, 203}, {3, 285, 74, 49}, {83, 285, 74, 49}, {161, 285, 74, 49},
                {241, 285, 74, 49}, {4, 360, 66, 66}, {85, 359, 150, 69}, {251, 360, 65, 65}}},
    };
    for (const auto &[is568, f] : cases) {
        SCOPED_TRACE(is568 ? "568" : "480");
        ManualTimerService timers;
        // The view itself starts at y 48, but the frames in the table are relative to the view, so
        // the background is expected at 0, 0.
        ZOVAMainView v(QRect(0, 48, 320, is568 ? 475 : 381), is568, timers);
        EXPECT_EQ(v.bgView->geometry(), f.bg);
        EXPECT_EQ(v.mainGraphicView->geometry(), f.panel);
        EXPECT_EQ(v._hzButton->geometry(), f.hz);
        EXPECT_EQ(v._rangeButton->geometry(), f.range);
        EXPECT_EQ(v._maxMixButton->geometry(), f.max);
        EXPECT_EQ(v._relButton->geometry(), f.rel);
        EXPECT_EQ(v.modeButton->geometry(), f.mode);
        EXPECT_EQ(v.recordButton->geometry(), f.record);
        EXPECT_EQ(v.holdButton->geometry(), f.hold);
        EXPECT_FALSE(v.bgView->image().isNull());
        // The panel is on top of the keys.
        QWidget *top = nullptr;
        // Qt keeps child widgets in stacking order, the last one on top. The loop therefore ends
        // with the topmost widget, and the cast skips children that are not widgets.
        for (QObject *c : v.children())
            if (auto *w = qobject_cast<QWidget *>(c))
                top = w;
        EXPECT_EQ(top, v.mainGraphicView);
        // Tags are numbered apart from the request codes: modeButton has tag 9 but sends code 1.
        // Only _hzButton has the same number, 5, in both.
        const std::pair<ImageButton *, int> tags[] = {{v.modeButton, 9}, {v._rangeButton, 6}, {v._maxMixButton, 7},
                                                      {v._relButton, 8}, {v._hzButton, 5}, {v.holdButton, 10},
                                                      {v.recordButton, 11}};
        for (const auto &[b, tag] : tags) {
            EXPECT_EQ(b->property("tag").toInt(), tag);
            EXPECT_FALSE(b->backgroundImage(ImageButton::Normal).isNull());
            EXPECT_FALSE(b->backgroundImage(ImageButton::Highlighted).isNull());
        }
    }
}

// Each key gets three touches, and only the first two may send something. The list is cleared for
// each key, so the expected pairs are that key's alone.
TEST(MainViewTest, KeysSendTheirCodesThroughMouseTouches)
{
    ManualTimerService timers;
    ZOVAMainView v(QRect(0, 48, 320, 475), true, timers);
    Delegate d;
    v.setDelegate(&d);
    v.show();
    const std::pair<ImageButton *, int> keys[] = {{v.modeButton, 1}, {v._rangeButton, 2}, {v._maxMixButton, 3},
                                                  {v._relButton, 4}, {v._hzButton, 5}, {v.holdButton, 6}};
    for (const auto &[b, code] : keys) {
        SCOPED_TRACE(code);
        d.requests.clear();
        // tap
        QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 10));
        timers.advance(500);
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(10, 10));
        // long press
        QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 10));
        // Long enough for the long press to be sent while the key is still down. The release that
        // follows must not add a tap.
        timers.advance(2000);
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(10, 10));
        // release outside
        QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 10));
        timers.advance(500);
        // The point lies beyond the key's top left corner, so this release must not count as a tap
        // although the hold was as short as the first one.
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(-50, -50));
        // Gives a timer left running by the cancelled touch the time to fire, which would show up
        // as an extra request below.
        timers.advance(5000);
        EXPECT_EQ(d.requests, (QList<QPair<int, bool>>{{code, false}, {code, true}}));
        EXPECT_FALSE(v.keyMachine(code)->isLongPress());
    }
    // The record key reports through viewButtonClick with itself as the sender, not with a code.
    QTest::mouseClick(v.recordButton, Qt::LeftButton);
    EXPECT_EQ(d.clicks, QList<QAbstractButton *>({v.recordButton}));
}

// A finger that slides off a held key and back on is still the same touch: it neither
// starts a second long press nor turns its release into a tap.
TEST(MainViewTest, SlidingOffAndBackOnIsOneTouch)
{
    ManualTimerService timers;
    ZOVAMainView v(QRect(0, 48, 320, 475), true, timers);
    Delegate d;
    v.setDelegate(&d);
    v.show();
    ImageButton *b = v.holdButton;
    // Both points are in the key's own coordinates: the first is outside it, the second back
    // inside.
    auto slideOffAndOn = [&] {
        QTest::mouseMove(b, QPoint(-50, -50));
        QTest::mouseMove(b, QPoint(10, 10));
    };
    // Held past the long press, slid off and on, released inside: only the long press.
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 10));
    timers.advance(2000);
    slideOffAndOn();
    timers.advance(500);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(10, 10));
    // A second long press started by the slide would come due within this time.
    timers.advance(5000);
    EXPECT_EQ(d.requests, (QList<QPair<int, bool>>{{6, true}}));

    // Slid off and on before the long press: the long press still comes 2.0 s after the
    // touch began, and the release then sends nothing more.
    d.requests.clear();
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 10));
    timers.advance(1500);
    slideOffAndOn();
    // 1500 + 500 makes 2000 ms since the press. Had the slide restarted the count, only 500 ms
    // would have passed and the list would still be empty.
    timers.advance(500);
    EXPECT_EQ(d.requests, (QList<QPair<int, bool>>{{6, true}}));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(10, 10));
    timers.advance(5000);
    EXPECT_EQ(d.requests, (QList<QPair<int, bool>>{{6, true}}));
}

TEST(MainViewTest, KeyVisibilityAndRecordKey)
{
    ManualTimerService timers;
    ZOVAMainView v(QRect(0, 48, 320, 381), false, timers);
    v.setHiddenForButton(true);
    // isHidden() tells whether the widget itself was hidden, so it works here although the view is
    // never shown. The record key is left out because it must stay.
    for (ImageButton *b : {v.modeButton, v._rangeButton, v._maxMixButton, v._relButton, v._hzButton, v.holdButton})
        EXPECT_TRUE(b->isHidden());
    EXPECT_FALSE(v.recordButton->isHidden());
    // 60 more than the usual 203. From y 27 the panel then reaches down to 290, over the place of
    // the hidden upper key row (235 to 284) and down to the row of the record key.
    EXPECT_EQ(v.mainGraphicView->bgView->height(), 263);
    // The stretched background is seen whole, not cut at the panel's usual height.
    EXPECT_TRUE(v.mainGraphicView->rect().contains(v.mainGraphicView->bgView->geometry()));
    EXPECT_EQ(v.mainGraphicView->geometry(), QRect(0, 27, 320, 263));
    v.setHiddenForButton(false);
    EXPECT_FALSE(v.holdButton->isHidden());
    EXPECT_EQ(v.mainGraphicView->bgView->height(), 203);
    EXPECT_EQ(v.mainGraphicView->geometry(), QRect(0, 27, 320, 203));

    v.setRecordButtonEnable(false);
    EXPECT_FALSE(v.recordButton->isEnabled());
    v.setRecordButtonImage("Home_Meter_Button_Stop", "Home_Meter_Button_Stop_Down");
    EXPECT_FALSE(v.recordButton->backgroundImage(ImageButton::Normal).isNull());
}

TEST(MainViewTest, RelaysReachThePanelAndTheDelegate)
{
    ManualTimerService timers;
    ZOVAMainView v(QRect(0, 48, 320, 381), false, timers);
    Delegate d;
    v.setDelegate(&d);
    // With 2 as the fourth argument the minimum mark is shown and the maximum mark hidden.
    v.setDigitalValueAndUnitDCMaxValueIsRecorDingIsHold("12.34", "A", "DC", 2, true, true);
    ZOVAMainGraphView *p = v.mainGraphicView;
    EXPECT_EQ(p->digitsLabel->text(), "12.34");
    EXPECT_EQ(p->unitLabel->text(), "A");
    EXPECT_EQ(p->acdcLabel->text(), "DC");
    EXPECT_TRUE(p->maxLabel->isHidden());
    EXPECT_FALSE(p->minLabel->isHidden());
    EXPECT_FALSE(p->holdLabel->isHidden());
    v.setTime4PorView("01:02:03");
    EXPECT_EQ(p->time4PorLabel->text(), "01:02:03");
    v.showGraphyView(true);
    EXPECT_TRUE(p->isSwitchGraphics());

    // The panel was just switched to graphics, so its button turns that off and the delegate hears
    // false. A list of exactly one entry also shows that showGraphyView() did not report to the
    // delegate.
    p->graphyBtnAction();
    EXPECT_EQ(d.modes, QList<bool>({false}));
    v.popViewRenameBtnAction(nullptr, p, nullptr, 7);
    EXPECT_EQ(d.renameView, &v); // the panel argument becomes the view
    EXPECT_EQ(d.renameIndex, 7);
}

TEST(MainViewTest, KeysHiddenWhileHeldSendNothingLater)
{
    ManualTimerService timers;
    QWidget window;
    // The window is the parent and deletes the view, so the test does not.
    auto *v = new ZOVAMainView(QRect(0, 0, 320, 381), false, timers, &window);
    Delegate d;
    v->setDelegate(&d);
    window.show();
    QTest::mousePress(v->_rangeButton, Qt::LeftButton, {}, QPoint(10, 10));
    v->setHiddenForButton(true); // the meter model hides the keys (link lost, 7140)
    // Past the 2000 ms of a long press, so a hold that survived the hiding would have sent its
    // request by now.
    timers.advance(3000);
    QTest::mouseRelease(v->_rangeButton, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(d.requests.isEmpty());
    // Code 2 belongs to _rangeButton, the key that was held.
    EXPECT_FALSE(v->keyMachine(2)->isPending());
}
