#include "ChartGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace {

ChartGeometry withBorder(int l, int r, int t, int b)
{
    ChartGeometry g;
    g.setBorder(l, r, t, b);
    return g;
}

} // namespace

TEST(ChartGeometry, MapsSamplesAndValuesToPoints)
{
    struct Case
    {
        const char *name;
        ChartGeometry g;
        double width, height, spacing;
        std::vector<std::pair<long long, double>> xs;
    };
    const std::vector<Case> cases = {
        {"defaults", ChartGeometry(), 270, 190, 13.5, {{0, 63.5}, {19, 320.0}, {20, 333.5}}},
        {"portrait live", withBorder(1, 270, 10, 95), 269, 85, 13.45, {{0, 14.45}, {19, 270.0}}},
        {"landscape 568", withBorder(12, 527, 10, 160), 515, 150, 25.75, {{0, 37.75}, {19, 527.0}}},
        {"landscape 480", withBorder(7, 467, 10, 160), 460, 150, 23.0, {{0, 30.0}, {19, 467.0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.g.chartWidth(), c.width);
        EXPECT_DOUBLE_EQ(c.g.chartHeight(), c.height);
        EXPECT_NEAR(c.g.spacing(), c.spacing, 1e-9);
        for (auto [j, x] : c.xs)
            EXPECT_NEAR(c.g.sampleX(j), x, 1e-9) << "reading " << j;
    }

    ChartGeometry g;  // graduation 10, 10 rows: one row per 10
    EXPECT_NEAR(g.valueY(50), 115, 1e-4);
    EXPECT_NEAR(g.valueY(0), 210, 1e-4);
    EXPECT_NEAR(g.valueY(100), 20, 1e-4);
    g.yOffset = 5;
    g.deltaY = -2;
    EXPECT_NEAR(g.valueY(50), 118, 1e-4);
    // A zero value per row never divides by zero.
    g.graduation = 0;
    EXPECT_TRUE(std::isfinite(g.valueY(5)));
}

TEST(ChartGeometry, CurveEndsAfterFirstReadingBeyondTheLimit)
{
    struct Case
    {
        const char *name;
        long long n;
        int xPoints;
        double limitOffset;  // limit = rightX - offset
        double xOffset;
        long long last;
    };
    const std::vector<Case> cases = {
        {"base limit", 25, 20, 0, 0, 20},
        {"layer limit", 25, 20, 10, 0, 19},
        {"short list", 5, 20, 0, 0, 4},
        {"empty", 0, 20, 0, 0, -1},
        {"first beyond", 10, 20, 0, 400, 0},
        {"million readings", 1000000, 1000000, 10, 0, 962962},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChartGeometry g;
        g.xPoints = c.xPoints;
        g.xOffset = c.xOffset;
        const double limit = g.rightX - c.limitOffset;
        EXPECT_EQ(g.lastDrawnIndex(c.n, limit), c.last);
        if (c.last >= 0) {
            // Exactly the walk's rule: every earlier reading lies at or before the limit.
            if (c.last < c.n - 1) {
                EXPECT_GT(g.sampleX(c.last), limit);
            }
            if (c.last > 0) {
                EXPECT_LE(g.sampleX(c.last - 1), limit);
            }
        }
    }
}

TEST(ChartGeometry, VisibleRangeDropsOnlyReadingsWhollyLeftOfThePlot)
{
    ChartGeometry g;  // live graph after 100 readings scrolled by
    g.xOffset = -13.5 * 80;
    const IndexRange r = g.visibleRange(101, g.rightX, 3);
    EXPECT_EQ(r.last, 100);
    // Reading 80 sits at leftX; one reading before the first one near the plot is kept
    // for its line into the plot.
    EXPECT_LE(g.sampleX(r.first), g.leftX - 3);
    EXPECT_GE(g.sampleX(r.first + 1), g.leftX - 3);
    EXPECT_LE(r.size(), 23);
}

TEST(ChartGeometry, InitialGridLinesAndLabels)
{
    ChartGeometry g;
    const auto xs = g.xGrid();
    std::vector<double> xPos;
    std::vector<std::pair<QString, QPointF>> xLabels;
    for (const GridLine &l : xs) {
        xPos.push_back(l.pos);
        if (l.labelled)
            xLabels.emplace_back(l.label, l.labelAt);
    }
    EXPECT_EQ(xPos, (std::vector<double>{77, 104, 131, 158, 185, 212, 239, 266, 293}));
    ASSERT_EQ(xLabels.size(), 4u);
    const std::vector<std::pair<QString, QPointF>> expectX = {
        {"4", {99, 210}}, {"8", {153, 210}}, {"12", {207, 210}}, {"16", {261, 210}}};
    EXPECT_EQ(xLabels, expectX);

    const auto ys = g.yGrid();
    std::vector<double> yPos;
    std::vector<QString> yTexts;
    std::vector<double> labelYs;
    for (const GridLine &l : ys) {
        yPos.push_back(l.pos);
        if (l.labelled) {
            yTexts.push_back(l.label);
            labelYs.push_back(l.labelAt.y());
            EXPECT_EQ(l.labelAt.x(), 5);
            EXPECT_TRUE(l.hasSecondLabel);
            EXPECT_EQ(l.secondLabelAt.x(), 325);
        }
    }
    EXPECT_EQ(yPos, (std::vector<double>{210, 191, 172, 153, 134, 115, 96, 77, 58, 39}));
    EXPECT_EQ(yTexts, (std::vector<QString>{"0", "20", "40", "60", "80"}));
    EXPECT_EQ(labelYs, (std::vector<double>{202, 164, 126, 88, 50}));

    g.chartType = 1;
    for (const GridLine &l : g.yGrid())
        EXPECT_FALSE(l.hasSecondLabel);
}

TEST(ChartGeometry, GridOfAScaledStoredChart)
{
    // 30 readings between 10 and 20, scaled and placed as the stored chart does it.
    ChartGeometry g;
    g.xPoints = g.yPoints = 30;
    g.graduation = float(26.0 / 30);
    g.yOffset = 16.538;
    std::vector<double> xPos;
    std::vector<QString> xTexts;
    std::vector<double> labelXs;
    for (const GridLine &l : g.xGrid()) {
        xPos.push_back(l.pos);
        if (l.labelled) {
            xTexts.push_back(l.label);
            labelXs.push_back(l.labelAt.x());
        }
    }
    ASSERT_EQ(xPos.size(), 14u);
    EXPECT_NEAR(xPos.front(), 68, 1e-9);
    EXPECT_NEAR(xPos.back(), 302, 1e-9);
    EXPECT_EQ(xTexts, (std::vector<QString>{"4", "8", "12", "16", "20", "24", "28"}));
    EXPECT_NEAR(labelXs.front(), 81, 1e-9);
    EXPECT_NEAR(labelXs.back(), 297, 1e-9);

    std::map<double, QString> labels;
    std::vector<double> yPos;
    for (const GridLine &l : g.yGrid()) {
        yPos.push_back(l.pos);
        if (l.labelled)
            labels[l.pos] = l.label;
    }
    ASSERT_FALSE(yPos.empty());
    EXPECT_EQ(yPos.front(), 207);  // lines going up are cut to whole points
    EXPECT_EQ(yPos.back(), 23);
    EXPECT_EQ(labels[201], "3.4667");
    EXPECT_EQ(labels[188], "5.2000");
    EXPECT_EQ(labels[36], "26.0000");  // 30 x float(26/30) is not whole in double
}

TEST(ChartGeometry, GridStaysSparseForLongRecordings)
{
    struct Case
    {
        int xPoints;
        double yOffset;
        size_t lines;
        std::vector<QString> labels;
    };
    const std::vector<Case> cases = {
        {1000, 0, 9, {"200", "400", "600", "800"}},
        {1000000, -20, 9, {"200000", "400000", "600000", "800000"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xPoints);
        ChartGeometry g;
        g.xPoints = g.yPoints = c.xPoints;
        g.graduation = 0.013f;
        g.yOffset = c.yOffset;
        std::vector<QString> labels;
        const auto xs = g.xGrid();
        for (const GridLine &l : xs)
            if (l.labelled)
                labels.push_back(l.label);
        EXPECT_EQ(xs.size(), c.lines);
        EXPECT_EQ(labels, c.labels);
        EXPECT_LE(g.yGrid().size(), 21u);  // a line every k rows: about twenty
    }
    // A far pan walks no lines off the plot, and still finds the visible ones.
    ChartGeometry g;
    g.xPoints = g.yPoints = 1000000;
    g.graduation = 0.013f;
    g.xOffset = -5.0e6;
    g.scale = 2000;
    const auto xs = g.xGrid();
    EXPECT_FALSE(xs.empty());
    for (const GridLine &l : xs) {
        EXPECT_GE(l.pos, g.leftX);
        EXPECT_LE(l.pos, g.rightX);
    }
}

// With room kept right of the last sample, the samples spread over the rest of the plot and
// every numbered grid line still stands on the sample of its number, zoomed or panned.
TEST(ChartGeometry, GridFollowsTheSamplesWithRoomAtTheEnd)
{
    struct Case
    {
        const char *name;
        float scale;
        double xOffset, deltaX, centerX;
    };
    const Case cases[] = {
        {"as first shown", 1.0f, 0, 0, 0},
        {"zoomed about the middle", 2.0f, 0, -135, 135},
        {"zoomed and panned", 3.5f, -40, -2.5 * 61, 61},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChartGeometry g;
        g.xPoints = 30;
        g.endInset = 10;
        g.scale = c.scale;
        g.xOffset = c.xOffset;
        g.deltaX = c.deltaX;
        g.centerX = c.centerX;
        EXPECT_NEAR(g.spacing(), 260.0 / 30 * c.scale, 1e-9);
        if (c.scale == 1.0f) {
            EXPECT_NEAR(g.sampleX(29), g.rightX - 10, 1e-9);
        }
        int labelled = 0;
        for (const GridLine &l : g.xGrid()) {
            if (!l.labelled)
                continue;
            ++labelled;
            EXPECT_NEAR(l.pos, g.sampleX(l.label.toLongLong() - 1), 1e-9) << l.label.toStdString();
        }
        EXPECT_GT(labelled, 0);
    }
}

TEST(ChartGeometry, FormatsLabelNumbers)
{
    struct Case
    {
        double x;
        bool isInt;
        const char *text;
    };
    const std::vector<Case> cases = {
        {3.0, false, "3"},          {2.5, false, "2.5000"},      {-2.5, true, "-3"},
        {123456.789, false, "123456"}, {0.1, false, "0.1000"},   {-0.1, false, "-0.1000"},
        {-12.5, false, "-12"},      {12.34, false, "12.3400"},    {123.4, false, "123"},
        {99.99999, false, "100"},   {0.00001, false, "0.0000"},   {20.0, false, "20"},
        {5e12, false, "5000000000000"}, {NAN, false, ""},         {INFINITY, true, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChartGeometry::formatNumber(c.x, c.isInt), QString::fromLatin1(c.text)) << c.x;
}

TEST(ChartGeometry, HitTestTakesTheNearestVisiblePoint)
{
    struct Case
    {
        const char *name;
        std::vector<float> values;
        QPointF tap;
        long long hit;
    };
    const std::vector<Case> cases = {
        {"corner of the square", {50, 0, 100}, {73.5, 105}, 0},
        {"just outside", {50, 0, 100}, {74.0, 115}, -1},
        {"tie goes to the lower index", {50, 50}, {70.25, 115}, 0},
        {"nearer second point", {50, 50}, {71, 115}, 1},
        {"top edge point", {50, 0, 100}, {90.5, 25}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChartGeometry g;
        const auto at = [&](long long j) { return c.values[size_t(j)]; };
        EXPECT_EQ(g.hitTest(c.tap, 10, (long long)c.values.size() - 1, at), c.hit);
    }

    // Points scrolled or panned out of the plot cannot be hit, even where they are.
    ChartGeometry g;
    g.xOffset = -20;  // reading 0 now at 43.5, left of the plot
    const std::vector<float> v = {50, 50, 50};
    const auto at = [&](long long j) { return v[size_t(j)]; };
    EXPECT_EQ(g.hitTest(QPointF(43.5, 115), 10, 2, at), -1);
    EXPECT_EQ(g.hitTest(QPointF(57, 115), 10, 2, at), 1);
    // Far above the plot (an over-range reading on a live scale).
    const std::vector<float> high = {5000};
    EXPECT_EQ(g.hitTest(g.point(0, 5000), 10, 0, [&](long long) { return high[0]; }), -1);
    // Nothing drawn, nothing hit.
    EXPECT_EQ(g.hitTest(QPointF(63.5, 115), 10, -1, at), -1);
}
