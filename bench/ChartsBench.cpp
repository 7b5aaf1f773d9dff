// Chart drawing cost. Run: zova-bench --benchmark_filter=Chart|LiveGraph
//  - StoredChart/N: one repaint (grid, dots and curve, 2 device pixels per point) of an
//    N-reading recording, against a cosmetic 1-px QPainter::drawPolyline of every point
//    (mapped in the same loop), both in the same run. Counters stored_ms (mean of 10
//    repaints; targets <= 3 at 1,000,000 and <= 10 at 10,000,000), polyline_ms, ratio,
//    pyramid_ms (the series' block extremes, built once per load).
//  - LiveGraph/N: the live graph holding N readings takes one more and repaints; 864000
//    (24 h at 10 per second) must stay within 2x of 100.
#include "BenchSupport.h"
#include "ChartGeometry.h"
#include "ChartScaling.h"
#include "ChartSeries.h"
#include "CurveRenderer.h"
#include "HeartbeatChartView.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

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

double repaintMs(const ChartGeometry &g, const ChartSeries &s, QImage &img)
{
    CurveStyle style;
    style.layered = true;
    QElapsedTimer t;
    t.start();
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (const GridLine &l : g.xGrid())
        p.drawLine(QPointF(l.pos, g.topY), QPointF(l.pos, g.bottomY));
    for (const GridLine &l : g.yGrid())
        p.drawLine(QPointF(g.leftX, l.pos), QPointF(g.rightX, l.pos));
    p.setClipRect(g.plotRect());
    CurveRenderer::draw(p, g, s, g.visibleRange(s.size(), g.rightX - 10, 5), style);
    p.end();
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

void StoredChart(benchmark::State &state)
{
    const std::vector<float> values = randomWalk(size_t(state.range(0)));
    ChartSeries s;
    s.assignValues(values, true);
    QElapsedTimer built;
    built.start();
    s.pyramid();
    const double pyramidMs = double(built.nsecsElapsed()) / 1e6;
    ChartGeometry g;
    ZoomPanState z;
    float lo = 0, hi = 0;
    ChartScaling::minMaxIgnoreOL(values, lo, hi);
    ChartScaling::scaleStored(g, z, s.size(), hi * 1.3f, lo);
    QImage img(640, 456, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(2);

    double stored = 0, polyline = 0;
    for (auto _ : state) {
        const int rounds = 10;
        double sum = 0;
        for (int i = 0; i < rounds; ++i)
            sum += repaintMs(g, s, img);
        stored = sum / rounds;
        polyline = polylineMs(g, values, img);
        state.SetIterationTime((stored + polyline) / 1000.0);
    }
    state.counters["stored_ms"] = stored;
    state.counters["polyline_ms"] = polyline;
    state.counters["ratio"] = polyline > 0 ? stored / polyline : 0;
    state.counters["pyramid_ms"] = pyramidMs;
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
