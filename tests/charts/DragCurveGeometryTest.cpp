#include "DragCurveGeometry.h"

#include <gtest/gtest.h>

namespace {

ZOVAHistoryDetailModel reading(float v, const char *extra = nullptr)
{
    ZOVAHistoryDetailModel m;
    m.value = v;
    m.valueExtra = extra ? QString::fromLatin1(extra) : QString::asprintf("%.4f", double(v));
    return m;
}

DragCurveGeometry laidOut(const QStringList &values, QSizeF size = QSizeF(320, 230))
{
    DragCurveGeometry g;
    g.layout(size, values);
    g.initDataWithRect(size);
    return g;
}

} // namespace

TEST(DragCurveGeometry, ValueGapAndFirstLayout)
{
    struct Case
    {
        QStringList values;
        double gap;
    };
    const Case cases[] = {
        {{"0.2", "0.6", "0.4"}, 0.2},
        {{"3", "7"}, 0.5},
        {{"0.3", "0.3"}, 1},       // no spread: 0 becomes 1
        {{"0.5", "1.5"}, 0.5},
        {{"-2", "-1.5"}, 0.25},
        {{"10", "9.5"}, 0.5},      // small spread but not below 1
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(laidOut(c.values).valueGap, c.gap) << c.values.join(u',').toStdString();

    DragCurveGeometry g = laidOut({"0.5", "0.6"});
    EXPECT_EQ(g.zeroPoing, QPointF(20, 115));
    EXPECT_EQ(g.scale, 10);
    EXPECT_EQ(g.step(), 11);
    // Values far above zero lower the origin by whole rows (rows = 100 / (11 x 0.5) = 18).
    g = laidOut({"100", "120"});
    EXPECT_EQ(g.lastRow, 18);
    EXPECT_DOUBLE_EQ(g.zeroPoing.y(), 115 + 18 * 23);
    // Without any value text nothing is set up.
    g = laidOut({});
    EXPECT_FALSE(g.hasValues);
}

TEST(DragCurveGeometry, GridTablesAndPoints)
{
    DragCurveGeometry g = laidOut({"0", "1"});
    EXPECT_EQ(g.xValueTexts(), (QStringList{"0", "11", "22", "33", "44", "55", "66", "77", "88", "99"}));
    ASSERT_EQ(g.visibleRows().front(), -5);
    EXPECT_DOUBLE_EQ(g.yValues().front(), 5 * 11 * 0.5);
    EXPECT_DOUBLE_EQ(g.rowY(0), 105);
    EXPECT_DOUBLE_EQ(g.columnX(1), 52);

    const std::vector<ZOVAHistoryDetailModel> line{reading(0), reading(1), reading(2, " OL\n")};
    const auto pts = g.linePoints(line);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_DOUBLE_EQ(pts[0].pos.x(), 20 + 32.0 / 11);
    EXPECT_DOUBLE_EQ(pts[0].pos.y(), 105);
    EXPECT_DOUBLE_EQ(pts[1].pos.y(), 115 - 23.0 / (11 * 0.5) - 10);
    EXPECT_DOUBLE_EQ(pts[2].pos.y(), 115 - 23.0 * 10000 / (11 * 0.5) - 10);  // "OL" plots at 10000
    EXPECT_EQ(pts[2].reading, 2);

    // Zoomed in fully: one column per reading, one row per valueGap.
    g.scale = 20;
    g.initDataWithRect(QSizeF(320, 230));
    EXPECT_EQ(g.step(), 1);
    g.zeroPoing.rx() -= 2 * 32;  // drag two columns to the left: reading 0 leaves the grid
    const auto shifted = g.linePoints(line);
    ASSERT_FALSE(shifted.empty());
    EXPECT_EQ(shifted.front().reading, 1);  // point 0 is reading 1, so a tap shows reading 1
    EXPECT_DOUBLE_EQ(shifted.front().pos.x(), 20);

    // A drag that makes the first column negative plots nothing.
    g.zeroPoing.setX(400);
    EXPECT_TRUE(g.linePoints(line).empty());
}

TEST(DragCurveGeometry, ZoomLimitsAndTempScalFollow)
{
    DragCurveGeometry g = laidOut({"0", "1"});
    g.pinchBegan(1.0, {});
    EXPECT_FALSE(g.pinchChanged(2.5));  // 25 is held at 20 with no redraw
    EXPECT_EQ(g.scale, 20);
    EXPECT_TRUE(g.pinchChanged(2.0));   // 20 x 2.0 / 2.5 = 16
    EXPECT_DOUBLE_EQ(g.scale, 16);
    EXPECT_DOUBLE_EQ(g.tempScal, 16);   // more than 1 above: follows at once
    EXPECT_FALSE(g.pinchChanged(0.01));
    EXPECT_EQ(g.scale, 1);

    struct Follow
    {
        double scale, temp, expected;
    };
    const Follow follows[] = {{12.5, 10, 12.5}, {9.5, 10, 8.5}, {10.5, 10, 10}, {1.5, 2, 1}};
    for (const Follow &f : follows) {
        g.scale = f.scale;
        g.tempScal = f.temp;
        g.initDataWithRect(QSizeF(320, 230));
        EXPECT_DOUBLE_EQ(g.tempScal, f.expected) << f.scale << " " << f.temp;
    }

    g.scale = 20;
    g.scalePlus();
    EXPECT_EQ(g.scale, 20);
    g.scale = 1;
    g.scaleMinus();
    EXPECT_EQ(g.scale, 1);

    QStringList many;
    for (int i = 0; i < 90; ++i)
        many << QString::number(i);
    g = laidOut(many);
    g.setOriginScale();
    EXPECT_EQ(g.zoomMax, 10);
    EXPECT_EQ(g.zoomDefault, 1);
    EXPECT_FALSE(g.isLayOut);
    g = laidOut({"1", "2"});
    g.setOriginScale();
    EXPECT_EQ(g.zoomMax, 1);  // 2 / 9 is raised to zoomMin
}

TEST(DragCurveGeometry, TapSquareAndNearestValue)
{
    const QPointF p(50, 50);
    struct Tap
    {
        QPointF touch;
        bool hit;
    };
    const Tap taps[] = {{{43, 43}, true}, {{57.9, 57.9}, true}, {{58, 50}, false}, {{42.9, 50}, false}, {{50, 58}, false}};
    for (const Tap &t : taps)
        EXPECT_EQ(DragCurveGeometry::isPointInRect(p, t.touch), t.hit) << t.touch.x() << "," << t.touch.y();

    struct Near
    {
        std::vector<double> list;
        double x, expected;
    };
    std::vector<double> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back(i * 10);
    const Near cases[] = {
        {{22, 0, 11}, -5, 0},     // ranks first: the value just above
        {{0, 11, 22}, 30, 22},    // ranks last with fewer than 10 values: the last one
        {twelve, 500, 90},        // ranks last: the tenth value
        {{0, 11, 22}, 12, 11},
        {{0, 11, 22}, 16.5, 11},  // a tie goes to the lower one
        {{0, 11, 22}, 17, 22},
        {{0, 11, 22}, 11, 11},
    };
    for (const Near &c : cases)
        EXPECT_DOUBLE_EQ(DragCurveGeometry::findSimilarValue(c.list, c.x), c.expected) << c.x;
}
