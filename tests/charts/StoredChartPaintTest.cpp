// The viewer's chart as a person uses it: shown in its screen, then changed one way after
// another with no pause between (nothing drawn ahead while the event loop is idle). The first
// paint after each change must show what a freshly opened chart brought to the same state
// draws in full, whatever the chart kept from its earlier paints (curves, axes, memory).
#include "ChartTestSupport.h"
#include "DataChartView.h"
#include "ReadingColumns.h"

#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace charttest;

namespace {

// 3000 readings across the plot, with unit breaks so that every kind of curve piece is drawn.
std::shared_ptr<const ReadingColumns> wave()
{
    std::vector<ZOVAHistoryDetailModel> list;
    for (int i = 0; i < 3000; ++i)
        list.push_back(reading(float(10 + 4 * std::sin(i * 0.004) + (i % 13) * 0.05),
                               i % 700 == 699 ? QStringLiteral("mV") : QStringLiteral("V"), i));
    return std::make_shared<const ReadingColumns>(ReadingColumns::of(list));
}

// The viewer's screen: the chart inside the curve area, which follows the screen's size.
struct Viewer
{
    QWidget screen;
    QWidget *curveView = nullptr;
    DataChartView *chart = nullptr;

    explicit Viewer(const std::shared_ptr<const ReadingColumns> &readings)
    {
        curveView = new QWidget(&screen);
        resize(320, 568);
        chart = new DataChartView(QRect(0, 44, 320, 228), curveView);
        chart->setTouchable(true);
        chart->setReadings(readings);
        chart->setMaxMin(14.6f * 1.3f, 6);
        screen.show();
    }
    void resize(int w, int h)
    {
        screen.resize(w, h);
        curveView->setGeometry(0, 100, w, h - 144);
    }
    // A paint at 2 device pixels a point, as on the viewer's screen.
    QImage twice()
    {
        QImage image(chart->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        QPainter p(&image);
        chart->renderTo(p);
        p.end();
        return image;
    }
    // The chart's own paint at the screen's ratio, and a paint at 2 device pixels a point.
    std::pair<QImage, QImage> pictures()
    {
        const QImage own = chart->grab().toImage();
        return {own, twice()};
    }
};

using Change = std::function<void(Viewer &)>;

// Each frame painted at one ratio, so that a frame may build on what the one before kept.
void dragFrames(Viewer &v)
{
    for (int frame = 1; frame <= 6; ++frame) {
        v.chart->handlePan(QPointF(-7.0 * frame, 0), QPointF(-250, 0));
        v.twice();
    }
}

// A drag up and down as well as along: the value grid moves with every frame.
void slantedDragFrames(Viewer &v)
{
    for (int frame = 1; frame <= 6; ++frame) {
        v.chart->handlePan(QPointF(-5.0 * frame, (frame % 2 ? 9.0 : -4.0) * frame), QPointF(-250, frame % 2 ? 120 : -80));
        v.twice();
    }
}

} // namespace

TEST(StoredChartPaint, EachFirstPaintAfterAChangeIsAFreshFullDraw)
{
    struct Case
    {
        const char *name;
        Change change;
    };
    const std::vector<Case> cases = {
        {"zoom in", [](Viewer &v) { v.chart->zoomInAction(); }},
        {"pan", [](Viewer &v) { v.chart->handlePan(QPointF(-40, 0), QPointF(-100, 0)); }},
        {"drag, each frame painted", dragFrames},
        {"zoom out", [](Viewer &v) { v.chart->zoomOutAction(); }},
        {"zoom out far", [](Viewer &v) { for (int i = 0; i < 12; ++i) v.chart->zoomOutAction(); }},
        {"back to the whole recording", [](Viewer &v) { v.chart->restoreAction(); }},
        {"dots off", [](Viewer &v) { v.chart->setNeedCircle(false); }},
        {"dots on", [](Viewer &v) { v.chart->setNeedCircle(true); }},
        {"screen resized", [](Viewer &v) { v.resize(360, 640); }},
        {"screen resized back", [](Viewer &v) { v.resize(320, 568); }},
        {"axis colour", [](Viewer &v) { v.chart->axisColor = QColor(200, 40, 40); }},
        {"grid colour", [](Viewer &v) { v.chart->gridColor = QColor(40, 200, 40); }},
        {"new scale", [](Viewer &v) { v.chart->setMaxMin(30, 0); }},
        {"drag along and up and down, each frame painted", slantedDragFrames},
        {"long value labels, set smaller", [](Viewer &v) { v.chart->setMaxMin(-1234.5678f, -98765.4321f); }},
        {"drag after the labels shrank", dragFrames},
    };
    const auto readings = wave();
    // Each kind of change on its own from a freshly shown chart, then all of them in a row.
    std::vector<std::vector<size_t>> runs;
    for (size_t k = 0; k < cases.size(); ++k)
        runs.push_back({k});
    runs.emplace_back();
    for (size_t k = 0; k < cases.size(); ++k)
        runs.back().push_back(k);
    // Zoomed and back, where kept pictures are put back.
    runs.push_back({0, 5, 0, 1, 5, 6, 0, 5, 7});
    for (const std::vector<size_t> &run : runs) {
        Viewer used(readings);
        used.pictures();
        for (size_t step = 0; step < run.size(); ++step) {
            SCOPED_TRACE(testing::Message() << "run of " << run.size() << ", step " << step << ": " << cases[run[step]].name);
            const auto before = used.pictures();
            cases[run[step]].change(used);
            const auto after = used.pictures();

            Viewer fresh(readings);
            for (size_t i = 0; i <= step; ++i)
                cases[run[i]].change(fresh);
            const auto full = fresh.pictures();
            EXPECT_EQ(after.first, full.first);
            EXPECT_EQ(after.second, full.second);
            // A change that shows nothing new on the chart itself (a resize) keeps its picture.
            if (run[step] == 8 || run[step] == 9) {
                EXPECT_EQ(after.second, before.second);
            }
        }
    }
}
