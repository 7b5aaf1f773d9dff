/*
 * Checks the arithmetic that turns readings into chart scales and positions, on bare ChartGeometry
 * and ZoomPanState values without painting anything. Live scaling depends on the readings that
 * came before, so liveAfter feeds them in one at a time; the stored and compare rules take a
 * count, a maximum and a minimum in one call. Tables pair such inputs with the expected
 * graduation, offsets and y positions. The parsing of colour texts and the search for the smallest
 * and largest value are covered as well.
 */
#include "ChartScaling.h"
#include "CompareChartView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Feeds a fresh live graph's geometry the way the graph does.
ChartGeometry liveAfter(const std::vector<float> &seq, ChartGeometry g = ChartGeometry())
{
    g.graduation = ChartScaling::kLiveInitialGraduation;
    g.yOffset = -10;
    std::vector<float> history;
    for (float v : seq) {
        // The history must hold just the earlier readings when the new one is scaled, so the new
        // one is appended afterwards.
        ChartScaling::scaleLive(g, history, v);
        history.push_back(v);
    }
    return g;
}

} // namespace

TEST(ChartScaling, LiveGraphRescalesFromEarlierReadings)
{
    struct Case
    {
        const char *name;
        std::vector<float> seq;
        double graduation;
        std::vector<std::pair<int, double>> ys;  // reading index -> y
        double tol;
    };
    // The first two readings set the scale alone: 5 x 1.3 / 10 = 0.65, then 6 x 1.3 / 10 = 0.78.
    // After that the range of the readings between the first and the newest counts: for 5, 6, 7, 8
    // it is 6 to 7, giving 1 x 1.3 / 10 = 0.13, with 6 at y 200 and 7 at 53.85. A range of 0 gives
    // 0.0001.
    const std::vector<Case> cases = {
        {"first reading", {5}, 0.65, {{0, 53.846}}, 1e-2},
        {"second reading uses the first rule again", {5, 6}, 0.78, {{1, 53.846}, {0, 78.205}}, 1e-2},
        {"one collected value", {5, 6, 7}, 0.0001, {{1, 200}}, 0.2},
        {"newest not part of the scale", {5, 6, 7, 8}, 0.13, {{0, 346.15}, {1, 200}, {2, 53.85}, {3, -92.31}}, 0.05},
        {"range of three", {1, 2, 2.4f, 2.1f, 2.2f}, 0.052, {{1, 200}, {2, 53.85}, {4, 126.92}}, 0.05},
        {"negative first reading", {-5}, -0.65, {{0, 53.846}}, 1e-2},
        {"first reading 0", {0}, 0.00001, {{0, 200}}, 1e-3},
        {"two zeros", {0, 0}, 0.00001, {{1, 200}}, 1e-3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ChartGeometry g = liveAfter(c.seq);
        // A negative first reading gives a negative graduation, while a tolerance has to be
        // positive.
        EXPECT_NEAR(g.graduation, c.graduation, std::fabs(c.graduation) * 1e-5);
        for (auto [j, y] : c.ys) {
            EXPECT_TRUE(std::isfinite(g.valueY(c.seq[size_t(j)])));
            EXPECT_NEAR(g.valueY(c.seq[size_t(j)]), y, c.tol) << "reading " << j;
        }
    }
}

TEST(ChartScaling, LiveGraphSkipsOverRangeReadings)
{
    // A first "OL" keeps the initial scale.
    EXPECT_FLOAT_EQ(liveAfter({100000}).graduation, ChartScaling::kLiveInitialGraduation);
    EXPECT_FLOAT_EQ(liveAfter({-100000}).graduation, ChartScaling::kLiveInitialGraduation);
    // One "OL" among normal readings does not flatten them.
    const ChartGeometry plain = liveAfter({1, 2, 2.4f, 2.1f, 2.2f, 2.3f});
    const ChartGeometry withOL = liveAfter({1, 2, 2.4f, 100000, 2.1f, 2.2f, 2.3f});
    // Both sequences scale from the range 2 to 2.4, so the graduation is 0.4 x 1.3 / 10 = 0.052
    // with or without the over-range reading.
    EXPECT_NEAR(withOL.graduation, plain.graduation, 1e-6);
    EXPECT_NEAR(withOL.valueY(2.0f), 200, 0.05);
    EXPECT_NEAR(withOL.valueY(2.4f), 53.85, 0.05);
}

TEST(ChartScaling, LiveGraphScrollsOnceTheWidthIsFull)
{
    // One reading more than the 20 that fill the width. The steps are 270 / 20 = 13.5 wide, so the
    // graph scrolls by one step and the newest reading sits on the right edge.
    std::vector<float> seq(21, 1.0f);
    for (size_t i = 0; i < seq.size(); ++i)
        seq[i] = float(i % 3);
    ChartGeometry g = liveAfter(seq);
    EXPECT_NEAR(g.xOffset, -13.5, 1e-9);
    EXPECT_NEAR(g.sampleX(20), 320, 1e-9);
    EXPECT_NEAR(g.sampleX(0), 50, 1e-9);

    ChartGeometry portrait;
    portrait.setBorder(1, 270, 10, 95);
    // liveAfter sets the graduation and yOffset but keeps the border it is given, so the step here
    // is 269 / 20 = 13.45.
    portrait = liveAfter(seq, portrait);
    EXPECT_NEAR(portrait.xOffset, -13.45, 1e-9);
    EXPECT_NEAR(portrait.sampleX(20), 270, 1e-9);
}

TEST(ChartScaling, StoredRecordingScaleAndPlacement)
{
    struct Case
    {
        long long n;
        float max, min;
        int points;
        double graduation;
        double yOffset;
        double midAt;
        double maxScale;
        double xOffset;
    };
    // The graduation is the maximum over the points, 26 / 30 = 0.866667, or the range once values
    // go below zero, 23 / 30 = 0.766667. With 5 and 6 readings half of yPoints counts: 13 / 5 =
    // 2.6 and 13 / 3 = 4.33333. Where that would be 0, it is 0.1.
    const std::vector<Case> cases = {
        {30, 26, 10, 30, 0.866667, 16.5385, 95, 100, 0},
        {30, -13, -20, 30, 0.233333, -487.857, 170, 100, 0},
        {5, 13, 0, 20, 2.6, -67.5, 95, 100, 50},
        {6, 13, 0, 6, 4.33333, -67.5, 95, 100, 0},
        {20, 13, 0, 20, 0.65, -20, 95, 100, 0},
        {30, 0, 0, 30, 0.1, -115, 95, 100, 0},           // all zero: in the middle
        {30, -5, -5, 30, 0.1, -356.667, 170, 100, 0},
        {30, 13, -10, 30, 0.766667, -102.609, 95, 100, 0}, // crosses zero: middle rule
        {999, 13, 0, 999, 0.013013, -20, 95, 100, 0},
        {1000, 13, 0, 1000, 0.013, -20, 95, 500, 0},
        {0, 0, 0, 20, 0.1, -115, 95, 100, 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " " << c.max << " " << c.min);
        ChartGeometry g;
        // None of the cases expects 0.03, so a graduation left unchanged would be noticed.
        g.graduation = 0.03f;
        ZoomPanState z;
        ChartScaling::scaleStored(g, z, c.n, c.max, c.min);
        EXPECT_EQ(g.xPoints, c.points);
        EXPECT_EQ(g.yPoints, c.n >= 6 ? c.points : 10);
        EXPECT_NEAR(g.graduation, c.graduation, c.graduation * 1e-4);
        EXPECT_NEAR(g.yOffset, c.yOffset, 1e-2);
        // The middle of the value range lands at 95, or at 170 when even the maximum is below
        // zero.
        EXPECT_NEAR(g.yTransform((c.max + c.min) / 2) + g.yOffset, c.midAt, 1e-2);
        EXPECT_EQ(z.defaultOffsetY, g.yOffset);
        EXPECT_DOUBLE_EQ(z.maxScale, c.maxScale);
        EXPECT_DOUBLE_EQ(z.minScale, 0.4);
        EXPECT_DOUBLE_EQ(g.xOffset, c.xOffset);
    }
    // Each run on a short list adds another 50.
    ChartGeometry g;
    ZoomPanState z;
    // scaleStored adds to xOffset instead of setting it, so scaling the same geometry again moves
    // a short curve further right.
    ChartScaling::scaleStored(g, z, 3, 13, 0);
    ChartScaling::scaleStored(g, z, 3, 13, 0);
    EXPECT_DOUBLE_EQ(g.xOffset, 100);
    // Garbage in never gives NaN.
    ChartScaling::scaleStored(g, z, 30, NAN, INFINITY);
    // Positions are divided by the graduation, so it must be other than 0 as well as finite.
    EXPECT_TRUE(std::isfinite(g.graduation) && g.graduation != 0);
    EXPECT_TRUE(std::isfinite(g.yOffset));
}

TEST(ChartScaling, CompareChartScaleAndPlacement)
{
    struct Case
    {
        long long maxChild;
        float max, min;
        double graduation;
        double midAt;
    };
    // The headroom is added here: 20 x 1.3 / 30 = 0.866667. Values on both sides of zero use the
    // range, 20 again for 10 and -10, and 10 readings use half the points: 2 x 1.3 / 5 = 0.52.
    // Equal values give 0.1 for 19 readings but 0.01 from 20.
    const std::vector<Case> cases = {
        {30, 20, 10, 0.866667, 95},
        {10, 2, 1, 0.52, 95},
        {19, 5, 5, 0.1, 95},   // equal values: a flat line in the middle
        {20, 5, 5, 0.01, 95},
        {20, 0, 0, 0.01, 95},
        {20, -3, -3, 0.01, 95},
        {30, 10, -10, 0.866667, 105},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxChild << " " << c.max << " " << c.min);
        ChartGeometry g;
        ZoomPanState z;
        ChartScaling::scaleCompare(g, z, c.maxChild, c.max, c.min);
        EXPECT_EQ(g.xPoints, c.maxChild);
        EXPECT_EQ(g.yPoints, c.maxChild);
        EXPECT_NEAR(g.graduation, c.graduation, c.graduation * 1e-4);
        EXPECT_NEAR(g.yTransform((c.max + c.min) / 2) + g.yOffset, c.midAt, 1e-2);
        EXPECT_EQ(z.defaultOffsetY, g.yOffset);
    }
    // 10 and 30 readings: the shorter curve ends a third of the way across.
    ChartGeometry g;
    ZoomPanState z;
    ChartScaling::scaleCompare(g, z, 30, 20, 10);
    // 30 readings lie 270 / 30 = 9 apart and the first is one step in, so the tenth is at 50 + 10
    // x 9 = 140.
    EXPECT_NEAR(g.sampleX(9), 50 + 90, 1e-9);
    // No readings at all: 20 x 10 stay, nothing divides by zero.
    ChartGeometry empty;
    ChartScaling::scaleCompare(empty, z, 0, 0, 0);
    EXPECT_EQ(empty.xPoints, 20);
    EXPECT_EQ(empty.yPoints, 10);
    EXPECT_TRUE(std::isfinite(empty.yOffset));
    EXPECT_NE(empty.graduation, 0.0f);
}

TEST(ChartScaling, ColourTexts)
{
    struct Case
    {
        const char *text;
        QColor colour;
    };
    const QColor first(38, 190, 255);
    // Numbers outside 0 to 255 are clamped, so 300 becomes 255 and -5 becomes 0. A text without
    // three numbers gives the first palette colour.
    const std::vector<Case> cases = {
        {"38 190 255", QColor(38, 190, 255)},
        {"254 207 37", QColor(254, 207, 37)},
        {"0 0 0", QColor(0, 0, 0)},
        {"300 -5 12", QColor(255, 0, 12)},
        {"12 34", first},
        {"", first},
        {"a b c", first},
    };
    for (const Case &c : cases) {
        const QColor got = CompareChartView::colorFromText(QString::fromLatin1(c.text));
        EXPECT_EQ(got, c.colour) << c.text;
        EXPECT_EQ(got.alpha(), 255);
    }
}

TEST(ChartScaling, MinMaxSkipsOverRange)
{
    float lo = 0, hi = 0;
    EXPECT_TRUE(ChartScaling::minMaxIgnoreOL({3, 100000, -100000, -2, 7}, lo, hi));
    EXPECT_EQ(lo, -2);
    EXPECT_EQ(hi, 7);
    // With nothing but over-range values there is no range to report, and the result is false.
    EXPECT_FALSE(ChartScaling::minMaxIgnoreOL({100000}, lo, hi));
}
