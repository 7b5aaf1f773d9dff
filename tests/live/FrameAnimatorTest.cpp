/*
 * Checks that FrameAnimator brings widgets to their target frames and reports completion once per
 * call, with animation on or off, and that fading a widget out also hides it and lets touches
 * through. The on/off switch is shared by the whole run, so each case sets it through a guard. No
 * event loop runs: finishMoves() pushes the animations to their end by hand.
 */
#include "FrameAnimator.h"

#include <QPropertyAnimation>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
// Puts the run-wide switch back as the case found it.
struct AnimationsSwitch
{
    // The old setting is read in the initializer, before the body overwrites it; the destructor
    // then restores it even when a case returns early.
    explicit AnimationsSwitch(bool on) : was(FrameAnimator::enabled()) { FrameAnimator::setEnabled(on); }
    ~AnimationsSwitch() { FrameAnimator::setEnabled(was); }
    bool was;
};

// Runs every move still under way to its end, as the event loop would after 0.5 s.
void finishMoves(const std::vector<std::unique_ptr<QWidget>> &widgets)
{
    // Relies on each animation being a child of the widget it moves. Setting the time to the full
    // duration ends it, which is what lets the done callback run.
    for (const auto &w : widgets)
        for (QPropertyAnimation *a : w->findChildren<QPropertyAnimation *>())
            a->setCurrentTime(a->duration());
}
} // namespace

TEST(FrameAnimatorTest, MovesEndAtTheirFramesAndSayDoneOnceAfterTheLast)
{
    struct Case
    {
        const char *name;
        bool animated;
        int widgets;
        bool withNull;
    };
    const Case cases[] = {
        {"at once", false, 2, false},
        {"animated", true, 3, false},
        {"animated, a widget gone", true, 2, true},
        // Nothing to move: the caller's next step still comes, animated or not.
        {"nothing to move", true, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AnimationsSwitch animations(c.animated);
        std::vector<std::unique_ptr<QWidget>> widgets;
        QList<QPair<QWidget *, QRect>> moves;
        if (c.withNull)
            moves.append({nullptr, QRect(1, 2, 3, 4)});
        for (int i = 0; i < c.widgets; ++i) {
            widgets.push_back(std::make_unique<QWidget>());
            widgets.back()->setGeometry(0, 0, 10, 10);
            moves.append({widgets.back().get(), QRect(20 * i, 40, 30 + i, 50)});
        }
        int done = 0;
        FrameAnimator::moveTo(moves, [&done] { ++done; });
        // With animation off or no widget to move, done has already run when moveTo() returns;
        // otherwise it must wait for the animations.
        const bool underWay = c.animated && c.widgets > 0;
        EXPECT_EQ(done, underWay ? 0 : 1);
        finishMoves(widgets);
        // Three animated widgets still give one call, not three, and a call already made at once
        // is not repeated.
        EXPECT_EQ(done, 1);
        for (int i = 0; i < c.widgets; ++i)
            EXPECT_EQ(widgets[i]->geometry(), QRect(20 * i, 40, 30 + i, 50)) << i;
    }
}

TEST(FrameAnimatorTest, AFadedOutWidgetIsHiddenAndLetsTouchesThrough)
{
    struct Case
    {
        qreal value;
        bool hidden;
        bool touchesPass;
    };
    // The cut-off for hiding lies above 0.005 and below 0.5, so a nearly invisible widget counts
    // as gone.
    const Case cases[] = {{0.0, true, true}, {0.005, true, true}, {0.5, false, false}, {1.0, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        QWidget parent;
        // Created before the parent is shown, so it appears with it; a child added to a visible
        // parent would start out hidden.
        auto *w = new QWidget(&parent);
        parent.show();
        EXPECT_DOUBLE_EQ(FrameAnimator::alpha(w), 1.0); // never faded
        FrameAnimator::setAlpha(w, c.value);
        EXPECT_DOUBLE_EQ(FrameAnimator::alpha(w), c.value);
        EXPECT_EQ(w->isHidden(), c.hidden);
        EXPECT_EQ(w->testAttribute(Qt::WA_TransparentForMouseEvents), c.touchesPass);
        // Brought back, it takes touches again.
        FrameAnimator::setAlpha(w, 1.0);
        EXPECT_FALSE(w->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
}
