// Work a stored chart does off the GUI thread: pictures of many readings and loaded readings
// made ready for drawing. What such a picture shows once there is what the GUI thread draws;
// meanwhile only a picture of the same readings stands in; after the readings change, the
// chart shows the readings handed over last once they are ready, never the ones before.
#include "ChartTestSupport.h"
#include "ChartView.h"
#include "CompareChartView.h"
#include "CurveLayer.h"
#include "CurveRenderer.h"
#include "DataChartView.h"
#include "ReadingColumns.h"

#include <QCoreApplication>
#include <QPainter>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <memory>

using namespace charttest;

namespace {

std::shared_ptr<ChartSeries> wave(size_t n, double phase)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = float(10 + 4 * std::sin(phase + double(i) * 0.004) + double(i % 13) * 0.05);
    auto s = std::make_shared<ChartSeries>();
    s->assignValues(v, true);
    return s;
}

CurveLayer::Key keyOf(const ChartGeometry &g, const std::shared_ptr<ChartSeries> &s, bool dots)
{
    CurveLayer::Key key;
    key.geometry = g;
    CurveLayer::Pass pass;
    pass.series = s.get();
    pass.held = s;
    pass.generation = s->generation();
    pass.style.layered = true;
    pass.style.showCircle = dots;
    pass.range = g.visibleRange(s->size(), g.rightX, 6);
    key.passes.push_back(pass);
    return key;
}

void drawKey(QPainter &p, const CurveLayer::Key &key)
{
    for (const CurveLayer::Pass &pass : key.passes) {
        p.save();
        p.setClipRect(key.geometry.plotRect());
        CurveRenderer::draw(p, key.geometry, *pass.series, pass.range, pass.style);
        p.restore();
    }
}

QImage blank()
{
    QImage img(640, 456, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(2);
    img.fill(Qt::transparent);
    return img;
}

// A paint through the layer on the GUI thread.
QImage drawnHere(const CurveLayer::Key &key)
{
    CurveLayer layer;
    QImage img = blank();
    QPainter p(&img);
    layer.paint(p, key, [&key](QPainter &q) { drawKey(q, key); });
    return img;
}

// A paint through the layer that leaves the picture to another thread; `done` is set once
// it is there.
QImage paintAway(CurveLayer &layer, const CurveLayer::Key &key, std::shared_ptr<std::promise<void>> done = {})
{
    QImage img = blank();
    QPainter p(&img);
    layer.paintAway(p, key, [key](QPainter &q) { drawKey(q, key); }, false, [done] {
        if (done)
            done->set_value();
    });
    return img;
}

// Waits for the picture asked for, then paints again: what the next paint shows.
QImage shownOnceDrawn(CurveLayer &layer, const CurveLayer::Key &key)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> drawn = done->get_future();
    paintAway(layer, key, done);
    drawn.wait();
    return paintAway(layer, key);
}

ChartGeometry geometry(int xPoints, double xOffset = 0)
{
    ChartGeometry g;
    g.setBorder(50, 300, 20, 210);
    g.xPoints = xPoints;
    g.yPoints = 10;
    g.graduation = 1.5f;
    g.yOffset = -40;
    g.xOffset = xOffset;
    g.chartType = 1;
    return g;
}

// Readings as the viewer loads them, `n` of them.
std::shared_ptr<const ReadingColumns> loaded(size_t n, double phase, const char *at = "2026-12-12 08:00:00")
{
    auto columns = std::make_shared<ReadingColumns>();
    columns->reserve(n);
    const ReadingColumns::Utf8 name{"Point", 5}, time{at, 19}, unit{"V", 1}, type{"VDC", 3};
    for (size_t i = 0; i < n; ++i)
        columns->append(int32_t(i + 1), int32_t(i + 1), float(10 + 4 * std::sin(phase + double(i) * 0.00003)), name,
                        time, unit, {}, type);
    return columns;
}

// A stored chart whose paint a test makes as the screen does (not a grab, which waits).
class PaintedChart : public DataChartView
{
public:
    using DataChartView::drawChart;
};

std::unique_ptr<PaintedChart> chartOf(const std::shared_ptr<const ReadingColumns> &readings)
{
    auto chart = std::make_unique<PaintedChart>();
    chart->setTouchable(true);
    chart->setReadings(readings);
    chart->setMaxMin(14.6f * 1.3f, 6);
    return chart;
}

QImage whole(ChartView &chart)
{
    QImage img(chart.size() * 2, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(2);
    img.fill(Qt::transparent);
    QPainter p(&img);
    chart.renderTo(p);
    return img;
}

// Until the readings handed over last are ready, the event loop turning (the chart's repaint
// is queued to it).
void waitUntilLoaded(const DataChartView &chart)
{
    while (chart.loadingReadings())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace

TEST(AwayDrawing, APictureDrawnOffTheGuiThreadIsTheOneDrawnOnIt)
{
    struct Case
    {
        const char *name;
        ChartGeometry geometry;
        bool dots;
    };
    const std::vector<Case> cases = {
        {"the whole recording, dots", geometry(3000), true},
        {"the whole recording, no dots", geometry(3000), false},
        {"zoomed in, a reading a few pixels apart", geometry(300, -120), true},
        {"panned off the first readings", geometry(3000, -400), true},
    };
    const auto series = wave(3000, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CurveLayer::Key key = keyOf(c.geometry, series, c.dots);
        CurveLayer layer;
        EXPECT_EQ(shownOnceDrawn(layer, key), drawnHere(key));
        EXPECT_EQ(layer.drawnAway(), 1);
        EXPECT_FALSE(layer.drawingAway());
    }
}

TEST(AwayDrawing, MeanwhileOnlyAPictureOfTheSameReadingsStandsIn)
{
    const auto series = wave(3000, 0);
    const CurveLayer::Key first = keyOf(geometry(3000), series, true);
    CurveLayer layer;
    // Nothing drawn yet: nothing stands in.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> drawn = done->get_future();
    EXPECT_EQ(paintAway(layer, first, done), blank());
    drawn.wait();
    const QImage firstShown = paintAway(layer, first);
    EXPECT_EQ(firstShown, drawnHere(first));

    // Another view of the same readings: the picture shown last stands in until its own is there.
    const CurveLayer::Key dotsOff = keyOf(geometry(3000), series, false);
    done = std::make_shared<std::promise<void>>();
    drawn = done->get_future();
    EXPECT_EQ(paintAway(layer, dotsOff, done), firstShown);
    drawn.wait();
    EXPECT_EQ(paintAway(layer, dotsOff), drawnHere(dotsOff));

    // The readings changed: no picture of the ones before stands in, and the new one shows them.
    series->assignValues(std::vector<float>(3000, 12.0f), true);
    const CurveLayer::Key changed = keyOf(geometry(3000), series, true);
    done = std::make_shared<std::promise<void>>();
    drawn = done->get_future();
    EXPECT_EQ(paintAway(layer, changed, done), blank());
    drawn.wait();
    EXPECT_EQ(paintAway(layer, changed), drawnHere(changed));
}

// A pan or zoom step after step draws picture after picture in the memory of those given up:
// each shows only what it was drawn from (never what the memory held, of other readings or
// another view), and the memory held stays that of the pictures kept and one more.
TEST(AwayDrawing, PicturesDrawnInTheMemoryOfOthersShowOnlyTheirOwnReadings)
{
    const auto a = wave(3000, 0), b = wave(3000, 2.5);
    CurveLayer layer;
    for (int step = 0; step < 12; ++step) {
        SCOPED_TRACE(step);
        // Readings changed every third step, the view every step; dots on and off by turns.
        const auto &series = (step / 3) % 2 ? b : a;
        const CurveLayer::Key key = keyOf(geometry(3000, -37.0 * step), series, step % 2 == 0);
        EXPECT_EQ(shownOnceDrawn(layer, key), drawnHere(key));
        EXPECT_LE(layer.picturesHeld(), CurveLayer::kKept + 1);
    }
    EXPECT_EQ(layer.drawnAway(), 12);
}

TEST(AwayDrawing, ReadingsHandedOverWhileOthersAreMadeReadyShowOnlyTheLast)
{
    const size_t n = size_t(ChartView::kAwayReadings) + 1000;
    const auto first = loaded(n, 0), second = loaded(n, 1.5), third = loaded(n, 3);
    auto chart = chartOf(first);
    chart->setReadings(second);
    chart->setReadings(third);
    waitUntilLoaded(*chart);
    // Every job done, the earlier readings' included: none of them shows.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    auto fresh = chartOf(third);
    waitUntilLoaded(*fresh);
    const QImage shown = whole(*chart);
    EXPECT_EQ(shown, whole(*fresh));
    auto other = chartOf(second);
    waitUntilLoaded(*other);
    EXPECT_NE(shown, whole(*other));
}

// While readings are made ready the chart shows its axes, labelled with the times of those
// readings: never the labels of the readings shown before, even where the axes look alike.
TEST(AwayDrawing, TheAxesWhileReadingsAreMadeReadyNameTheirTimes)
{
    const size_t n = size_t(ChartView::kAwayReadings) + 1000;
    const auto morning = loaded(n, 0, "2026-12-12 08:00:00"), evening = loaded(n, 0, "2026-12-12 19:45:30");
    // Every worker kept busy, so that the readings stay being made ready while painted.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    QThreadPool *pool = QThreadPool::globalInstance();
    for (int i = 0; i < pool->maxThreadCount(); ++i)
        pool->start([released] { released.wait(); });
    const auto painted = [](PaintedChart &chart) {
        QImage img = blank();
        QPainter p(&img);
        chart.drawChart(p);
        return img;
    };
    auto chart = chartOf(morning);
    const QImage first = painted(*chart);
    chart->setReadings(evening);
    chart->setMaxMin(14.6f * 1.3f, 6);
    const QImage switched = painted(*chart);
    auto fresh = chartOf(evening);
    const QImage freshly = painted(*fresh);
    EXPECT_TRUE(chart->loadingReadings());
    release->set_value();
    pool->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(switched, freshly);
    EXPECT_NE(switched, first);
    // Once ready, the same labels under the curve.
    waitUntilLoaded(*chart);
    waitUntilLoaded(*fresh);
    EXPECT_EQ(painted(*chart), painted(*fresh));
}

TEST(AwayDrawing, AGrabWhileReadingsAreMadeReadyShowsThemWhole)
{
    // What the viewer shares: the chart grabbed right after its readings were handed over.
    const auto readings = loaded(size_t(ChartView::kAwayReadings) + 1000, 0.5);
    auto chart = chartOf(readings);
    const QImage grabbed = chart->grab().toImage();
    EXPECT_FALSE(chart->loadingReadings());
    auto fresh = chartOf(readings);
    waitUntilLoaded(*fresh);
    EXPECT_EQ(grabbed, fresh->grab().toImage());
    // The curve is in it: the curve colour somewhere in the plot.
    bool curve = false;
    const QColor colour = fresh->temperatureCurveColor;
    for (int y = 0; y < grabbed.height() && !curve; ++y)
        for (int x = 60; x < grabbed.width() && !curve; ++x)
            curve = colourDistance(grabbed.pixel(x, y), colour) < 30;
    EXPECT_TRUE(curve);
}

TEST(AwayDrawing, AChartGoneWhileItsReadingsAreMadeReadyLeavesNothingBehind)
{
    const auto readings = loaded(size_t(ChartView::kAwayReadings) + 1000, 2);
    // (Most often gone before they are ready; either way nothing may be left.)
    chartOf(readings).reset();
    // The job finishes on readings it holds; the repaint it asks for goes nowhere.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(readings.use_count(), 1);
}

// The compare chart makes many readings ready off the GUI thread the same way: a grab right
// after they are handed over (what the compare screen shares) shows them whole, and the
// screen's own paints, once what they left to other threads is done, show that same picture.
TEST(AwayDrawing, TheCompareChartOfManyReadingsShowsWhatAWholeDrawShows)
{
    const size_t n = size_t(ChartView::kAwayReadings) + 1000;
    auto readings = std::make_shared<std::vector<ReadingColumns>>();
    readings->push_back(*loaded(n, 0));
    readings->push_back(*loaded(n, 2));
    const auto compareOf = [&readings] {
        auto chart = std::make_unique<CompareChartView>(QRect(0, 0, 320, 228));
        chart->setTouchable(true);
        chart->setSelectedColors({QStringLiteral("38 190 255"), QStringLiteral("255 120 40")});
        chart->setSelectedReadings(readings);
        chart->setMaxMin(14.5f, 5.5f);
        chart->initCompareData();
        return chart;
    };
    auto grabbed = compareOf();
    const QImage whole = grabbed->grab().toImage();
    EXPECT_FALSE(grabbed->loadingReadings());

    auto shown = compareOf();
    shown->show();
    // Until its readings are ready and their picture drawn, a paint each time the chart asks.
    for (int paints = 0; paints < 20 && (shown->loadingReadings() || shown->curveLayer().drawnAway() == 0
                                         || shown->curveLayer().drawingAway());
         ++paints) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        shown->repaint();
    }
    EXPECT_FALSE(shown->loadingReadings());
    EXPECT_EQ(shown->curveLayer().drawnAway(), 1);
    shown->repaint();
    // The screen's picture: the backing store's, read through a grab of the kept pictures.
    EXPECT_EQ(shown->grab().toImage(), whole);
}
