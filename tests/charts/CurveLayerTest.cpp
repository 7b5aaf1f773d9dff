// The stored charts' curve layer: a repaint with nothing changed puts the kept layer back,
// any change to what the curves are drawn from draws it anew (never a stale picture), and
// a painter the layer cannot land on pixel for pixel gets the curves drawn directly.
#include "ChartTestSupport.h"
#include "CompareChartView.h"
#include "DataChartView.h"
#include "ReadingColumns.h"

#include <QCoreApplication>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace charttest;

namespace {

// 3000 readings across the plot: far below a device pixel apart, the decimated drawing.
std::vector<ZOVAHistoryDetailModel> longWave(double phase = 0)
{
    std::vector<ZOVAHistoryDetailModel> list;
    for (int i = 0; i < 3000; ++i)
        list.push_back(reading(float(10 + 4 * std::sin(phase + i * 0.004) + (i % 13) * 0.05), QStringLiteral("V"), i));
    return list;
}

std::unique_ptr<DataChartView> storedChart(std::vector<ZOVAHistoryDetailModel> *list)
{
    auto chart = std::make_unique<DataChartView>();
    chart->setTouchable(true);
    chart->setDataItem(list);
    chart->setMaxMin(14.6f * 1.3f, 6);
    return chart;
}

std::unique_ptr<CompareChartView> compareChart()
{
    auto data = std::make_shared<std::vector<ZOVAHistoryModel>>();
    for (int i = 0; i < 2; ++i) {
        ZOVAHistoryModel h;
        h.historyDetailArray = longWave(i);
        data->push_back(h);
    }
    auto chart = std::make_unique<CompareChartView>();
    chart->setTouchable(true);
    chart->setSelectedColors({QStringLiteral("38 190 255"), QStringLiteral("254 207 37")});
    chart->setSelectedData(data);
    chart->setMaxMin(15, 5);
    chart->initCompareData();
    return chart;
}

QImage render(ChartView &chart, double dpr = 2.0, QPointF offset = {}, QSize extra = {})
{
    QImage img((chart.size() + extra) * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.translate(offset);
    chart.renderTo(p);
    return img;
}

} // namespace

TEST(CurveLayer, ARepaintPutsTheKeptLayerBackAndStillRegistersTaps)
{
    auto list = longWave();
    auto chart = storedChart(&list);
    const QImage first = render(*chart);
    ASSERT_EQ(chart->curveLayer().redraws(), 1);
    chart->removePopView();
    const QImage again = render(*chart);
    EXPECT_EQ(chart->curveLayer().redraws(), 1);
    EXPECT_EQ(first, again);

    const ChartGeometry &g = chart->geometry();
    const QPointF at = g.point(1500, list[1500].value);
    ASSERT_TRUE(g.plotRect().contains(at));
    EXPECT_GE(chart->hitAt(at, chart->diameter + 4).index, 0);
}

// Each change is made to a chart that has painted once and to a fresh one before its
// first paint: both must show the same picture.
TEST(CurveLayer, EveryChangeOfWhatTheCurvesShowDrawsTheLayerAnew)
{
    struct Case
    {
        const char *name;
        std::function<std::unique_ptr<ChartView>(std::vector<ZOVAHistoryDetailModel> *)> make;
        std::function<void(ChartView &, std::vector<ZOVAHistoryDetailModel> &)> change;
        int redraws = 2;  // of the layer on the two paints
    };
    const auto stored = [](std::vector<ZOVAHistoryDetailModel> *list) -> std::unique_ptr<ChartView> {
        return storedChart(list);
    };
    const auto compare = [](std::vector<ZOVAHistoryDetailModel> *) -> std::unique_ptr<ChartView> {
        return compareChart();
    };
    auto data = [](ChartView &c) -> DataChartView & { return static_cast<DataChartView &>(c); };
    const std::vector<Case> cases = {
        {"other readings", stored,
         [&](ChartView &c, auto &list) {
             list = longWave(2);
             data(c).setReadings(std::make_shared<const ReadingColumns>(ReadingColumns::of(list)));
         }},
        {"a reading put in front in the list", stored,
         [](ChartView &, auto &list) { list.insert(list.begin(), reading(14, QStringLiteral("V"))); }},
        {"list changed in place, then told", stored,
         [&](ChartView &c, auto &list) {
             for (auto &m : list)
                 m.value -= 2;
             data(c).dataChanged();
         }},
        {"zoomed in", stored, [](ChartView &c, auto &) { c.zoomInAction(); }},
        {"panned", stored, [](ChartView &c, auto &) { c.handlePan(QPointF(-40, 0), QPointF(-100, 0)); }},
        {"new scale", stored, [&](ChartView &c, auto &) { data(c).setMaxMin(30, 0); }},
        // Drawn along with the chart's first picture: put back, not drawn on the paint.
        {"dots off", stored, [&](ChartView &c, auto &) { data(c).setNeedCircle(false); }, 1},
        {"curve colour", stored, [](ChartView &c, auto &) { c.temperatureCurveColor = QColor(255, 0, 0); }},
        {"dot size", stored, [](ChartView &c, auto &) { c.diameter = 9; }},
        {"line width", stored, [](ChartView &c, auto &) { c.lineWidth = 4; }},
        {"compare colours", compare,
         [](ChartView &c, auto &) {
             static_cast<CompareChartView &>(c).setSelectedColors({QStringLiteral("39 254 133"), QStringLiteral("255 99 132")});
         }},
        {"compare dots off", compare, [](ChartView &c, auto &) { c.toggleCircleAction(); }, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        auto list = longWave();
        auto painted = k.make(&list);
        const QImage before = render(*painted);
        k.change(*painted, list);
        const QImage after = render(*painted);
        EXPECT_EQ(painted->curveLayer().redraws(), k.redraws);
        EXPECT_FALSE(after == before);

        auto freshList = longWave();
        auto fresh = k.make(&freshList);
        k.change(*fresh, freshList);
        EXPECT_EQ(render(*fresh), after);
    }
}

TEST(CurveLayer, LandsPixelOnPixelAtAWholePixelOffset)
{
    auto list = longWave();
    auto chart = storedChart(&list);
    const QImage home = render(*chart, 2.0);
    // 3.5 points is 7 device pixels: the layer is put down there, not drawn again.
    const QImage moved = render(*chart, 2.0, QPointF(3.5, 3.5), QSize(4, 4));
    EXPECT_EQ(chart->curveLayer().redraws(), 1);
    EXPECT_EQ(moved.copy(7, 7, home.width(), home.height()), home);
}

TEST(CurveLayer, APainterOffThePixelGridGetsTheCurvesDrawnDirectly)
{
    const struct
    {
        const char *name;
        double dpr;
        std::function<void(QPainter &)> setUp;
    } cases[] = {
        {"scaled", 2.0, [](QPainter &p) { p.scale(1.5, 1.5); }},
        {"ratio 3", 3.0, [](QPainter &) {}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        auto list = longWave();
        auto chart = storedChart(&list);
        render(*chart);
        ASSERT_EQ(chart->curveLayer().redraws(), 1);

        QImage img(chart->size() * 2 * k.dpr, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(k.dpr);
        img.fill(Qt::transparent);
        QPainter p(&img);
        k.setUp(p);
        const QTransform mapping = p.transform();
        chart->renderTo(p);
        p.end();
        EXPECT_EQ(chart->curveLayer().redraws(), 1);
        // The curve lies where this painter puts the reading, not where the layer has it.
        const QPointF at = mapping.map(chart->geometry().point(1500, list[1500].value));
        EXPECT_LT(colourDistance(img.pixelColor(int(at.x() * k.dpr), int(at.y() * k.dpr)).rgba(), QColor(38, 190, 255)), 60);
    }
}

// The viewer's chart taken through what a person does to it, one change after another:
// after each, its picture is the one a fresh chart brought to the same state draws in full.
// Going back to a picture drawn lately (the whole recording after a zoom, the dots on
// again) and a resize or a repaint with nothing changed put a kept picture back.
TEST(CurveLayer, AfterEachChangeThePictureOfAFreshFullDraw)
{
    struct Step
    {
        const char *name;
        std::function<void(DataChartView &)> act;
        bool drawsAnew;
    };
    const std::vector<Step> steps = {
        {"zoomed in", [](DataChartView &c) { c.zoomInAction(); }, true},
        {"panned", [](DataChartView &c) { c.handlePan(QPointF(-40, 0), QPointF(-100, 0)); }, true},
        {"zoomed out", [](DataChartView &c) { c.zoomOutAction(); }, true},
        {"back to the whole recording", [](DataChartView &c) { c.restoreAction(); }, false},
        {"dots off", [](DataChartView &c) { c.setNeedCircle(false); }, false},  // drawn with the first
        {"dots on again", [](DataChartView &c) { c.setNeedCircle(true); }, false},
        {"resized", [](DataChartView &c) { c.resize(300, 200); }, false},
        {"nothing changed", [](DataChartView &) {}, false},
        {"resized back", [](DataChartView &c) { c.resize(320, 228); }, false},
        {"panned into a window", [](DataChartView &c) { c.handlePan(QPointF(-60, 0), QPointF(-100, 0)); }, true},
        {"zoomed far out", [](DataChartView &c) { for (int i = 0; i < 12; ++i) c.zoomOutAction(); }, true},
    };
    auto list = longWave();
    // Lines to mend and units that break them, so every kind of curve piece is drawn.
    for (size_t j = 700; j < list.size(); j += 700)
        list[j].valueUnit = QStringLiteral("mV");
    auto chart = storedChart(&list);
    render(*chart);
    for (size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE(steps[k].name);
        const int before = chart->curveLayer().redraws();
        steps[k].act(*chart);
        const QImage after = render(*chart);
        EXPECT_EQ(chart->curveLayer().redraws() - before, steps[k].drawsAnew ? 1 : 0);

        auto freshList = list;
        auto fresh = storedChart(&freshList);
        for (size_t i = 0; i <= k; ++i)
            steps[i].act(*fresh);
        EXPECT_EQ(render(*fresh), after);
        EXPECT_EQ(fresh->curveLayer().redraws(), 1);
    }
}

namespace {

// The event loop left to turn as it does between two of a person's changes, until the
// chart has nothing more to do ahead.
void idle()
{
    for (int turn = 0; turn < 64; ++turn)
        QCoreApplication::processEvents();
}

} // namespace

// While the event loop is idle after a paint of the whole recording, the chart draws the whole
// recording with its dots switched ahead. That picture is put back when it shows what the
// chart now draws, and never when anything it was drawn from changed in between: each case
// changes the chart after the picture was drawn ahead and then switches the dots; the picture
// must be the one a fresh chart brought to the same state draws in full.
TEST(CurveLayer, APictureDrawnAheadIsShownOnlyForWhatItWasDrawnFrom)
{
    struct Case
    {
        const char *name;
        std::function<std::unique_ptr<ChartView>(std::vector<ZOVAHistoryDetailModel> *)> make;
        std::function<void(ChartView &, std::vector<ZOVAHistoryDetailModel> &)> change;
        std::function<void(ChartView &)> switchDots;
        bool drawsAnew;
    };
    const auto stored = [](std::vector<ZOVAHistoryDetailModel> *list) -> std::unique_ptr<ChartView> {
        return storedChart(list);
    };
    const auto compare = [](std::vector<ZOVAHistoryDetailModel> *) -> std::unique_ptr<ChartView> {
        return compareChart();
    };
    auto data = [](ChartView &c) -> DataChartView & { return static_cast<DataChartView &>(c); };
    const auto dotsOff = [&](ChartView &c) { data(c).setNeedCircle(false); };
    const auto toggle = [](ChartView &c) { c.toggleCircleAction(); };
    const auto nothing = [](ChartView &, auto &) {};
    const std::vector<Case> cases = {
        {"nothing", stored, nothing, dotsOff, false},
        {"other readings", stored,
         [&](ChartView &c, auto &list) {
             list = longWave(2);
             data(c).setReadings(std::make_shared<const ReadingColumns>(ReadingColumns::of(list)));
         },
         dotsOff, true},
        {"list changed in place, then told", stored,
         [&](ChartView &c, auto &list) {
             for (auto &m : list)
                 m.value -= 2;
             data(c).dataChanged();
         },
         dotsOff, true},
        {"a reading added to the list", stored,
         [](ChartView &, auto &list) { list.push_back(reading(14, QStringLiteral("V"), 3000)); }, dotsOff, true},
        {"new scale", stored, [&](ChartView &c, auto &) { data(c).setMaxMin(30, 0); }, dotsOff, true},
        {"curve colour", stored, [](ChartView &c, auto &) { c.temperatureCurveColor = QColor(255, 0, 0); }, dotsOff,
         true},
        {"dot size", stored, [](ChartView &c, auto &) { c.diameter = 9; }, dotsOff, true},
        {"line width", stored, [](ChartView &c, auto &) { c.lineWidth = 4; }, dotsOff, true},
        {"zoomed in and back", stored,
         [](ChartView &c, auto &) {
             c.zoomInAction();
             c.restoreAction();
         },
         dotsOff, false},
        {"compare: nothing", compare, nothing, toggle, false},
        {"compare colours", compare,
         [](ChartView &c, auto &) {
             static_cast<CompareChartView &>(c).setSelectedColors({QStringLiteral("39 254 133"), QStringLiteral("255 99 132")});
         },
         toggle, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        auto list = longWave();
        auto painted = k.make(&list);
        const QImage before = render(*painted);
        idle();
        ASSERT_EQ(painted->curveLayer().prepared(), 1);
        k.change(*painted, list);
        k.switchDots(*painted);
        const int redraws = painted->curveLayer().redraws();
        const QImage after = render(*painted);
        EXPECT_EQ(painted->curveLayer().redraws() - redraws, k.drawsAnew ? 1 : 0);
        EXPECT_FALSE(after == before);

        auto freshList = longWave();
        auto fresh = k.make(&freshList);
        k.change(*fresh, freshList);
        k.switchDots(*fresh);
        EXPECT_EQ(render(*fresh), after);
        EXPECT_EQ(fresh->curveLayer().redraws(), 1);  // drawn in full on its paint
    }
}

// Ahead of the zoomed views too: the dot images of the chart's look drawn ahead, the layer's
// memory taken ahead, and each view's picture still the one of a fresh full draw.
TEST(CurveLayer, ZoomedViewsAfterTheWorkAheadShowAFreshFullDraw)
{
    auto list = longWave();
    auto chart = storedChart(&list);
    chart->temperatureCurveColor = QColor(200, 120, 40);  // a look no other case drew
    render(*chart);
    idle();
    const std::vector<std::function<void(DataChartView &)>> steps = {
        [](DataChartView &c) { c.zoomInAction(); },
        [](DataChartView &c) { c.handlePan(QPointF(-40, 0), QPointF(-100, 0)); },
        [](DataChartView &c) { c.setNeedCircle(false); },
        [](DataChartView &c) { c.zoomOutAction(); },
        [](DataChartView &c) { c.restoreAction(); },
        [](DataChartView &c) { c.setNeedCircle(true); },
    };
    for (size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE(k);
        steps[k](*chart);
        const QImage after = render(*chart);
        idle();
        auto freshList = list;
        auto fresh = storedChart(&freshList);
        fresh->temperatureCurveColor = chart->temperatureCurveColor;
        for (size_t i = 0; i <= k; ++i)
            steps[i](*fresh);
        EXPECT_EQ(render(*fresh), after);
    }
}
