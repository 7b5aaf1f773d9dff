#include "AlarmNotice.h"
#include "ManualTimerService.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// What the view was told, in order: 1 lit, 0 dark, 'A' attention asked.
struct RecordingView
{
    std::vector<int> calls;
    AlarmNotice::View view()
    {
        return {[this](bool lit) { calls.push_back(lit ? 1 : 0); }, [this] { calls.push_back('A'); }};
    }
};

TEST(AlarmNoticeTest, FlashesWhileCrossedAndAsksForAttentionOncePerCrossing)
{
    ManualTimerService timers;
    RecordingView v;
    AlarmNotice notice(timers, v.view());
    notice.reading(false);
    EXPECT_TRUE(v.calls.empty());

    notice.reading(true);
    EXPECT_EQ(v.calls, (std::vector<int>{1, 'A'}));
    // More crossing readings keep it going without asking again.
    timers.advance(AlarmNotice::kFlashMs);
    notice.reading(true);
    timers.advance(AlarmNotice::kFlashMs);
    notice.reading(true);
    EXPECT_EQ(v.calls, (std::vector<int>{1, 'A', 0, 1}));
    EXPECT_TRUE(notice.isActive());

    // A reading inside the limits ends it dark at once, and nothing fires afterwards.
    notice.reading(false);
    EXPECT_FALSE(notice.isActive());
    EXPECT_FALSE(notice.isLit());
    EXPECT_EQ(v.calls.back(), 0);
    const size_t calls = v.calls.size();
    timers.advance(10 * AlarmNotice::kHoldMs);
    EXPECT_EQ(v.calls.size(), calls);

    // The next crossing is news again.
    notice.reading(true);
    EXPECT_EQ(v.calls.back(), 'A');
}

TEST(AlarmNoticeTest, ReadingsThatStopComingEndItAfterTheHold)
{
    ManualTimerService timers;
    RecordingView v;
    AlarmNotice notice(timers, v.view());
    notice.reading(true);
    timers.advance(AlarmNotice::kHoldMs - 1);
    notice.reading(true); // each crossing reading renews the hold
    timers.advance(AlarmNotice::kHoldMs - 1);
    EXPECT_TRUE(notice.isActive());
    timers.advance(1);
    EXPECT_FALSE(notice.isActive());
    EXPECT_FALSE(notice.isLit());
    EXPECT_EQ(v.calls.back(), 0);
    EXPECT_EQ(timers.pendingCount(), 0);
}

TEST(AlarmNoticeTest, DestroyedWhileFlashingLeavesNoTimer)
{
    ManualTimerService timers;
    RecordingView v;
    {
        AlarmNotice notice(timers, v.view());
        notice.reading(true);
        EXPECT_GT(timers.pendingCount(), 0);
    }
    EXPECT_EQ(timers.pendingCount(), 0);
    timers.advance(AlarmNotice::kHoldMs);
}

} // namespace
