// Chart drawing cost. Run: zova-bench --benchmark_filter=Chart|LiveGraph
//  - StoredChart/N: the viewer's chart (320 x 228 points at 2 device pixels a point) of an
//    N-reading recording loaded as the viewer holds it, repainted through its paint event
//    as the screen repaints it (grid, labels, dots and curve), against a cosmetic 1-px
//    QPainter::drawPolyline of every point (mapped in the same loop); eleven interleaved
//    pairs, each stored figure the mean of five repaints. Counters stored_ms (median;
//    stored_ms_lo / _hi the spread; target <= 3 at 1,000,000 and 10,000,000), restore_ms
//    (in each pair, the paint after zooming in and back to the whole recording, which draws
//    the curves anew), polyline_ms, ratio, first_ms (the chart shown: its first paint, which
//    builds the block extremes). The chart runs in a process of its own on a screen of 2
//    device pixels a point (QT_SCALE_FACTOR=2).
//  - LiveGraph/N: the live graph holding N readings takes one more and repaints; 864000
//    (24 h at 10 per second) must stay within 2x of 100.
#include "BenchSupport.h"
#include "ChartGeometry.h"
#include "ChartScaling.h"
#include "DataChartView.h"
#include "HeartbeatChartView.h"
#include "ReadingColumns.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <cstdio>

#include <benchmark/benchmark.h>

namespace {

std::vector<float> randomWalk(size_t n)
{
    std::vector<float> v;
    v.reserve(n);
    uint32_t seed = 7;
    float x = 0;
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        x += float(int(seed >> 24) - 128) / 256.0f;
        v.push_back(x);
    }
    return v;
}

// A recording's readings as the viewer holds them once loaded, all of one unit.
std::shared_ptr<const ReadingColumns> storedReadings(const std::vector<float> &values)
{
    auto columns = std::make_shared<ReadingColumns>();
    columns->reserve(values.size());
    const ReadingColumns::Utf8 name{"Point", 5}, time{"2026-12-12 08:00:00", 19}, unit{"V", 1}, type{"VDC", 3};
    for (size_t i = 0; i < values.size(); ++i)
        columns->append(int32_t(i + 1), int32_t(i + 1), values[i], name, time, unit, {}, type);
    return columns;
}

// One repaint of the chart through its paint event into the window's backing store, as
// the screen repaints it.
double repaintMs(QWidget &chart)
{
    QElapsedTimer t;
    t.start();
    chart.repaint();
    return double(t.nsecsElapsed()) / 1e6;
}

// The plain way: every reading mapped and joined by one cosmetic 1-px polyline.
double polylineMs(const ChartGeometry &g, const std::vector<float> &values, QImage &img)
{
    QElapsedTimer t;
    t.start();
    img.fill(Qt::transparent);
    std::vector<QPointF> points;
    points.reserve(values.size());
    for (size_t j = 0; j < values.size(); ++j)
        points.emplace_back(g.sampleX((long long)j), g.valueY(values[j]));
    QPainter p(&img);
    QPen pen(QColor(38, 190, 255), 1);
    pen.setCosmetic(true);
    p.setPen(pen);
    p.setClipRect(g.plotRect());
    p.drawPolyline(points.data(), int(points.size()));
    p.end();
    return double(t.nsecsElapsed()) / 1e6;
}

QByteArray joined(const std::vector<double> &v)
{
    QByteArrayList fields;
    for (double x : v)
        fields << QByteArray::number(x, 'f', 4);
    return fields.join(',');
}

// args: readings. Runs on a screen of 2 device pixels a point (QT_SCALE_FACTOR=2). Prints
// "first stored... restore... polyline..." in ms, the lists comma-separated.
const ChildTaskRegistration storedChartTask(
    QStringLiteral("stored-chart"),
    [](const QStringList &args) {
        if (args.isEmpty())
            return 1;
        const std::vector<float> values = randomWalk(size_t(args[0].toLongLong()));
        DataChartView chart(QRect(0, 0, 320, 228));
        chart.setTouchable(true);
        chart.setReadings(storedReadings(values));
        float lo = 0, hi = 0;
        ChartScaling::minMaxIgnoreOL(values, lo, hi);
        chart.setMaxMin(float(double(hi) * 1.3), lo);
        // Shown: its first paint, which builds the block extremes of the readings.
        QElapsedTimer shown;
        shown.start();
        chart.show();
        QCoreApplication::processEvents();
        const double first = double(shown.nsecsElapsed()) / 1e6;
        if (chart.devicePixelRatioF() != 2.0)
            return 1;
        QImage img(640, 456, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(2);
        std::vector<double> stored, restore, polyline;
        for (int pair = 0; pair < 11; ++pair) {
            const int rounds = 5;
            double sum = 0;
            for (int i = 0; i < rounds; ++i)
                sum += repaintMs(chart);
            stored.push_back(sum / rounds);
            // A paint after a change: zoomed in and back to the whole recording.
            chart.zoomInAction();
            chart.repaint();
            chart.restoreAction();
            restore.push_back(repaintMs(chart));
            polyline.push_back(polylineMs(chart.geometry(), values, img));
        }
        std::printf("%.4f %s %s %s\n", first, joined(stored).constData(), joined(restore).constData(),
                    joined(polyline).constData());
        return 0;
    },
    true);

std::vector<double> numbers(const QByteArray &list)
{
    std::vector<double> v;
    for (const QByteArray &x : list.split(','))
        v.push_back(x.toDouble());
    return v;
}

void StoredChart(benchmark::State &state)
{
    for (auto _ : state) {
        const QList<QByteArray> out = runChild(QStringLiteral("stored-chart"), {QString::number(state.range(0))},
                                               {QStringLiteral("QT_SCALE_FACTOR=2")})
                                          .trimmed()
                                          .split(' ');
        if (out.size() != 4) {
            state.SkipWithError("the chart process failed");
            return;
        }
        const std::vector<double> stored = numbers(out[1]), restore = numbers(out[2]), polyline = numbers(out[3]);
        std::vector<double> ratio;
        for (size_t i = 0; i < stored.size() && i < polyline.size(); ++i)
            ratio.push_back(stored[i] / polyline[i]);
        state.SetIterationTime(spreadOf(stored).median / 1000.0);
        addSpreadCounters(state, "stored_ms", stored);
        addSpreadCounters(state, "restore_ms", restore);
        addSpreadCounters(state, "polyline_ms", polyline);
        state.counters["ratio"] = spreadOf(ratio).median;
        state.counters["first_ms"] = out[0].toDouble();
    }
}
BENCHMARK(StoredChart)->Arg(1000000)->Arg(10000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Apply(medianOfRepeats);

void LiveGraph(benchmark::State &state)
{
    const long long held = state.range(0);
    HeartbeatChartView graph(QRect(28, 79, 270, 95));
    graph.setChartType(1);
    graph.setBorder(1, 270, 10, 95);
    graph.setTouchable(true);
    ZOVAHistoryDetailModel m;
    m.valueUnit = QStringLiteral("V");
    m.valueName = QStringLiteral("Point");
    m.valueExtra = QStringLiteral("1.0000");
    const std::vector<float> values = randomWalk(size_t(held) + 100000);
    size_t next = 0;
    for (; next < size_t(held); ++next) {
        m.value = values[next];
        graph.addPoint(m);
    }
    QImage img(540, 190, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(2);
    for (auto _ : state) {
        m.value = values[next++ % values.size()];
        graph.addPoint(m);
        img.fill(Qt::transparent);
        QPainter p(&img);
        graph.renderTo(p);
    }
    state.counters["readings"] = double(graph.count());
}
BENCHMARK(LiveGraph)->Arg(100)->Arg(864000)->Unit(benchmark::kMicrosecond);

} // namespace
