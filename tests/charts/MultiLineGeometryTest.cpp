/*
 * Checks the chart's layout arithmetic with worked numbers and no widget. The unit behind most of
 * them is the column width s, which is 9 at xTime 30 and 27 at xTime 10. Readings, content widths,
 * sample labels and grid columns are all spaced by it. Vertically, a container 215 high has a plot
 * of 200, with the sample labels in the 15 below.
 */
#include "MultiLineGeometry.h"

#include <QSizeF>

#include <gtest/gtest.h>

using G = MultiLineGeometry;

TEST(MultiLineGeometry, PlacesReadingsByIndexWithClampedValues)
{
    // The maximum comes first. With 8 and 0, a value of 4 lies halfway down the 200-high plot, and
    // values outside the bounds stay on its edges.
    const G::Bounds b{8, 0};
    struct Case
    {
        double value, y;
    };
    const Case cases[] = {{8, 0}, {0, 200}, {4, 100}, {12, 0}, {-3, 200}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(G::yOf(c.value, 215, b), c.y) << c.value;
    EXPECT_DOUBLE_EQ(G::yOf(5, 215, {3, 3}), 100);  // equal bounds: mid-plot, no division
    EXPECT_EQ(G::pointOf(0, 4, 215, 30, b), QPointF(9, 100));  // every series starts at x = s
    // Index 2 is the third column, so x = 3 x 27 = 81.
    EXPECT_EQ(G::pointOf(2, 4, 215, 0, b), QPointF(81, 100));  // xTime 0 counts as 10
    EXPECT_EQ(G::markerRect(QPointF(9, 100)), QRectF(-0.5, 90.5, 19, 19));
}

TEST(MultiLineGeometry, ContentWidths)
{
    // Ten and twenty readings at xTime 30 (s = 9): the wider series, at least the frame.
    EXPECT_DOUBLE_EQ(G::initialContentWidth({10, 20}, 30, 281), 281);
    // The longest series decides: (20 + 1) x 9 = 189.
    EXPECT_DOUBLE_EQ(G::initialContentWidth({10, 20}, 30, 100), 189);
    EXPECT_DOUBLE_EQ(G::initialContentWidth({10, 20}, 0, 100), 567);  // xTime 0 counts as 10

    struct Case
    {
        const char *what;
        std::vector<int> counts;
        bool resize;
        double width, offset;
    };
    const Case cases[] = {
        {"narrow", {10, 20}, false, 0, 0},
        {"wide", {40}, true, 399, 129},
        {"a later narrow series keeps the wide size", {40, 5}, true, 399, 129},
        {"single readings report nothing", {1, 1}, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // For 40 readings the offset is the width less 270: 399 - 270 = 129.
        const G::Content content = G::content(G::widthPass(c.counts, 30));
        EXPECT_EQ(content.resize, c.resize);
        EXPECT_DOUBLE_EQ(content.width, c.width);
        EXPECT_DOUBLE_EQ(content.offset, c.offset);
    }
}

TEST(MultiLineGeometry, LabelsAndGrid)
{
    const auto samples = G::sampleLabels(3, 215, 30);
    ASSERT_EQ(samples.size(), 4u);  // 0 to count
    EXPECT_EQ(samples[0].rect, QRectF(-5, 200, 15, 15));
    // Label 1 is centred on x = 1.5 + 7.5 = 9, right under the first reading.
    EXPECT_EQ(samples[1].rect, QRectF(1.5, 200, 15, 15));
    EXPECT_EQ(samples[3].text, QStringLiteral("3"));

    // Minimum 0, maximum 8, container 215 high: 0 to 7 with six decimals, from y 195 upward.
    const auto values = G::valueLabels(215, {8, 0});
    ASSERT_EQ(values.size(), 8u);
    EXPECT_EQ(values[0].text, QStringLiteral("0.000000"));
    EXPECT_EQ(values[7].text, QStringLiteral("7.000000"));
    EXPECT_DOUBLE_EQ(values[0].rect.y(), 195);
    // Labels are 215 / 8 = 26.875 apart.
    EXPECT_DOUBLE_EQ(values[1].rect.y(), 168.125);
    EXPECT_EQ(values[1].rect.size(), QSizeF(25, 15));

    // Rows every s for recordings, every 27 for project records; columns every s.
    const auto count = [](const std::vector<QLineF> &lines, bool vertical) {
        return std::count_if(lines.begin(), lines.end(), [&](const QLineF &l) { return (l.x1() == l.x2()) == vertical; });
    };
    const auto recordings = G::grid(QSizeF(270, 215), 30, false);
    const auto records = G::grid(QSizeF(270, 215), 30, true);
    EXPECT_EQ(count(recordings, true), 30);
    // Multiples of 9 from 0 to 198 fit in 200, which makes 23 rows; multiples of 27 reach 189,
    // which makes 8.
    EXPECT_EQ(count(recordings, false), 23);
    EXPECT_EQ(count(records, false), 8);
    // Rows follow the columns in the list, from the bottom up, so the last line is the top row.
    EXPECT_EQ(records.back().y1(), 200 - 27 * 7);

    // xTime 0 again counts as 10 before the step is applied.
    EXPECT_DOUBLE_EQ(G::pinched(0, true), 10 / 1.1);
    EXPECT_DOUBLE_EQ(G::pinched(950, false), G::kMaxXTime);
}
