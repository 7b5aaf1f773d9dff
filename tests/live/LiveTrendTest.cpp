/*
 * Checks how LiveTrend turns timestamped reading texts into graph points. Each test first fixes a
 * time base, from which record numbers are counted in hundredths of a second, then feeds readings
 * at offsets from one constant moment. With plotting on, an add call lists the reading but returns
 * a point only when one is due for the graph, so returned and listed points are counted
 * separately. Portrait and landscape get the same input, since they differ in when they restart
 * the list and the base.
 */
#include "LiveTrend.h"

#include <gtest/gtest.h>

namespace {
const QDateTime T0(QDate(2026, 3, 4), QTime(12, 0, 0));

QDateTime at(int msec)
{
    return T0.addMSecs(msec);
}
} // namespace

TEST(LiveTrendTest, TimeBaseCountsHundredthsInWholeSeconds)
{
    LiveTrend trend;
    trend.resetTimeBase(T0.addMSecs(700)); // the base keeps whole seconds only
    EXPECT_EQ(trend.timeBase(), "2026-03-04 12:00:00");
    // The 700 ms are dropped from the base, so 1234 ms counts 123 and not 53. Parts of a hundredth
    // are dropped too (9 ms gives 0), and a reading before the base counts negative.
    struct Case { int msec; int hundredths; };
    for (const Case c : {Case{0, 0}, Case{9, 0}, Case{10, 1}, Case{1234, 123}, Case{61000, 6100}, Case{-500, -50}}) {
        SCOPED_TRACE(c.msec);
        EXPECT_EQ(trend.hundredthsSinceBase(at(c.msec)), c.hundredths);
    }
    // A base that cannot be read makes the count 0, where 5000 ms after a valid one would give
    // 500.
    trend.setTimeBase("not a date");
    EXPECT_EQ(trend.hundredthsSinceBase(at(5000)), 0);
}

TEST(LiveTrendTest, OnePointPerWholeSecondReachesTheGraphs)
{
    struct Case
    {
        const char *id;
        bool portrait;
        std::vector<int> msecs;   // reading times after the base
        int plotted;
        int listed;
    };
    // Seconds count from the base: 1000 to 1900 ms all lie in second 1 and yield one point, while
    // 0 to 900 ms lie in second 0 and yield none.
    const Case cases[] = {
        {"portrait: ten readings within one second", true, {1000, 1100, 1200, 1300, 1400, 1500, 1600, 1700, 1800, 1900}, 1, 10},
        {"landscape: ten readings within one second", false, {1000, 1100, 1200, 1300, 1400, 1500, 1600, 1700, 1800, 1900}, 1, 10},
        {"first second after a base waits for the next second", true, {0, 300, 600, 900}, 0, 4},
        {"three seconds", true, {1000, 1500, 2000, 2500, 3000}, 3, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        LiveTrend trend;
        trend.resetTimeBase(T0);
        int plotted = 0;
        for (int ms : c.msecs) {
            const auto point = c.portrait ? trend.addPortrait(QStringLiteral("1.0"), at(ms), true)
                                          : trend.addLandscape(QStringLiteral("1.0"), at(ms), true);
            if (point) {
                ++plotted;
                EXPECT_EQ(point->recordNumble, ms / 10);
                EXPECT_EQ(point->valueUnit, "N");
            }
        }
        EXPECT_EQ(plotted, c.plotted);
        EXPECT_EQ(trend.pointCount(), c.listed);
    }
}

TEST(LiveTrendTest, PortraitRestartsAfter200PointsLandscapeDoesNot)
{
    LiveTrend portrait;
    LiveTrend landscape;
    portrait.resetTimeBase(T0);
    landscape.resetTimeBase(T0);
    // These readings run from 0 to 20000 ms and leave portrait one past its 200 points, still not
    // emptied.
    for (int i = 0; i < 201; ++i) {
        portrait.addPortrait(QStringLiteral("2"), at(i * 100), true);
        landscape.addLandscape(QStringLiteral("2"), at(i * 100), true);
    }
    EXPECT_EQ(portrait.pointCount(), 201);
    EXPECT_EQ(landscape.pointCount(), 201);
    // The next portrait reading empties the list and starts the second count again.
    const QDateTime later = at(30500);
    portrait.addPortrait(QStringLiteral("2"), later, true);
    EXPECT_EQ(portrait.pointCount(), 1);
    EXPECT_EQ(portrait.timeBase(), QLocale::c().toString(later, LiveTrend::TimeBaseFormat));
    // The new base is 12:00:30, so 30500 ms lies 50 hundredths past it. Landscape keeps the old
    // base and gets 3050.
    EXPECT_EQ(portrait.recentPoints().back().recordNumble, 50);
    landscape.addLandscape(QStringLiteral("2"), later, true);
    EXPECT_EQ(landscape.pointCount(), 202);
    EXPECT_EQ(landscape.recentPoints().back().recordNumble, 3050);
    // The landscape count reaches 202 while the points kept stay bounded, so pointCount() is not
    // the size of recentPoints().
    EXPECT_LE(landscape.recentPoints().size(), size_t(LiveTrend::PortraitLimit + 1));
}

TEST(LiveTrendTest, DigitsOrHiddenGraphPlotNothingAndKeepRestarting)
{
    LiveTrend portrait;
    LiveTrend landscape;
    portrait.resetTimeBase(T0);
    landscape.resetTimeBase(T0);
    // With the last argument false, portrait moves its base along with the readings and ends on
    // the fifth, at 12:00:05.
    for (int i = 1; i <= 5; ++i) {
        EXPECT_FALSE(portrait.addPortrait(QStringLiteral("3"), at(i * 1000), false));
        EXPECT_LE(portrait.pointCount(), 1);
        EXPECT_FALSE(landscape.addLandscape(QStringLiteral("3"), at(i * 1000), false));
        EXPECT_EQ(landscape.pointCount(), 0);
    }
    EXPECT_EQ(portrait.timeBase(), "2026-03-04 12:00:05");
    EXPECT_FALSE(portrait.isUnRecordData());
}

TEST(LiveTrendTest, OverloadPointsAreOverRangeInBothLayouts)
{
    struct Case { const char *text; float value; };
    for (const Case c : {Case{"OL", 100000.0f}, Case{"  -OL ", -100000.0f}, Case{".0L", 100000.0f},
                         Case{"12.5", 12.5f}, Case{"", 0.0f}}) {
        SCOPED_TRACE(c.text);
        LiveTrend trend;
        // The reading comes at 1000 ms because one in second 0 would return no point to inspect.
        trend.resetTimeBase(T0);
        const auto p = trend.addPortrait(QString::fromLatin1(c.text), at(1000), true);
        ASSERT_TRUE(p);
        EXPECT_FLOAT_EQ(p->value, c.value);
        LiveTrend land;
        land.resetTimeBase(T0);
        const auto q = land.addLandscape(QString::fromLatin1(c.text), at(1000), true);
        ASSERT_TRUE(q);
        EXPECT_FLOAT_EQ(q->value, c.value);
    }
}
