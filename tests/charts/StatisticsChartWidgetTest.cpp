// The statistics charts and the point marker as widgets, offscreen: width passes, pinch,
// marker presses and the multi-line chart's pop-up, with timers fired by hand.
#include "ChartTestSupport.h"

#include "MultLineStatisView.h"
#include "MultiScrollView.h"
#include "MutiLineView.h"
#include "SettingManager.h"
#include "StatisticsLineView.h"
#include "StatisticsPointCircle.h"
#include "StatisticsScrollView.h"
#include "ZOVAPopView.h"
#include "ZOVAStatisticsView.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace charttest;

namespace {

std::vector<ZOVAHistoryDetailModel> timed(const std::vector<float> &values, int secondsApart = 1)
{
    std::vector<ZOVAHistoryDetailModel> list = readings(values);
    for (size_t i = 0; i < list.size(); ++i)
        list[i].recordNumble = int(i) * 100 * secondsApart;
    return list;
}

// The screen side of a statistics chart.
class Feed : public ZOVAStatisticsViewDelegate
{
public:
    std::vector<ZOVAHistoryDetailModel> list;
    int asked = 0;
    std::optional<ZOVAHistoryDetailModel> statisticsViewGetValueAtIndex(ZOVAStatisticsView *, int index) override
    {
        ++asked;
        if (index < 0 || size_t(index) >= list.size())
            return std::nullopt;
        return list[size_t(index)];
    }
    const std::vector<ZOVAHistoryDetailModel> *getDotArray(ZOVAStatisticsView *) override { return &list; }
};

void ctrlWheel(QWidget *w, int delta)
{
    QWheelEvent e(QPointF(10, 10), w->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

QImage render(QWidget &w)
{
    w.resize(w.size());
    return w.grab().toImage();
}

bool hasColourNear(const QImage &img, QRect area, QColor colour, int tolerance = 40)
{
    for (int y = std::max(0, area.top()); y <= std::min(img.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(img.width() - 1, area.right()); ++x)
            if (colourDistance(img.pixel(x, y), colour) <= tolerance)
                return true;
    return false;
}

} // namespace

TEST(StatisticsChart, WidthPassWidensOnlyItsOwnContainerAndKeepsTheNewestInSight)
{
    Feed wide;
    wide.list = timed(std::vector<float>(21, 5.0f));  // 20 s at xTime 10: 540 points
    Feed narrow;
    narrow.list = timed({1, 2, 3});
    QWidget screen;
    screen.resize(320, 500);
    ZOVAStatisticsView a(QRect(0, 0, 320, 240), 10, 0, 10, false, &screen);
    ZOVAStatisticsView b(QRect(0, 250, 320, 240), 10, 0, 10, false, &screen);
    a.setDelegate(&wide);
    b.setDelegate(&narrow);
    screen.show();

    a.confirmViewWidth();
    StatisticsScrollView *sa = a.statistScrollView();
    EXPECT_EQ(sa->content()->width(), 570);
    EXPECT_EQ(sa->staticsLineView()->width(), 540);
    // Scrolled to the end (the 300 asked for, held at what a 281-wide view can show).
    QScrollBar *bar = sa->mainScrollView()->horizontalScrollBar();
    EXPECT_EQ(bar->value(), std::min(300, bar->maximum()));
    EXPECT_EQ(bar->value(), bar->maximum());
    // The other chart is not resized by its neighbour's pass.
    EXPECT_EQ(b.statistScrollView()->content()->width(), 281);

    b.confirmViewWidth();
    EXPECT_EQ(b.statistScrollView()->mainScrollView()->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(sa->content()->width(), 570);

    // Ctrl+wheel pinches the time axis: fewer seconds across, a wider curve.
    StatisticsLineView *line = sa->staticsLineView();
    const double before = line->xTime();
    ctrlWheel(line, 120);
    EXPECT_DOUBLE_EQ(line->xTime(), before / 1.1);
    EXPECT_GT(sa->content()->width(), 570);
    ctrlWheel(line, -120);
    EXPECT_NEAR(line->xTime(), before, 1e-9);
}

TEST(StatisticsChart, DrawsTheCurveAndGridAndToleratesMissingReadings)
{
    Feed feed;
    feed.list = timed({2, 8, 2, 8, 2, 8, 2, 8});
    ZOVAStatisticsView chart(QRect(0, 0, 320, 240), 10, 0, 10, false);
    chart.setDelegate(&feed);
    chart.setNeedCircleNeedXCoordinateNeedYCoordinate(false, true, true);
    chart.confirmViewWidth();
    const QImage img = render(chart);
    saveArtifact(img, QStringLiteral("statistics-chart.png"));
    // Reading 1 (value 8) at x = 27, y = (10 - 8) x 215 / 10 = 43, inside the chart at (27, 15).
    EXPECT_TRUE(hasColourNear(img, QRect(27 + 27 - 2, 15 + 43 - 2, 5, 5), QColor(56, 243, 246)));
    // A grid line at x = 54 in the chart: lighter than the dark grey beside it.
    EXPECT_GT(qGray(img.pixel(27 + 54, 15 + 200)), qGray(img.pixel(27 + 40, 15 + 200)) + 10);

    // The screen stops supplying readings: they count as 0 at time 0, nothing breaks.
    Feed empty;
    empty.list = timed({1, 2, 3});
    ZOVAStatisticsView broken(QRect(0, 0, 320, 240), 10, 0, 10, false);
    struct Refusing : Feed
    {
        std::optional<ZOVAHistoryDetailModel> statisticsViewGetValueAtIndex(ZOVAStatisticsView *, int) override
        {
            return std::nullopt;
        }
    } refusing;
    refusing.list = empty.list;
    broken.setDelegate(&refusing);
    broken.confirmViewWidth();
    EXPECT_FALSE(render(broken).isNull());
}

TEST(StatisticsPointCircle, ReportsPressesOnceAndNotReleases)
{
    struct Recorder : StatisticsPointCircleDelegate
    {
        QList<int> tags;
        bool pressAgain = false;
        void pointCircle(StatisticsPointCircle *circle, QPointF, int tag) override
        {
            tags << tag;
            if (pressAgain) {
                pressAgain = false;
                // A press while this one is being reported is ignored.
                QTest::mousePress(circle, Qt::LeftButton, {}, QPoint(5, 5));
            }
        }
    } recorder;
    QWidget parent;
    StatisticsPointCircle marker(QRectF(10, 10, 19, 19), Qt::red, &recorder, &parent);
    marker.setTag(7);
    parent.show();
    EXPECT_TRUE(marker.hasImage());
    EXPECT_EQ(marker.geometry(), QRect(10, 10, 19, 19));

    QTest::mousePress(&marker, Qt::LeftButton, {}, QPoint(9, 9));
    QTest::mouseRelease(&marker, Qt::LeftButton, {}, QPoint(9, 9));
    QTest::mouseMove(&marker, QPoint(3, 3));
    EXPECT_EQ(recorder.tags, QList<int>{7});

    recorder.pressAgain = true;
    QTest::mousePress(&marker, Qt::LeftButton, {}, QPoint(9, 9));
    EXPECT_EQ(recorder.tags, (QList<int>{7, 7}));
    QTest::mousePress(&marker, Qt::LeftButton, {}, QPoint(9, 9));  // and it is free again
    EXPECT_EQ(recorder.tags.size(), 3);

    // A picture that does not exist: nothing drawn, presses still reported.
    StatisticsPointCircle blank(QRectF(40, 10, 19, 19), Qt::red, &recorder, QStringLiteral("no_such_picture"), &parent);
    blank.setTag(9);
    blank.show();
    EXPECT_FALSE(blank.hasImage());
    QTest::mousePress(&blank, Qt::LeftButton, {}, QPoint(9, 9));
    EXPECT_EQ(recorder.tags.back(), 9);
    const QImage img = blank.grab().toImage();
    EXPECT_EQ(qAlpha(img.pixel(9, 9)), 0);
}

class MultiLineChartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QList<ZOVAHistoryModel> recordings(2);
        recordings[0].historyDetailArray = readings({1, 12, 3, 4, 5});  // 12 is above the maximum
        recordings[1].historyDetailArray = readings({6, 5, 4});
        originals = recordings;
        series = MultiLineSeries::fromRecordings(recordings);
        chart = std::make_unique<MultLineStatisView>(QRect(0, 0, 320, 225), series,
                                                     QStringList{"255 0 0", "0 0 255"},
                                                     QStringList{"home_meter_button_curve_dian", "home_meter_button_curve_dian"},
                                                     8, 0, 10);
        chart->show();
        QCoreApplication::processEvents();
    }
    MultiScrollView *container() const { return chart->multiScrollView(); }
    MutiLineView *content() const { return container()->staticsLineView(); }
    StatisticsPointCircle *marker(const QString &id) const
    {
        for (StatisticsPointCircle *m : content()->markers())
            if (m->circleID() == id)
                return m;
        return nullptr;
    }

    QList<ZOVAHistoryModel> originals;
    MultiLineSeries series;
    std::unique_ptr<MultLineStatisView> chart;
};

TEST_F(MultiLineChartTest, MarkersOnVisiblePointsAndClampedCopies)
{
    // s = 27: every reading of both series is in sight, one marker each.
    EXPECT_EQ(content()->markers().size(), 8);
    StatisticsPointCircle *high = marker(QStringLiteral("0 1"));
    ASSERT_TRUE(high);
    // Drawn at the top (clamped to 8), marker centred on (54, 0).
    EXPECT_EQ(high->geometry(), MultiLineGeometry::markerRect(QPointF(54, 0)).toRect());
    // The caller's reading keeps its value; so does the chart's own copy.
    EXPECT_EQ(originals[0].historyDetailArray->at(1).value, 12.0f);
    EXPECT_EQ(content()->series().series[0][1].value, 12.0f);

    const QImage img = render(*chart);
    saveArtifact(img, QStringLiteral("multi-line-chart.png"));
    // The red series from reading 0 (y = 175) to reading 1 (y = 0): red along the way.
    EXPECT_TRUE(hasColourNear(img, QRect(27 + 34, 5 + 80, 14, 14), QColor(255, 0, 0)));
}

TEST_F(MultiLineChartTest, PopupShowsHidesAndComesBackAfterItsTimer)
{
    StatisticsPointCircle *m = marker(QStringLiteral("1 2"));
    ASSERT_TRUE(m);
    QTest::mousePress(m, Qt::LeftButton, {}, QPoint(9, 9));
    ZOVAPopView *pop = container()->popView();
    ASSERT_TRUE(pop);
    EXPECT_TRUE(pop->isVisible());  // the first tap shows it
    EXPECT_EQ(pop->nameLabel()->text(), QStringLiteral("Rec_3"));
    EXPECT_EQ(pop->valueLabel()->text(), QStringLiteral("4.000000"));
    EXPECT_EQ(SettingManager::loadSetData(QStringLiteral("LAST_POINT")), QStringLiteral("1 2"));
    // Placed over the touch: (p.x - w / 3, p.y - h) with the pop-up's nominal 82 x 59.
    const QPointF p = m->geometry().topLeft() + QPointF(9, 9);
    EXPECT_EQ(pop->frame().topLeft(), QPoint(int(p.x() - 82 / 3.0), int(p.y() - 59)));

    QTest::mousePress(m, Qt::LeftButton, {}, QPoint(9, 9));
    EXPECT_FALSE(pop->isVisible());  // the same marker again hides it
    QTest::mousePress(m, Qt::LeftButton, {}, QPoint(9, 9));
    EXPECT_TRUE(pop->isVisible());

    QMetaObject::invokeMethod(pop->autoCloseTimer(), "timeout");
    EXPECT_FALSE(pop->isVisible());  // closed by its timer...
    QTest::mousePress(m, Qt::LeftButton, {}, QPoint(9, 9));
    EXPECT_TRUE(pop->isVisible());   // ...and back with the next tap

    // Another marker moves and refills it, shown.
    StatisticsPointCircle *other = marker(QStringLiteral("0 1"));
    QTest::mousePress(other, Qt::LeftButton, {}, QPoint(9, 9));
    EXPECT_TRUE(pop->isVisible());
    EXPECT_EQ(pop->valueLabel()->text(), QStringLiteral("12.000000"));  // the reading's real value

    // A hostile identifier finds no reading and changes nothing.
    container()->pointTouchEvent(content(), QStringLiteral("7 99999"), QPointF(1, 1));
    container()->pointTouchEvent(content(), QStringLiteral("x"), QPointF(1, 1));
    EXPECT_EQ(SettingManager::loadSetData(QStringLiteral("LAST_POINT")), QStringLiteral("0 1"));
}

TEST_F(MultiLineChartTest, PinchWidensTheContentAndMarkersFollowTheScroll)
{
    const int before = content()->width();
    for (int i = 0; i < 30; ++i)
        ctrlWheel(content(), 120);  // xTime 10 / 1.1^30: far more samples wide
    QCoreApplication::processEvents();
    EXPECT_GT(content()->width(), before);
    const int offset = container()->mainScrollView()->horizontalScrollBar()->value();
    QScrollBar *bar = container()->mainScrollView()->horizontalScrollBar();
    EXPECT_EQ(offset, std::min(content()->width() - 270, bar->maximum()));
    EXPECT_EQ(container()->popView(), nullptr);

    // Only the markers in sight exist.
    for (StatisticsPointCircle *m : content()->markers())
        EXPECT_GE(m->geometry().right(), offset - 20);
}

TEST(MultiLineChart, EmptySeriesAndEqualBoundsDrawWithoutFault)
{
    QList<ZOVAEngineerRecordModel> records(3);
    records[0].engineerRecDataArray = std::vector<ZOVAHistoryDetailModel>{};
    records[1].engineerRecDataArray = readings({5, 5});
    MultLineStatisView chart(QRect(0, 0, 320, 225), MultiLineSeries::fromProjectRecords(records), {}, {}, 5, 5, 0);
    chart.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(chart.multiScrollView()->isEngineerIndex(), 1);
    EXPECT_EQ(chart.multiScrollView()->staticsLineView()->markers().size(), 2);
    for (StatisticsPointCircle *m : chart.multiScrollView()->staticsLineView()->markers())
        EXPECT_EQ(m->geometry().center().y(), 100);  // equal bounds: mid-plot
    EXPECT_FALSE(render(chart).isNull());
}
