// Taps, drags, wheel zoom and restore on the chart widgets.
#include "ChartScaling.h"
#include "ChartStrings.h"
#include "ChartTestSupport.h"
#include "CompareChartView.h"
#include "DataChartView.h"
#include "HeartbeatChartView.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace charttest;

namespace {

// Ten readings in a stored chart, shown and painted before a test body runs. The chart works on
// the fixture's own list through a pointer, so a test can see in list what a tap wrote there.
struct StoredChartFixture : testing::Test
{
    void SetUp() override
    {
        ChartStrings::setLookup(english);
        list = readings({10, 14, 12, 18, 16, 11, 13, 17, 15, 12});
        // An empty valueExtra shows whether a tap filled it in: it becomes "0.0000" after a tap
        // and stays empty without one.
        list[3].valueExtra = QString();
        list[3].valueName = QStringLiteral("Rec_4");
        chart.setTouchable(true);
        chart.setDataItem(&list);
        // The list runs from 10 to 18. The caller adds the 30 percent of headroom, so the maximum
        // goes in as 23.4.
        chart.setMaxMin(18 * 1.3f, 10);
        chart.show();
        paint(chart);
    }
    // The lookup is not part of the fixture and would outlive it, so it is emptied here to keep
    // the English texts out of later tests.
    void TearDown() override { ChartStrings::setLookup({}); }
    // Uses the chart's current geometry, so call it after any zoom or pan that the tap has to
    // follow. Rounding to whole pixels can move the result by up to half a pixel on either axis.
    QPoint pointOf(int j) const { return chart.geometry().point(j, list[size_t(j)].value).toPoint(); }

    // Declared before chart and so destroyed after it: the chart's pointer to the list stays valid
    // for the chart's whole life.
    std::vector<ZOVAHistoryDetailModel> list;
    DataChartView chart;
};

} // namespace

TEST_F(StoredChartFixture, TapOnAPointOpensItsPopup)
{
    // Three right of the reading and four above it: a tap need not hit the point exactly.
    const QPoint p = pointOf(3) + QPoint(3, -4);
    QTest::mouseClick(&chart, Qt::LeftButton, {}, p);
    ZOVAPopView *pop = chart.popView();
    ASSERT_NE(pop, nullptr);
    EXPECT_TRUE(pop->isVisible());
    EXPECT_EQ(pop->variant(), ZOVAPopView::Variant::Value);
    EXPECT_EQ(pop->nameLabel()->text(), "Name:Rec_4");
    // Reading 3 has the value 18, yet the pop-up shows 0.0000: the text follows valueExtra, which
    // was empty, and not value.
    EXPECT_EQ(pop->valueLabel()->text(), "Value:0.0000 V");
    EXPECT_EQ(pop->funLabel()->text(), "Fun:VDC");
    EXPECT_EQ(pop->timeLable()->text(), "Mar 07,2015 02:05:09 PM");
    EXPECT_EQ(list[3].valueExtra, QStringLiteral("0.0000"));  // in the caller's reading
    // The frame is placed from the reading's own point, not from the tap, which was off by 3 and
    // -4.
    EXPECT_EQ(chart.popFrame(), PopupLayout::place(chart.geometry().point(3, list[3].value)).frame);
    EXPECT_TRUE(pop->autoCloseTimer()->isActive());

    // A second tap on another point replaces the pop-up; the old one never comes back.
    QPointer<ZOVAPopView> first = pop;
    QTest::mouseClick(&chart, Qt::LeftButton, {}, pointOf(7));
    ASSERT_NE(chart.popView(), first.data());
    EXPECT_EQ(chart.popView()->nameLabel()->text(), "Name:Rec_8");
    // A widget released with deleteLater() lives until its posted event is delivered, and no event
    // loop does that here. Sending the deferred deletes by hand destroys the old pop-up, which
    // turns the QPointer null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    // A tap on empty space takes the pop-up off the screen.
    QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(300, 30));
    // The pop-up is hidden but still there: popView() keeps returning it.
    EXPECT_FALSE(chart.popView()->isVisible());
}

TEST_F(StoredChartFixture, NothingHappensWhileTapsAreOff)
{
    chart.setTouchable(false);
    paint(chart);
    QTest::mouseClick(&chart, Qt::LeftButton, {}, pointOf(3));
    EXPECT_EQ(chart.popView(), nullptr);
    // An ignored tap must leave the reading untouched as well, not just show nothing.
    EXPECT_EQ(list[3].valueExtra, QString());
}

TEST_F(StoredChartFixture, RedrawClosesThePopupAndPanIsNoTap)
{
    QTest::mouseClick(&chart, Qt::LeftButton, {}, pointOf(3));
    // If no pop-up were visible here, the check after the zoom would prove nothing.
    ASSERT_TRUE(chart.popView() && chart.popView()->isVisible());
    chart.zoomInAction();
    EXPECT_FALSE(chart.popView()->isVisible());
    EXPECT_NEAR(chart.scale(), 1.1, 1e-6);

    // A drag pans (several move events) and does not open a pop-up.
    QPointer<ZOVAPopView> before = chart.popView();
    const double x0 = chart.geometry().xOffset;
    QTest::mousePress(&chart, Qt::LeftButton, {}, QPoint(100, 100));
    for (int i = 1; i <= 5; ++i) {
        // A move event names no button of its own; the held left button goes into the buttons
        // state, which is what makes this a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(100 + 10 * i, 100), QPointF(chart.mapToGlobal(QPoint(100 + 10 * i, 100))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QTest::qWait(2);
        QCoreApplication::sendEvent(&chart, &move);
    }
    QTest::mouseRelease(&chart, Qt::LeftButton, {}, QPoint(150, 100));
    EXPECT_GT(chart.geometry().xOffset, x0);
    // The hidden pop-up from before is still the current one, so the release was not taken for a
    // tap.
    EXPECT_EQ(chart.popView(), before.data());

    // Ctrl + wheel zooms like the buttons; restore goes back.
    QWheelEvent wheel(QPointF(100, 100), QPointF(chart.mapToGlobal(QPoint(100, 100))), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    // A delta of 120 is one notch of an ordinary wheel. It multiplies the scale by 1.1 as the
    // button does, so 1.1 becomes 1.21.
    QCoreApplication::sendEvent(&chart, &wheel);
    EXPECT_NEAR(chart.scale(), 1.21, 1e-5);
    chart.restoreAction();
    EXPECT_EQ(chart.scale(), 1.0f);
    // Restoring drops the pan too. The vertical offset goes back to the default that scaling
    // worked out, which need not be 0.
    EXPECT_EQ(chart.geometry().xOffset, 0);
    EXPECT_EQ(chart.geometry().yOffset, chart.zoomState().defaultOffsetY);
}

TEST(DataChartView, ShortListsStartFiftyPointsInAndRestoreBringsThemBack)
{
    auto list = readings({1, 2, 3});
    DataChartView chart;
    chart.setDataItem(&list);
    chart.setMaxMin(3 * 1.3f, 1);
    // Fewer than six readings are shifted by 50 when they are scaled. Restore sets the offset to
    // 0, not back to 50, so the curve ends up 50 to the left of where it began.
    EXPECT_EQ(chart.geometry().xOffset, 50);
    const double x0 = chart.geometry().sampleX(0);
    chart.restoreAction();
    EXPECT_EQ(chart.geometry().xOffset, 0);
    EXPECT_NEAR(chart.geometry().sampleX(0), x0 - 50, 1e-9);
    EXPECT_TRUE(chart.circleStatus());
    chart.setNeedCircle(false);
    EXPECT_FALSE(chart.circleStatus());
}

TEST(DataChartView, LongRecordingsZoomIntoAWindowThatRestoreUndoes)
{
    std::vector<float> v;
    for (int i = 0; i < 600; ++i)
        v.push_back(float(i % 50));
    auto list = readings(v);
    DataChartView chart;
    chart.setDataItem(&list);
    chart.setMaxMin(49 * 1.3f, 0);
    // Taken before the zoom, because the zoom takes yPoints from 600 to 300 and the position has
    // to be compared across that change.
    const float y25 = chart.geometry().yTransform(25);
    chart.zoomInAction();
    EXPECT_EQ(chart.geometry().xPoints, 300);
    EXPECT_EQ(chart.geometry().yPoints, 300);
    // The vertical scale is kept (before the zoom's own factor).
    EXPECT_NEAR((chart.geometry().bottomY - chart.geometry().yTransform(25)) / chart.scale(),
                chart.geometry().bottomY - y25, 1e-2);
    chart.restoreAction();
    EXPECT_EQ(chart.geometry().xPoints, 600);
    EXPECT_EQ(chart.scale(), 1.0f);
    // 600 readings stay below the 1000 at which the limit rises to 500.
    EXPECT_DOUBLE_EQ(chart.zoomState().maxScale, 100);
}

TEST(CompareChartView, TapFindsTheRecordingsInOrder)
{
    ChartStrings::setLookup(english);
    auto data = std::make_shared<std::vector<ZOVAHistoryModel>>(2);
    (*data)[0].historyDetailArray = readings({5, 5, 5, 5});
    (*data)[1].historyDetailArray = readings({5, 9, 9, 9});
    (*(*data)[1].historyDetailArray)[0].valueName = QStringLiteral("Second_1");
    CompareChartView chart;
    chart.setTouchable(true);
    chart.setSelectedColors({"38 190 255", "39 254 133"});
    chart.setSelectedData(data);
    // The largest value goes in as it is, without the factor 1.3 that callers of the stored chart
    // apply, because scaleCompare adds that headroom itself.
    chart.setMaxMin(9, 5);
    chart.initCompareData();
    chart.show();
    paint(chart);
    // Both recordings have a point at reading 0: the first recording wins.
    const QPoint p = chart.geometry().point(0, 5).toPoint();
    QTest::mouseClick(&chart, Qt::LeftButton, {}, p);
    ASSERT_NE(chart.popView(), nullptr);
    EXPECT_EQ(chart.popView()->nameLabel()->text(), "Name:Rec_1");
    // At reading 2 the first recording has the value 5, so a tap at 9 can only find the second
    // one. Its reading there kept the name Rec_3.
    QTest::mouseClick(&chart, Qt::LeftButton, {}, chart.geometry().point(2, 9).toPoint());
    EXPECT_EQ(chart.popView()->nameLabel()->text(), "Name:Rec_3");
    ChartStrings::setLookup({});

    chart.zoomInAction();
    chart.restoreAction();
    EXPECT_EQ(chart.scale(), 1.0f);
    EXPECT_EQ(chart.geometry().xPoints, 4);
    EXPECT_EQ(chart.geometry().yOffset, chart.zoomState().defaultOffsetY);
}

namespace {

struct RecordingDelegate : HeartbeatChartViewDelegate
{
    int calls = 0;
    ZOVAHistoryDetailModel *model = nullptr;
    int index = -1;
    QPointF touch;
    ZOVAPopView *pop = nullptr;
    void addPopView(HeartbeatChartView *, ZOVAHistoryDetailModel &m, int i, QPointF t, ZOVAPopView *p) override
    {
        ++calls;
        // Keeps the address and not a copy, so the test can check that the delegate was given the
        // graph's own reading.
        model = &m;
        index = i;
        touch = t;
        pop = p;
    }
};

} // namespace

TEST(HeartbeatChartView, TapHandsARenamePopupToTheDelegate)
{
    HeartbeatChartView graph;
    RecordingDelegate delegate;
    graph.setDelegate(&delegate);
    graph.setChartType(1);
    graph.setTouchable(true);
    for (float v : {5.0f, 6.0f, 7.0f, 8.0f, 6.5f}) {
        // count() is read before the reading is added, so it serves as the index: reading 2 is
        // named Rec_3.
        ZOVAHistoryDetailModel m = reading(v, "V", int(graph.count()));
        m.valueExtra = QString();
        graph.addPoint(m);
    }
    graph.show();
    paint(graph);
    const QPointF c = graph.geometry().point(2, 7.0f);
    // A point outside the plot cannot be tapped, so the checks below would mean nothing if the
    // scale had put it there.
    ASSERT_TRUE(graph.geometry().plotRect().contains(c));

    graph.touchesEnded(c + QPointF(5, 0));  // 5 points away: outside the 4-point square
    EXPECT_EQ(delegate.calls, 0);
    // The corner of the square still counts, although it is about 5.7 points from the reading:
    // each axis is compared separately.
    graph.touchesEnded(c + QPointF(4, 4));
    ASSERT_EQ(delegate.calls, 1);
    EXPECT_EQ(delegate.index, 2);
    EXPECT_EQ(delegate.model, &graph.dataList()[2]);
    EXPECT_EQ(delegate.model->valueExtra, QStringLiteral("0.0000"));
    ASSERT_NE(delegate.pop, nullptr);
    EXPECT_EQ(delegate.pop->variant(), ZOVAPopView::Variant::Rename);
    // This pop-up follows the tap, not the reading: it starts 30 left of it and 59 above, so with
    // a height of 59 it ends at the tap.
    EXPECT_EQ(delegate.pop->frame(), QRect(int(c.x() + 4) - 30, int(c.y() + 4) - 59, 82, 59));
    EXPECT_EQ(delegate.pop->nameLabel()->text(), "Rec_3");
    EXPECT_EQ(delegate.pop->valueLabel()->text(), "0.0000 V");
    // Without a timer this pop-up does not close by itself, unlike the one on the stored chart.
    EXPECT_EQ(delegate.pop->autoCloseTimer(), nullptr);

    // New readings redraw the graph but leave the shown pop-up alone.
    delegate.pop->show();
    graph.addPoint(reading(6, "V"));
    graph.requestRedraw();
    EXPECT_TRUE(delegate.pop->isVisible());

    graph.setTouchable(false);
    paint(graph);
    // The position is worked out again because the added reading can change the scale.
    graph.touchesEnded(graph.geometry().point(2, 7.0f));
    EXPECT_EQ(delegate.calls, 1);
}

TEST(HeartbeatChartView, ScrolledOutPointsCannotBeTapped)
{
    HeartbeatChartView graph;
    RecordingDelegate delegate;
    graph.setDelegate(&delegate);
    graph.setChartType(1);
    graph.setTouchable(true);
    for (int i = 0; i < 40; ++i)
        graph.addPoint(reading(float(i % 4), "V", i));
    paint(graph);
    // Reading 0 now lies far left of the plot (under the value labels of other charts).
    const QPointF gone = graph.geometry().point(0, 0);
    EXPECT_LT(gone.x(), graph.geometry().leftX);
    // The touch is exactly on the reading, so it is the plot's edge and not the distance that
    // rules it out.
    graph.touchesEnded(gone);
    EXPECT_EQ(delegate.calls, 0);

    graph.clearDataList();
    EXPECT_EQ(graph.count(), 0);
    // Clearing also undoes the scroll and the scale, so the next readings start as on a new graph.
    EXPECT_EQ(graph.geometry().xOffset, 0);
    EXPECT_FLOAT_EQ(graph.graduation(), 0.00001f);
    paint(graph);
    graph.touchesEnded(QPointF(100, 100));
    EXPECT_EQ(delegate.calls, 0);
}

TEST(DataChartView, PinchOnALongRecording)
{
    std::vector<float> v(1000);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = float(i % 7);
    auto list = readings(v);
    DataChartView chart;
    chart.setDataItem(&list);
    chart.setMaxMin(6 * 1.3f, 0);
    // 1000 is the smallest count that gets the limit of 500.
    EXPECT_DOUBLE_EQ(chart.zoomState().maxScale, 500);
    chart.setScale(0.3f);
    // Pinching in below the minimum does nothing (but the 300-sample window is entered).
    chart.handlePinch(0.8, false, true, QPointF(185, 115));
    // setScale accepted 0.3 although the minimum is 0.4, and the pinch inwards neither lowers it
    // nor corrects it.
    EXPECT_FLOAT_EQ(chart.scale(), 0.3f);
    EXPECT_EQ(chart.geometry().xPoints, 300);
    // Pinching out first lifts the zoom to the minimum.
    chart.handlePinch(1.2, true, false, QPointF(185, 115));
    // The pinch factor is damped to its 16th root: 1.2 becomes about 1.0115, so the scale goes
    // from 0.4 to about 0.4046.
    EXPECT_NEAR(chart.scale(), 0.4 * std::pow(1.2, 1 / 16.0), 1e-6);
}
