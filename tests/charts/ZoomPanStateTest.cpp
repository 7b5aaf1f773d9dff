/*
 * Checks the numbers that button zoom, pinch, pan and restore write into a ChartGeometry.
 * ZoomPanState keeps the limits and the running gesture (pan distance, pinch point, moved and
 * scaled flags), while scale, deltas and offsets live in the geometry, so a sequence of gestures
 * has to pass the same pair along. On a default geometry the zoom centre is (135, 95), a pan
 * shifts that centre, and the next zoom works out its deltas from the shifted one.
 */
#include "ChartScaling.h"
#include "ZoomPanState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(ZoomPanState, ButtonZoomKeepsThePlotCentreInPlace)
{
    struct Row
    {
        int presses;
        double scale, deltaX, deltaY;
    };
    // Both deltas are the centre times (scale - 1), negated for x. Two presses give scale 1.21, so
    // deltaX is -135 * 0.21 = -28.35 and deltaY is 95 * 0.21 = 19.95.
    const std::vector<Row> rows = {
        {1, 1.1, -13.5, 9.5},
        {2, 1.21, -28.35, 19.95},
        {3, 1.331, -44.685, 31.445},
        {4, 1.4641, -62.6535, 44.0895},
        {5, 1.61051, -82.4189, 57.9985},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.presses);
        ChartGeometry g;
        ZoomPanState z;
        for (int i = 0; i < r.presses; ++i)
            ASSERT_TRUE(z.zoomIn(g));
        EXPECT_NEAR(g.scale, r.scale, 1e-5);
        EXPECT_NEAR(g.deltaX, r.deltaX, 1e-3);
        EXPECT_NEAR(g.deltaY, r.deltaY, 1e-3);
        EXPECT_DOUBLE_EQ(g.centerX, 135);
        EXPECT_DOUBLE_EQ(g.centerY, 95);
        // The reading under the plot centre stays there; the visible window narrows.
        const double centreSample = (185 - g.leftX - g.xOffset - g.deltaX) / g.spacing();
        EXPECT_NEAR(centreSample, 10, 1e-3);
        const double firstVisible = (g.leftX - g.leftX - g.xOffset - g.deltaX) / g.spacing();
        // One reading takes 13.5 * scale, so the left edge moves from reading 0 to 10 - 10 /
        // scale, about 0.909 after one press.
        EXPECT_NEAR(firstVisible, 10 - 10 / r.scale, 1e-3);
    }
    // With a vertical offset the centre follows it.
    ChartGeometry g;
    g.yOffset = 16;
    ZoomPanState z;
    z.zoomIn(g);
    EXPECT_DOUBLE_EQ(g.centerY, 95 + 16);
    EXPECT_NEAR(g.deltaY, (95 + 16) * 0.1, 1e-4);
}

TEST(ZoomPanState, ZoomLimitsAreTestedBeforeTheStep)
{
    struct Case
    {
        const char *name;
        double maxScale, minScale;
        bool in;
        int allowed;
        double final;
    };
    // The limit is compared with the scale before the step, so the last step may overshoot it.
    // 1.1^48 is about 97.0, still under 100, so a 49th step is taken and ends at 106.719; zooming
    // out, 0.9^8 is about 0.430, so a ninth step lands at 0.38742.
    const std::vector<Case> cases = {
        {"stored in", 100, 0.4, true, 49, 106.719},
        {"stored out", 100, 0.4, false, 9, 0.38742},
        {"compare in", 1000, 0.2, true, 73, 1051.15},
        {"compare out", 1000, 0.2, false, 16, 0.18530},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChartGeometry g;
        ZoomPanState z;
        z.maxScale = c.maxScale;
        z.minScale = c.minScale;
        int applied = 0;
        // The cap of 200 ends the loop even if a limit never stops the zoom; the count check then
        // fails instead of the test hanging.
        while (applied < 200 && (c.in ? z.zoomIn(g) : z.zoomOut(g)))
            ++applied;
        EXPECT_EQ(applied, c.allowed);
        EXPECT_NEAR(g.scale, c.final, c.final * 2e-4);
    }
    ChartGeometry g;
    ZoomPanState z;
    z.maxScale = 100;
    // 99.5 is under the limit, so one full step to 109.45 is taken; the next is refused and must
    // leave the scale as it was.
    g.scale = 99.5f;
    EXPECT_TRUE(z.zoomIn(g));
    EXPECT_NEAR(g.scale, 109.45, 1e-3);
    EXPECT_FALSE(z.zoomIn(g));
    EXPECT_NEAR(g.scale, 109.45, 1e-3);
}

TEST(ZoomPanState, PinchFactorFollowsTheFingers)
{
    struct Case
    {
        double g;
        bool apart;
        double factor;
    };
    // The factor is the sixteenth root of the gesture scale, turned above 1 when the fingers move
    // apart and below 1 otherwise, whichever side of 1 the gesture scale is on. For 0.8 moving
    // apart that is 0.8^(-1/16) = 1.014044.
    const std::vector<Case> cases = {
        {0.8, true, 1.014044}, {0.8, false, 0.986150}, {1.5, true, 1.025665}, {1.5, false, 0.974977},
        {0, true, 1.0},  // a degenerate pinch does nothing
    };
    for (const Case &c : cases)
        EXPECT_NEAR(ZoomPanState::normalizeScale(c.g, c.apart), c.factor, 1e-6) << c.g << " " << c.apart;

    // Limits per callback, and the floor for long recordings.
    ChartGeometry g;
    ZoomPanState z;
    z.minScale = 0.4;
    g.scale = 0.3f;
    // Below the floor an inward pinch is refused, while an outward one starts from 0.4, not 0.3,
    // and ends near 0.4046.
    EXPECT_FALSE(z.pinch(g, 0.8, false, true, QPointF(100, 100), 1000));
    EXPECT_TRUE(z.pinch(g, 1.2, true, true, QPointF(100, 100), 1000));
    EXPECT_NEAR(g.scale, 0.4 * std::pow(1.2, 1 / 16.0), 1e-6);  // raised to the floor first
    g.scale = 1200;
    EXPECT_FALSE(z.pinch(g, 1.2, true, false, QPointF(100, 100), 10));

    // The centre is fixed when the pinch begins: the content under it stays.
    ChartGeometry h;
    ZoomPanState zh;
    zh.pinch(h, 1.5, true, true, QPointF(100, 150), 20);
    EXPECT_DOUBLE_EQ(h.centerX, 50);
    EXPECT_DOUBLE_EQ(h.centerY, 60);
    zh.pinch(h, 1.6, true, false, QPointF(300, 30), 20);
    // The second callback is not a beginning, so its point (300, 30) is ignored and scaleX keeps
    // the 100 of the first.
    EXPECT_DOUBLE_EQ(zh.scaleX, 100);
}

TEST(ZoomPanState, PanStepsAndTheFollowingZoom)
{
    struct Case
    {
        QPointF t, v;
        double dx, dy;
    };
    // The step is the size of the translation divided by 25, and its sign comes from the velocity
    // alone: 50 with velocity 1 gives 2, but 50 with velocity 0 gives -2.
    const std::vector<Case> cases = {
        {{50, 0}, {1, 0}, 2, -0.0},
        {{-50, 25}, {-1, 1}, -2, 1},
        {{50, 0}, {0, 0}, -2, 0},  // a velocity of 0 counts as negative
    };
    for (const Case &c : cases) {
        ChartGeometry g;
        ZoomPanState z;
        z.pan(g, c.t, c.v);
        EXPECT_DOUBLE_EQ(g.xOffset, c.dx);
        // Only the size of the vertical step is compared, not its direction.
        EXPECT_DOUBLE_EQ(std::fabs(g.yOffset), std::fabs(c.dy));
        EXPECT_TRUE(z.hasMoved);
    }

    ChartGeometry g;
    ZoomPanState z;
    z.pan(g, {50, 0}, {1, 0});
    z.pan(g, {50, 0}, {1, 0});
    EXPECT_DOUBLE_EQ(g.xOffset, 4);
    // xMove sums the pans since the last zoom, here 2 + 2.
    EXPECT_DOUBLE_EQ(z.xMove, 4);
    z.zoomIn(g);
    EXPECT_DOUBLE_EQ(g.xOffset, 4);
    EXPECT_NEAR(g.scale, 1.1, 1e-6);
    // The pan of 4 moved the centre to 135 - 4 = 131, so deltaX is -131 * 0.1.
    EXPECT_NEAR(g.deltaX, -13.1, 1e-5);
    EXPECT_DOUBLE_EQ(g.centerX, 131);
    z.pan(g, {25, 0}, {1, 0});
    EXPECT_DOUBLE_EQ(g.xOffset, 5);
    EXPECT_DOUBLE_EQ(z.xMove, 1);  // a new pan distance after the zoom
    z.zoomIn(g);
    // The zoom rescales only the newest pan distance, dividing it by the scale it was made at: 5 -
    // 1 + 1 / 1.1 = 4.90909. The centre becomes 135 - 4.90909 = 130.09091, and deltaX is that
    // times -0.21.
    EXPECT_NEAR(g.xOffset, 5 - 1 + 1 / 1.1, 1e-6);
    EXPECT_NEAR(g.scale, 1.21, 1e-5);
    EXPECT_NEAR(g.deltaX, -27.31909, 1e-4);
    EXPECT_NEAR(g.centerX, 130.09091, 1e-4);

    // A pan below the minimum zoom first raises it.
    ChartGeometry h;
    ZoomPanState zh;
    zh.minScale = 0.4;
    h.scale = 0.3f;
    zh.pan(h, {10, 0}, {1, 0});
    EXPECT_FLOAT_EQ(h.scale, 0.4f);
}

TEST(ZoomPanState, RestoreReturnsToTheFirstPicture)
{
    ChartGeometry g;
    ZoomPanState z;
    z.defaultOffsetY = 16.5;
    z.pan(g, {100, 50}, {1, 1});
    z.zoomIn(g);
    z.restoreBase(g);
    EXPECT_EQ(g.xOffset, 0);
    EXPECT_EQ(g.yOffset, 16.5);
    EXPECT_EQ(g.scale, 1.0f);
    EXPECT_EQ(g.deltaX, 0);
    EXPECT_EQ(g.centerY, 0);
    EXPECT_FALSE(z.hasMoved || z.hasScaled);

    // The layered restore leaves yOffset to the chart that recomputes it.
    z.pan(g, {100, 50}, {1, 1});
    // The pan has moved yOffset off 16.5, so a restore that reset it to the default would show up
    // here.
    const double y = g.yOffset;
    z.restoreLayered(g);
    EXPECT_EQ(g.yOffset, y);
    EXPECT_EQ(g.xOffset, 0);
}

TEST(ZoomPanState, SampleWindowKeepsTheVerticalScale)
{
    // 600 readings ramping 0..599 (an over-range reading among them is ignored).
    std::vector<float> values;
    for (int i = 0; i < 600; ++i)
        values.push_back(float(i));
    // Counted in, this reading would put the middle of the values near 50000 instead of 149.
    values[10] = 100000;
    ChartGeometry g;
    ZoomPanState z;
    ChartScaling::scaleStored(g, z, 600, 599 * 1.3f, 0);
    const float before = g.yTransform(300);

    // Button zoom: the window is entered, the vertical scale stays.
    ChartGeometry b = g;
    EXPECT_TRUE(ZoomPanState::applySampleWindow(b, values, false));
    EXPECT_EQ(b.xPoints, 300);
    EXPECT_EQ(b.yPoints, 300);
    EXPECT_NEAR(b.yTransform(300), before, 1e-3);
    EXPECT_EQ(b.yOffset, g.yOffset);

    // Pan: also centres the middle of the first 299 values at (h + topY) / 2 - 10.
    EXPECT_TRUE(ZoomPanState::applySampleWindow(g, values, true));
    // The first 299 values run from 0 to 298, so their middle is 149.
    const float mid = (298 + 0) / 2.0f;
    EXPECT_NEAR(g.yTransform(mid) + g.yOffset, 95, 1e-3);
    // Once in the window the rule no longer applies.
    EXPECT_FALSE(ZoomPanState::applySampleWindow(g, values, true));
    EXPECT_EQ(g.xPoints, 300);
    ChartGeometry small;
    EXPECT_FALSE(ZoomPanState::applySampleWindow(small, values, true));
}

TEST(ZoomPanState, StoredZoomBoundsFollowTheReadingCount)
{
    struct Case
    {
        long long n;
        double max;
    };
    // From 1000 readings on, the maximum is half the count, without rounding (1001 gives 500.5);
    // below that, and for 0, it is 100.
    for (const Case &c : std::vector<Case>{{999, 100}, {1000, 500}, {1001, 500.5}, {10000, 5000}, {0, 100}}) {
        ZoomPanState z;
        z.setScaleAuto(c.n);
        EXPECT_DOUBLE_EQ(z.maxScale, c.max) << c.n;
        EXPECT_DOUBLE_EQ(z.minScale, 0.4);
    }
}
