/*
 * Pins two calculations with tables of inputs and expected results: the seconds from one clock
 * minute until another next comes round, and the number of samples at which an automatic recording
 * ends.
 */
#include "LiveLayout.h"

#include <gtest/gtest.h>

TEST(LiveLayoutTest, ClockDelayToTheTargetMinute)
{
    struct Case { int nowH, nowM, tH, tM, seconds; };
    // A target already past means tomorrow: 8:31 to 8:30 is 86400 - 60 = 86340 s, while equal
    // times give 0.
    const Case cases[] = {
        {8, 10, 8, 30, 1200}, {8, 30, 8, 30, 0}, {8, 31, 8, 30, 86340}, {23, 50, 0, 5, 900},
        {7, 0, 9, 15, 8100},  {9, 15, 7, 0, 78300}, {0, 0, 23, 59, 86340},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("%1:%2 -> %3:%4").arg(c.nowH).arg(c.nowM).arg(c.tH).arg(c.tM).toStdString());
        const int s = LiveLayout::howLongBetweenTwoTimes(c.nowH, c.nowM, c.tH, c.tM);
        EXPECT_EQ(s, c.seconds);
        EXPECT_GE(s, 0);
        EXPECT_LE(s, 86340);
    }
}

TEST(LiveLayoutTest, SampleLimitOfAnAutomaticRecording)
{
    struct Case { const char *mode, *time, *size; float rate; int limit; };
    // TIMER divides time by interval and adds one, 60 / 0.5 + 1 = 121; other modes use the size.
    const Case cases[] = {
        {"TIMER", "60", "9", 0.5f, 121},
        {"TIMER", "60", "9", 2.0f, 31},
        {"OFF", "60", "5", 0.5f, 5},
        {"", "60", "7", 1.0f, 7},
        {"TIMER", "60", "9", 0.0f, 61},   // no usable interval counts as 1 s
        {"TIMER", "10", "9", INFINITY, 11},
        {"OFF", "", "", 1.0f, 5},          // no number: the default, never 0 (a stop with no reading)
        {"OFF", "60", "3000000000", 1.0f, 1000000},
        {"TIMER", "9999999999", "9", 0.001f, 864001},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.limit);
        EXPECT_EQ(LiveLayout::sampleLimit(c.mode, c.time, c.size, c.rate), c.limit);
    }
}
