// The base chart's own drawing and tap (the concrete charts build on them).
#include "ChartStrings.h"
#include "ChartTestSupport.h"
#include "ChartView.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace charttest;

namespace {

// A base chart with a different list for each of its two curves.
class TwoCurveChart : public ChartView
{
public:
    TwoCurveChart()
    {
        first = readings({50, 0, 100});
        second = readings({20, 20, 20});
        second[0].valueName = QStringLiteral("Second");
        s1.assign(first);
        s2.assign(second);
    }
    std::vector<ZOVAHistoryDetailModel> first, second;
    ChartSeries s1, s2;

protected:
    const ChartSeries *seriesFor(int curve, int sequence) const override
    {
        if (sequence != 0)
            return nullptr;
        return curve == 1 ? &s1 : curve == 2 ? &s2 : nullptr;
    }
    ZOVAHistoryDetailModel *modelAt(int curve, int, long long i) override
    {
        auto &list = curve == 1 ? first : second;
        return i >= 0 && i < (long long)list.size() ? &list[size_t(i)] : nullptr;
    }
};

} // namespace

TEST(ChartViewBase, TapShowsThePointAndFollowsTheChartType)
{
    ChartStrings::setLookup([](const QString &k) { return k == QLatin1String("DATA_DETAIL_FUN") ? QStringLiteral("Fun") : k; });
    TwoCurveChart chart;
    chart.setTouchable(true);
    chart.setRecordFun(QStringLiteral("VDC"));
    chart.show();
    paint(chart);  // chart type 0: both curves drawn and registered

    // Reading 0 of curve 1 at (63.5, 115): the base pop-up sits above it, 85 wide.
    chart.touchesEnded(QPointF(70, 110));
    ASSERT_NE(chart.popView(), nullptr);
    EXPECT_TRUE(chart.popView()->isVisible());
    EXPECT_EQ(chart.popFrame(), QRect(63 - 36, 115 - 89, 85, 89));
    EXPECT_EQ(chart.popView()->funLabel()->text(), "Fun:VDC");
    EXPECT_EQ(chart.popView()->timeLable()->text(), "2015-03-07 14:05:09");

    // Curve 2 only: with chart type 1 its point is found but not shown.
    chart.setChartType(1);
    chart.touchesEnded(chart.geometry().point(2, 20));
    ASSERT_NE(chart.popView(), nullptr);
    EXPECT_EQ(chart.popView()->nameLabel()->text(), "DATA_DETAIL_NAME:Rec_3");
    EXPECT_FALSE(chart.popView()->isVisible());
    ChartStrings::setLookup({});
}

TEST(ChartViewBase, ZeroValuePerRowIsReplacedBeforeDrawing)
{
    TwoCurveChart chart;
    chart.setGraduation(0);
    paint(chart);
    EXPECT_FLOAT_EQ(chart.graduation(), 0.1f);
    EXPECT_EQ(chart.geometry().yOffset, 10);
    EXPECT_EQ(chart.zoomState().defaultOffsetY, 10);
    chart.zoomInAction();
    chart.restoreAction();
    EXPECT_EQ(chart.geometry().yOffset, 10);
    EXPECT_TRUE(chart.showCircle);
    chart.toggleCircleAction();
    EXPECT_FALSE(chart.showCircle);
}
