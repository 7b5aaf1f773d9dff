#include "StatisticsLineGeometry.h"

#include <gtest/gtest.h>

using G = StatisticsLineGeometry;
using Sample = G::Sample;

TEST(StatisticsLineGeometry, MappingsOfValueAndTime)
{
    struct YCase
    {
        double value, max, min, expected;
    };
    const YCase ys[] = {
        {5, 10, 0, 107.5},
        {10, 10, 0, 3},        // the top is held 3 points down
        {20, 10, 0, 3},        // above the maximum too
        {0.1, 10, 0, 212.85 * 0.9},  // within 3 of the bottom: x 0.9
        {0.5, 10, 0, 204.25},
        {7, 4, 4, 107.5},      // equal bounds: mid-height
    };
    for (const YCase &c : ys)
        EXPECT_DOUBLE_EQ(G::valueOfYCoordinate(c.value, 215, {c.max, c.min}), c.expected) << c.value;

    struct XCase
    {
        qint32 recordNumble;
        double xTime, expected;
    };
    const XCase xs[] = {
        {250, 10, 54},    // whole seconds only
        {199, 10, 27},
        {99, 10, 0},
        {250, 0, 54},     // xTime 0 counts as 10
        {250, -3, 54},
        {250, 30, 18},
        {2000000000, 1, G::kMaxContentWidth},  // no wider than a widget can be
    };
    for (const XCase &c : xs)
        EXPECT_DOUBLE_EQ(G::xOf(c.recordNumble, c.xTime), c.expected) << c.recordNumble << " " << c.xTime;
}

TEST(StatisticsLineGeometry, DrawingPassGrowsBoundsAndSkipsSameSecond)
{
    const QSizeF rect(540, 215);
    // Reading 0 of value 5 against min 10, max 0: max becomes 6.5, min 3.5.
    G::Drawing d = G::draw({{5, 0}}, rect, 215, 10, {0, 10}, false, false, false);
    EXPECT_DOUBLE_EQ(d.bounds.max, 6.5);
    EXPECT_DOUBLE_EQ(d.bounds.min, 3.5);
    EXPECT_EQ(d.path.size(), 1u);   // one point draws no line
    EXPECT_TRUE(d.dots.empty());    // under one second: no dot, reading 0 included

    // Same whole second: neither joined nor dotted.
    const std::vector<Sample> samples{{1, 0}, {2, 100}, {3, 150}, {4, 300}};
    d = G::draw(samples, rect, 215, 10, {10, 0}, false, false, false);
    ASSERT_EQ(d.path.size(), 3u);
    EXPECT_EQ(d.path[1].x(), 27);
    EXPECT_EQ(d.path[2].x(), 81);
    ASSERT_EQ(d.dots.size(), 2u);
    EXPECT_EQ(d.dots[0].x(), 27);
    EXPECT_TRUE(G::draw(samples, rect, 215, 10, {10, 0}, true, false, false).dots.empty());  // needCircle

    // A value above the maximum rescales from there on; earlier points keep the old scale.
    d = G::draw({{1, 0}, {2, 100}, {10, 200}}, rect, 215, 10, {5, 0}, false, false, false);
    EXPECT_DOUBLE_EQ(d.path[1].y(), 3 * 215 / 5.0);
    EXPECT_DOUBLE_EQ(d.bounds.max, 13);
    EXPECT_DOUBLE_EQ(d.path[2].y(), 3 * 215 / 13.0);

    // A negative reading above a negative maximum still lies above it: drawn at y 3.
    d = G::draw({{-15, 0}, {-5, 100}}, rect, 215, 10, {-10, -20}, false, false, false);
    EXPECT_DOUBLE_EQ(d.bounds.max, -6.5);
    EXPECT_DOUBLE_EQ(d.path[1].y(), 3);

    // A minimum pushed to exactly 0 becomes -5.
    EXPECT_DOUBLE_EQ(G::draw({{0, 0}}, rect, 215, 10, {10, 1}, false, false, false).bounds.min, -5);

    // An empty list draws the grid only and leaves the bounds alone.
    d = G::draw({}, rect, 215, 10, {10, 1}, false, true, true);
    EXPECT_TRUE(d.path.empty());
    EXPECT_TRUE(d.dots.empty());
    EXPECT_DOUBLE_EQ(d.bounds.min, 1);
    EXPECT_EQ(d.grid.size(), 20u + 8u);  // one-second squares: 540 / 27 columns, 215 / 27 rows
}

TEST(StatisticsLineGeometry, GridOnlyWhereExposed)
{
    const G::Drawing d = G::draw({}, QSizeF(2700, 215), 215, 10, {1, 0}, false, true, false, QRectF(540, 0, 100, 215));
    ASSERT_FALSE(d.grid.empty());
    EXPECT_LE(d.grid.size(), 6u);
    EXPECT_EQ(d.grid.front().x1(), 540);
}

TEST(StatisticsLineGeometry, WidthPassContentAndPinch)
{
    struct Case
    {
        const char *what;
        std::vector<Sample> samples;
        bool resize;
        double contentWidth, offset;
    };
    const Case cases[] = {
        {"540 wide", {{1, 0}, {1, 1000}, {1, 2000}}, true, 570, 300},
        {"270 or less scrolls back", {{1, 0}, {1, 1000}}, false, 0, 0},
        {"reading 0 alone reports nothing", {{1, 5000}}, false, 0, 0},
        // An older width above 270 still sizes; the last one (short) puts the offset at 0.
        {"last above 270 sizes, last sets offset", {{1, 0}, {1, 1200}, {1, 500}}, true, 354, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const G::WidthPass pass = G::widthPass(c.samples, 10, {10, 0});
        const G::Content content = G::content(pass, 215);
        EXPECT_EQ(content.resize, c.resize);
        if (c.resize) {
            EXPECT_DOUBLE_EQ(content.size.width(), c.contentWidth);
            EXPECT_DOUBLE_EQ(content.size.height(), 215);
        }
        EXPECT_DOUBLE_EQ(content.offset, c.offset);
    }
    // Bounds of the width pass: a maximum of 0 takes 1.3 x the reading; reading 0 is skipped.
    const G::WidthPass pass = G::widthPass({{100, 0}, {4, 100}, {1, 200}}, 10, {0, 2});
    EXPECT_DOUBLE_EQ(pass.bounds.max, 5.2);
    EXPECT_DOUBLE_EQ(pass.bounds.min, 0.7);

    EXPECT_DOUBLE_EQ(G::pinched(11, true), 10);
    EXPECT_DOUBLE_EQ(G::pinched(10, false), 11);  // a velocity of 0 zooms out
    EXPECT_DOUBLE_EQ(G::pinched(0, false), 11);   // from the 10 that 0 stands for
    EXPECT_DOUBLE_EQ(G::pinched(1.05, true), G::kMinXTime);
    EXPECT_DOUBLE_EQ(G::pinched(999, false), G::kMaxXTime);
}
