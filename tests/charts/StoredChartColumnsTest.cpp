// The stored chart drawn from loaded reading columns against the same readings handed
// as a model list: same series, same pictures, same taps and pop-ups.
#include "ChartStrings.h"
#include "ChartTestSupport.h"
#include "DataChartView.h"
#include "ReadingColumns.h"

#include <QPainter>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

using namespace charttest;

namespace {

using Unit = std::optional<QString>;

// The columns are built from the list as it is at the call, and handed out as shared const data,
// so a test can keep its own pointer and check them after a chart has used them.
std::shared_ptr<const ReadingColumns> columnsOf(const std::vector<ZOVAHistoryDetailModel> &list)
{
    return std::make_shared<const ReadingColumns>(ReadingColumns::of(list));
}

// n readings of a wave whose unit follows `units` in turn.
std::vector<ZOVAHistoryDetailModel> mixed(int n, const std::vector<Unit> &units)
{
    std::vector<ZOVAHistoryDetailModel> list;
    for (int i = 0; i < n; ++i) {
        // Values stay between 6 and 14.6 (10 - 4 at the lowest, 10 + 4 + 0.6 at the highest),
        // which is where the 14.6 and 6 given to setUp come from.
        ZOVAHistoryDetailModel m = reading(float(10 + 4 * std::sin(i * 0.37) + (i % 7) * 0.1), QString(), i);
        // Units repeat by position: with {V, V, mV, none}, reading 2 is mV, reading 3 has none and
        // reading 4 is V again. An empty list of units would divide by zero here.
        m.valueUnit = units[size_t(i) % units.size()];
        list.push_back(m);
    }
    return list;
}

// Painting into an image of its own lets the test choose the pixel ratio, whatever the screen's
// is.
QImage render(DataChartView &chart, double dpr)
{
    QImage img(chart.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    // A new QImage holds uninitialised memory; without the fill two equal drawings could still
    // compare as different.
    img.fill(QColor(22, 27, 38));
    QPainter p(&img);
    chart.renderTo(p);
    return img;
}

// The maximum gets 30 % of headroom, the minimum none: 14.6 and 6 give a scale from 6 to 18.98.
void setUp(DataChartView &chart, float max, float min)
{
    chart.setTouchable(true);
    chart.setMaxMin(max * 1.3f, min);
}

} // namespace

TEST(StoredChartColumns, SeriesMatchesTheModelList)
{
    // "empty" is a unit that is present but has no text, "none" is no unit at all; the cases below
    // keep the two apart.
    const Unit V = QStringLiteral("V"), mV = QStringLiteral("mV"), empty = QString(), none = std::nullopt;
    struct Case
    {
        const char *name;
        std::vector<float> values;
        std::vector<Unit> units;
    };
    const Case cases[] = {
        {"one unit", {1, 2, 3}, {V, V, V}},
        {"unit changes break the line", {1, 2, 3, 4}, {V, mV, mV, V}},
        {"absent units never join", {1, 2, 3, 4}, {none, none, V, none}},
        {"empty units join each other", {1, 2, 3}, {empty, empty, V}},
        {"over-range and NaN keep their place", {100000, NAN, -100000, 5}, {V, V, V, V}},
        {"a single reading", {7}, {V}},
        {"no reading", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ZOVAHistoryDetailModel> list;
        for (size_t i = 0; i < c.values.size(); ++i) {
            list.push_back(reading(c.values[i]));
            list.back().valueUnit = c.units[i];
        }
        ChartSeries fromModels, fromColumns;
        fromModels.assign(list);
        fromColumns.assign(*columnsOf(list));
        // Stops the test on a mismatch, because the byte comparison below reads as many values
        // from both series as the model one holds.
        ASSERT_EQ(fromColumns.size(), fromModels.size());
        EXPECT_EQ(fromColumns.joinPrev, fromModels.joinPrev);
        // Compared as bytes because NaN never equals itself, so comparing the floats would fail
        // the NaN case even for identical series.
        EXPECT_EQ(std::memcmp(fromColumns.values.data(), fromModels.values.data(), fromModels.values.size() * sizeof(float)), 0);
        // Readings appended later join as they would have after the list.
        fromModels.append(1, V);
        fromColumns.append(1, V);
        EXPECT_EQ(fromColumns.joinPrev.back(), fromModels.joinPrev.back());
    }
}

TEST(StoredChartColumns, SamePictureAsTheModelList)
{
    const Unit V = QStringLiteral("V"), mV = QStringLiteral("mV");
    struct Case
    {
        const char *name;
        int readings;
        std::vector<Unit> units;
        bool dots;
        double dpr;
        bool zoomed;  // zoomed in and panned into a window
    };
    const Case cases[] = {
        {"every point drawn", 40, {V}, true, 2.0, false},
        {"gaps where the unit changes", 40, {V, V, mV, std::nullopt}, true, 1.0, false},
        {"lines only", 40, {V, mV}, false, 2.0, false},
        {"reduced to pixel columns", 20000, {V, V, V, mV}, true, 2.0, false},
        {"reduced, lines only", 20000, {V}, false, 1.0, false},
        {"a zoomed window", 20000, {V, V, std::nullopt}, true, 2.0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The chart works on this very list through the pointer, so the list is declared before
        // the charts and outlives them.
        auto list = mixed(c.readings, c.units);
        DataChartView fromList, fromColumns;
        fromList.setDataItem(&list);
        fromColumns.setReadings(columnsOf(list));
        for (DataChartView *chart : {&fromList, &fromColumns}) {
            setUp(*chart, 14.6f, 6);
            chart->setNeedCircle(c.dots);
            if (c.zoomed) {
                chart->zoomInAction();
                chart->handlePan(QPointF(-60, 0), QPointF(-100, 0));
            }
        }
        const QImage a = render(fromList, c.dpr);
        // Image equality is exact, pixel for pixel, so both charts must get the same settings in
        // the same order.
        EXPECT_EQ(render(fromColumns, c.dpr), a);
    }
}

TEST(StoredChartColumns, TapsOpenTheSamePopupAndLeaveTheReadingsAlone)
{
    ChartStrings::setLookup(english);
    auto list = mixed(30, {QStringLiteral("V")});
    list[4].valueExtra = QString();       // shown as "0.0000"
    list[9].valueExtra = std::nullopt;    // likewise
    list[12].valueName = std::nullopt;
    list[12].recordTime = QStringLiteral("not a time");
    list[15].valueUnit = QStringLiteral("mV");
    auto columns = columnsOf(list);
    // Copied before any tap, since a tap can write into the list behind the first chart.
    const std::vector<ZOVAHistoryDetailModel> original = list;

    DataChartView fromList, fromColumns;
    fromList.setDataItem(&list);
    fromColumns.setReadings(columns);
    for (DataChartView *chart : {&fromList, &fromColumns}) {
        setUp(*chart, 14.6f, 6);
        chart->show();
        paint(*chart);
    }
    const ChartGeometry &g = fromColumns.geometry();
    struct Tap
    {
        QPointF at;
        bool hits;
    };
    std::vector<Tap> taps;
    // Readings 4, 9, 12 and 15 are the ones altered above; 0 and 20 are ordinary. Each tap lands
    // about 3.6 points off its reading, so a near miss has to count as a hit.
    for (int j : {0, 4, 9, 12, 15, 20})
        taps.push_back({g.point(j, list[size_t(j)].value) + QPointF(2, -3), true});
    // Near the plot's top left corner, while reading 0 is only 10 on a scale reaching 18.98: no
    // reading is close enough.
    taps.push_back({QPointF(g.leftX + 5, g.topY + 2), false});
    for (const Tap &t : taps) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(t.at.x()).arg(t.at.y()).toStdString());
        // A QPointer turns null when its pop-up is deleted. With a plain pointer, a new pop-up
        // allocated at the old address would look like the old one.
        const QPointer<ZOVAPopView> before[] = {fromList.popView(), fromColumns.popView()};
        fromList.touchesEnded(t.at);
        fromColumns.touchesEnded(t.at);
        ZOVAPopView *a = fromList.popView(), *b = fromColumns.popView();
        // A hit opens a new pop-up.
        ASSERT_EQ(a && a != before[0], t.hits);
        // After a miss, a pop-up left from an earlier tap is accepted, as long as it is not a new
        // one.
        ASSERT_EQ(b && b != before[1], t.hits);
        if (!t.hits)
            continue;
        EXPECT_EQ(b->nameLabel()->text(), a->nameLabel()->text());
        EXPECT_EQ(b->valueLabel()->text(), a->valueLabel()->text());
        EXPECT_EQ(b->funLabel()->text(), a->funLabel()->text());
        EXPECT_EQ(b->timeLable()->text(), a->timeLable()->text());
        EXPECT_EQ(fromColumns.popFrame(), fromList.popFrame());
    }
    // The list's reading took the "0.0000"; the shared columns stay as loaded.
    EXPECT_EQ(list[4].valueExtra, QStringLiteral("0.0000"));
    // Checked against the copy, not the list, whose reading 4 has changed by now.
    for (size_t j = 0; j < original.size(); ++j)
        EXPECT_EQ(columns->model(j), original[j]) << j;
    // The lookup is shared by all charts, so it is cleared for the tests that follow.
    ChartStrings::setLookup({});
}
