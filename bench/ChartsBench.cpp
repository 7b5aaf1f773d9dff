// Chart drawing cost. Run: zova-bench --benchmark_filter=Chart|LiveGraph
//  - StoredChart/N: the viewer's chart (320 x 228 points at 2 device pixels a point) of an
//    N-reading recording loaded as the viewer holds it, inside a screen as the viewer holds it.
//    Each of eleven rounds opens the chart afresh and makes a person's changes back to back,
//    with no turn of the event loop between them (nothing done ahead while idle): a zoom in,
//    a pan, a zoom out, back to the whole recording, the dots off and on, the screen resized
//    and back (as the viewer lays itself out: the chart keeps its frame and repaints), then a
//    30-frame drag, each frame painted. Each change is timed from the action to the painted
//    chart (a resize by the chart's paint alone). Headline changed_ms: each round's slowest
//    paint of them all, drag frames included, median with changed_ms_lo / _hi its spread
//    (target <= 3 at 1,000,000 and 10,000,000). Beside it NAME_ms for each change, drag_ms
//    (the slowest frame), changed_cpu_ms and drag_cpu_ms (the same in the thread's CPU time:
//    on a busy machine the clock also counts the time others held the core), NAME_drawn (in
//    how many rounds the paint drew the curves anew), ahead (pictures drawn ahead in idle
//    time during those changes: none), stored_ms (a
//    repaint with nothing changed, the mean of five), the same changes with the event loop
//    turned 16 times before each (NAME_idle_ms, changed_idle_ms; idle_ms the longest such
//    turn), first_ms (the chart shown: its first paint, which builds the block extremes and
//    the picture with the dots switched), polyline_ms (a cosmetic 1-px QPainter::drawPolyline
//    of every point) and ratio (stored against polyline). The chart runs in a process of its
//    own on a screen of 2 device pixels a point (QT_SCALE_FACTOR=2). slowest_cpu_ms and
//    slowest_wall_ms: the slowest frame of all rounds, named in the label. Beside them the
//    machine's own spread: a fixed 1 ms of arithmetic timed the same way after every frame
//    (control_cpu_ms its median, control_slowest_cpu_ms its slowest). With
//    ZOVA_BENCH_CHART_FRAMES=1 the child writes every frame to stderr with its CPU and clock
//    time, the pages it first touched and how often another process took its core.
//    slowest_repeatable_cpu_ms: the chart's own cost apart from the machine's spikes. The child
//    runs three times, each a fresh process making the same changes, so each frame (named by
//    its change and round, a drag frame by its number) is painted three times; a frame's cost
//    is the least of its three CPU times, and the figure is the slowest of those, named in the
//    label ("repeatable_cpu"). A spike of this machine (another thread of the process, the
//    host) lands on one run's frame and not the others'; a frame slow every time stays slow.
//    The other figures are the first run's.
//  - CompareChart/N: the compare chart of two recordings of N readings each, the same kind of
//    changes (see compareChartTask), each change's paint in the thread's CPU time;
//    slowest_repeatable_cpu_ms as above, over three runs.
//  - LiveGraph/N: the live graph holding N readings takes one more and repaints; 864000
//    (24 h at 10 per second) must stay within 2x of 100.
#include "BenchSupport.h"
#include "ProcessCpu.h"
#include "ChartGeometry.h"
#include "ChartScaling.h"
#include "CompareChartView.h"
#include "DataChartView.h"
#include "HeartbeatChartView.h"
#include "ReadingColumns.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <numeric>
#include <string>

#include <sys/resource.h>
#include <time.h>

#include <benchmark/benchmark.h>

namespace {

std::vector<float> randomWalk(size_t n, uint32_t seed = 7)
{
    std::vector<float> v;
    v.reserve(n);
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

// One kind of change a person makes to the viewer's chart, followed by the paint it causes.
// `screen` and `curveView` are the viewer's screen and the area that holds the chart; a
// change of the screen's (`ofScreen`) is timed by the chart's paint alone, the window's own
// work of a resize not being the chart's.
struct ChartChange
{
    const char *name;
    std::function<void(QWidget &screen, QWidget &curveView, DataChartView &, int round)> act;
    bool ofScreen = false;
    // Done first, untimed: the screen's own part of a change the chart then follows.
    std::function<void(QWidget &screen, QWidget &curveView, int round)> before = {};
};

// The viewer's chart, its paints timed.
class TimedChart : public DataChartView
{
public:
    using DataChartView::DataChartView;
    double paintedMs = 0;  // since last cleared
    double paintedCpuMs = 0;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// CPU time of this thread: what a paint costs, without the time other processes of a busy
// machine took the core from it.
using processcpu::threadCpuMs;

// What a frame cost the GUI thread besides its time: the pages it first touched (minor faults)
// and how often another process took the core from it (involuntary switches).
struct ThreadCounts
{
    long faults = 0, switches = 0;
    static ThreadCounts now()
    {
        rusage u{};
        getrusage(RUSAGE_THREAD, &u);
        return {u.ru_minflt + u.ru_majflt, u.ru_nivcsw};
    }
    ThreadCounts since() const
    {
        const ThreadCounts n = now();
        return {n.faults - faults, n.switches - switches};
    }
};

// ZOVA_BENCH_CHART_FRAMES=1: every timed frame on stderr, to find what the slow ones share.
// The machine's own spread: a fixed piece of arithmetic (`kControlMs` of CPU time at its
// fastest) timed the same way after every timed frame. A frame's CPU time can be no steadier
// than this one's: on a shared virtual machine it also counts time the host gave elsewhere.
constexpr double kControlMs = 1.0;
struct Control
{
    long long steps = 0;
    static double run(long long steps)
    {
        volatile double sink = 0;
        double x = 1;
        for (long long i = 0; i < steps; ++i)
            x = x * 1.0000001 + 1e-9;
        sink = x;
        (void)sink;
        return x;
    }
    void calibrate()
    {
        steps = 1 << 16;
        double fastest = 1e9;
        for (int i = 0; i < 20; ++i)
            fastest = std::min(fastest, timed());
        steps = (long long)(double(steps) * kControlMs / fastest);
    }
    // CPU time of one run, ms.
    double timed() const;
};

double Control::timed() const
{
    const double cpu = threadCpuMs();
    run(steps);
    return threadCpuMs() - cpu;
}

// Each timed frame is followed by the control, its CPU time kept here.
Control g_control;
std::vector<double> g_controlCpu;

// Every timed frame, for the parent to match with the same frame of other runs: "frame CPU WALL
// NAME round N" (every run makes the same changes; only how many paints show what a change
// left to other threads may differ by one).
std::vector<std::string> g_frames;

void printFrames()
{
    for (const std::string &line : g_frames)
        std::printf("%s\n", line.c_str());
}

void logFrame(const std::string &what, int round, double cpu, double wall, const ThreadCounts &counts)
{
    static const bool on = qEnvironmentVariableIntValue("ZOVA_BENCH_CHART_FRAMES") != 0;
    const double control = g_control.steps ? g_control.timed() : 0;
    g_controlCpu.push_back(control);
    g_frames.push_back("frame " + std::to_string(cpu) + ' ' + std::to_string(wall) + ' ' + what + " round "
                       + std::to_string(round));
    if (on)
        std::fprintf(stderr, "frame %d %-22s cpu %7.3f wall %7.3f faults %ld switches %ld control %.3f\n", round,
                     what.c_str(), cpu, wall, counts.faults, counts.switches, control);
}

void TimedChart::paintEvent(QPaintEvent *event)
{
    QElapsedTimer t;
    t.start();
    const double cpu = threadCpuMs();
    DataChartView::paintEvent(event);
    paintedMs += double(t.nsecsElapsed()) / 1e6;
    paintedCpuMs += threadCpuMs() - cpu;
}

// A change made and the screen repainted: the change's time and the chart's paint in it, by
// the clock and (`cpuMs`) in the thread's CPU time.
double changeMs(const ChartChange &change, QWidget &screen, QWidget &curveView, TimedChart &chart, int round,
                double &cpuMs)
{
    if (change.before)
        change.before(screen, curveView, round);
    QElapsedTimer t;
    t.start();
    const double cpu = threadCpuMs();
    change.act(screen, curveView, chart, round);
    const double acted = double(t.nsecsElapsed()) / 1e6, actedCpu = threadCpuMs() - cpu;
    chart.paintedMs = chart.paintedCpuMs = 0;
    screen.repaint();
    cpuMs = chart.paintedCpuMs + (change.ofScreen ? 0 : actedCpu);
    return chart.paintedMs + (change.ofScreen ? 0 : acted);
}

// The viewer's layout on a resize: the curve area follows the screen, the chart keeps its frame.
void resizeScreen(QWidget &screen, QWidget &curveView, int width, int height)
{
    screen.resize(width, height);
    curveView.setGeometry(0, 100, width, height - 144);
}

// The chart on a resize of its screen as the viewer does it: its frame follows the curve area
// and its plot the frame (what the viewer's fitChart does).
void fitChart(QWidget &curveView, DataChartView &chart)
{
    const QRect frame(0, 44, curveView.width(), std::max(100, curveView.height() - 44));
    const int bottom = frame.height() - 18;
    const ChartGeometry &g = chart.geometry();
    chart.setGeometry(frame);
    chart.setBorder(int(g.leftX), frame.width(), int(g.topY), bottom);
    chart.requestRedraw();
}

void resizeViewer(QWidget &screen, QWidget &curveView, DataChartView &chart, int width, int height)
{
    resizeScreen(screen, curveView, width, height);
    fitChart(curveView, chart);
}

// Waits, without turning the event loop, until nothing the last paint left to other threads
// (readings made ready, a picture drawn) is still being done; whether anything was.
// (A chart that does all its work on its paints leaves nothing: the build before is measured
// by the same benchmark.)
template<typename Chart>
bool settle(const Chart &chart)
{
    bool waited = false;
    if constexpr (requires { chart.loadingReadings(); chart.curveLayer().drawingAway(); }) {
        while (chart.loadingReadings() || chart.curveLayer().drawingAway()) {
            waited = true;
            QThread::usleep(200);
        }
    }
    return waited;
}

// The recordings a data change swaps between: the first, then another of the same length.
struct Recordings
{
    std::shared_ptr<const ReadingColumns> first, other;
    float lo = 0, hi = 0;
};
Recordings *g_recordings = nullptr;

// From the whole recording: a zoom in, a pan, a zoom out, back to the whole recording (the
// restore button), the dots off and on again (the point style button), the window resized and
// back as the viewer lays itself out. Each round leaves the chart as it found it; its pan is a
// little longer than the round before, so no zoomed view is one drawn before.
const std::vector<ChartChange> &chartChanges()
{
    static const std::vector<ChartChange> changes = {
        {"zoom_in", [](QWidget &, QWidget &, DataChartView &c, int) { c.zoomInAction(); }},
        {"pan", [](QWidget &, QWidget &, DataChartView &c, int round) { c.handlePan(QPointF(-40 - 5 * round, 0), QPointF(-100, 0)); }},
        {"zoom_out", [](QWidget &, QWidget &, DataChartView &c, int) { c.zoomOutAction(); }},
        {"restore", [](QWidget &, QWidget &, DataChartView &c, int) { c.restoreAction(); }},
        {"dots_off", [](QWidget &, QWidget &, DataChartView &c, int) { c.setNeedCircle(false); }},
        {"dots_on", [](QWidget &, QWidget &, DataChartView &c, int) { c.setNeedCircle(true); }},
        {"resize", [](QWidget &s, QWidget &v, DataChartView &, int) { resizeScreen(s, v, 360, 640); }, true},
        {"resize_back", [](QWidget &s, QWidget &v, DataChartView &, int) { resizeScreen(s, v, 320, 568); }, true},
        // The chart itself resized with its screen, as the viewer lays it out, and back.
        {"resize_chart", [](QWidget &, QWidget &v, DataChartView &c, int) { fitChart(v, c); }, false,
         [](QWidget &s, QWidget &v, int round) { resizeScreen(s, v, 360 + 2 * round, 640); }},
        {"resize_chart_back", [](QWidget &, QWidget &v, DataChartView &c, int) { fitChart(v, c); }, false,
         [](QWidget &s, QWidget &v, int) { resizeScreen(s, v, 320, 568); }},
        // Other readings handed over (the viewer's data change), and the first ones again.
        {"data", [](QWidget &, QWidget &, DataChartView &c, int) {
             c.setReadings(g_recordings->other);
             c.setMaxMin(float(double(g_recordings->hi) * 1.3), g_recordings->lo);
         }},
        {"data_back", [](QWidget &, QWidget &, DataChartView &c, int) {
             c.setReadings(g_recordings->first);
             c.setMaxMin(float(double(g_recordings->hi) * 1.3), g_recordings->lo);
         }},
    };
    return changes;
}

// The frames of a drag across the chart (a move event each 16 ms at 60 Hz), then back home.
constexpr int kDragFrames = 30;

// args: readings. Runs on a screen of 2 device pixels a point (QT_SCALE_FACTOR=2). Prints one
// line per figure, "NAME v1,v2,..." in ms. Each round opens the chart afresh in its screen, as
// the viewer does, and then makes a person's changes back to back with no turn of the event
// loop between them (each change's paint NAME, the slowest frame of a drag `drag`, the slowest
// of them all `changed`); then the same changes with the event loop turned 16 times before each
// (NAME_idle, `changed_idle`, and `idle` the longest of those turns). Also first (the chart
// shown, one per round), stored (the repaint with nothing changed, each the mean of five),
// polyline, and NAME_drawn / ahead (pictures drawn on the paints / ahead of them).
const ChildTaskRegistration storedChartTask(
    QStringLiteral("stored-chart"),
    [](const QStringList &args) {
        if (args.isEmpty())
            return 1;
        const std::vector<float> values = randomWalk(size_t(args[0].toLongLong()));
        const std::shared_ptr<const ReadingColumns> readings = storedReadings(values);
        float lo = 0, hi = 0;
        ChartScaling::minMaxIgnoreOL(values, lo, hi);
        Recordings recordings{readings, storedReadings(randomWalk(values.size(), 11)), lo, hi};
        g_recordings = &recordings;
        QImage img(640, 456, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(2);
        std::map<std::string, std::vector<double>> figures;
        g_control.calibrate();
        // The slowest frame of all rounds, in CPU time and by the clock, and what ran in it.
        struct Slowest
        {
            double ms = -1;
            std::string what;
            void note(double v, const std::string &name, int round)
            {
                if (v > ms) {
                    ms = v;
                    what = name + " round " + std::to_string(round);
                }
            }
        } slowestCpuFrame, slowestWallFrame;
        for (int round = 0; round < 11; ++round) {
            // Inside a screen, as the viewer holds it: its resizes are the screen's.
            QWidget screen;
            QWidget curveView(&screen);
            resizeScreen(screen, curveView, 320, 568);
            TimedChart chart(QRect(0, 44, 320, 228), &curveView);
            chart.setTouchable(true);
            chart.setReadings(readings);
            chart.setMaxMin(float(double(hi) * 1.3), lo);
            resizeViewer(screen, curveView, chart, 320, 568);
            // Shown: its first paint, which builds the block extremes of the readings.
            QElapsedTimer shown;
            shown.start();
            screen.show();
            QCoreApplication::processEvents();
            // Until the readings show: made ready and drawn off the GUI thread.
            while (settle(chart))
                QCoreApplication::processEvents();
            figures["first"].push_back(double(shown.nsecsElapsed()) / 1e6);
            if (chart.devicePixelRatioF() != 2.0)
                return 1;
            const int aheadBefore = chart.curveLayer().prepared();
            double slowest = 0, slowestCpu = 0;
            // A person's changes back to back: no turn of the event loop for work ahead.
            for (const ChartChange &change : chartChanges()) {
                const int redraws = chart.curveLayer().redraws();
                double cpu = 0;
                const ThreadCounts counts = ThreadCounts::now();
                const double ms = changeMs(change, screen, curveView, chart, round, cpu);
                logFrame(change.name, round, cpu, ms, counts.since());
                figures[change.name].push_back(ms);
                figures[std::string(change.name) + "_cpu"].push_back(cpu);
                figures[std::string(change.name) + "_drawn"].push_back(chart.curveLayer().redraws() - redraws);
                slowest = std::max(slowest, ms);
                slowestCpu = std::max(slowestCpu, cpu);
                slowestCpuFrame.note(cpu, change.name, round);
                slowestWallFrame.note(ms, change.name, round);
                // What the change left to other threads, done: the paints that show it, timed
                // the same way (NAME_shown the slowest of them).
                double shownMs = 0, shownCpu = 0;
                for (int step = 0; step < 3 && settle(chart); ++step) {
                    chart.paintedMs = chart.paintedCpuMs = 0;
                    const ThreadCounts shownCounts = ThreadCounts::now();
                    screen.repaint();
                    logFrame(std::string(change.name) + " (shown)", round, chart.paintedCpuMs, chart.paintedMs,
                             shownCounts.since());
                    shownMs = std::max(shownMs, chart.paintedMs);
                    shownCpu = std::max(shownCpu, chart.paintedCpuMs);
                }
                figures[std::string(change.name) + "_shown"].push_back(shownMs);
                slowest = std::max(slowest, shownMs);
                slowestCpu = std::max(slowestCpu, shownCpu);
                slowestCpuFrame.note(shownCpu, std::string(change.name) + " (shown)", round);
                slowestWallFrame.note(shownMs, std::string(change.name) + " (shown)", round);
            }
            double dragSlowest = 0, dragSlowestCpu = 0;
            for (int frame = 1; frame <= kDragFrames; ++frame) {
                QElapsedTimer t;
                t.start();
                const double cpu = threadCpuMs();
                const ThreadCounts counts = ThreadCounts::now();
                chart.handlePan(QPointF(-4.0 * frame, 0), QPointF(-250, 0));
                chart.repaint();
                const double ms = double(t.nsecsElapsed()) / 1e6, cpuMs = threadCpuMs() - cpu;
                logFrame("drag frame " + std::to_string(frame), round, cpuMs, ms, counts.since());
                dragSlowest = std::max(dragSlowest, ms);
                dragSlowestCpu = std::max(dragSlowestCpu, cpuMs);
                slowestCpuFrame.note(cpuMs, "drag frame " + std::to_string(frame), round);
                slowestWallFrame.note(ms, "drag frame " + std::to_string(frame), round);
            }
            chart.restoreAction();
            chart.repaint();
            figures["drag"].push_back(dragSlowest);
            figures["drag_cpu"].push_back(dragSlowestCpu);
            figures["changed"].push_back(std::max(slowest, dragSlowest));
            figures["changed_cpu"].push_back(std::max(slowestCpu, dragSlowestCpu));
            figures["ahead"].push_back(chart.curveLayer().prepared() - aheadBefore);

            const int repaints = 5;
            double sum = 0;
            for (int i = 0; i < repaints; ++i)
                sum += repaintMs(chart);
            figures["stored"].push_back(sum / repaints);
            // The same changes with the event loop turning between them, as when a person pauses.
            double slowestIdle = 0, idlest = 0;
            for (const ChartChange &change : chartChanges()) {
                for (int turn = 0; turn < 16; ++turn) {
                    QElapsedTimer idle;
                    idle.start();
                    QCoreApplication::processEvents();
                    idlest = std::max(idlest, double(idle.nsecsElapsed()) / 1e6);
                }
                double cpu = 0;
                const double ms = changeMs(change, screen, curveView, chart, round + 11, cpu);
                figures[std::string(change.name) + "_idle"].push_back(ms);
                slowestIdle = std::max(slowestIdle, ms);
            }
            figures["changed_idle"].push_back(slowestIdle);
            figures["idle"].push_back(idlest);
            figures["polyline"].push_back(polylineMs(chart.geometry(), values, img));
        }
        figures["control_cpu"] = g_controlCpu;
        for (const auto &[name, list] : figures)
            std::printf("%s %s\n", name.c_str(), joined(list).constData());
        std::printf("slowest_cpu %.4f %s\n", slowestCpuFrame.ms, slowestCpuFrame.what.c_str());
        std::printf("slowest_wall %.4f %s\n", slowestWallFrame.ms, slowestWallFrame.what.c_str());
        printFrames();
        return 0;
    },
    true);

// args: readings. The compare chart of two recordings of that many readings each (as the
// compare screen shows them, on a screen of 2 device pixels a point), eleven rounds each
// opening it afresh: shown, then a zoom in, a pan, a zoom out, back to the whole recording,
// the dots off and on, and a 30-frame drag, each change's paint timed in the thread's CPU
// time. Prints "NAME v1,v2,..." per change and the slowest frame with what ran in it.
const ChildTaskRegistration compareChartTask(
    QStringLiteral("compare-chart"),
    [](const QStringList &args) {
        if (args.isEmpty())
            return 1;
        const size_t n = size_t(args[0].toLongLong());
        auto readings = std::make_shared<std::vector<ReadingColumns>>();
        float lo = 0, hi = 0;
        for (uint32_t seed : {7u, 11u}) {
            const std::vector<float> values = randomWalk(n, seed);
            float l = 0, h = 0;
            ChartScaling::minMaxIgnoreOL(values, l, h);
            lo = readings->empty() ? l : std::min(lo, l);
            hi = readings->empty() ? h : std::max(hi, h);
            readings->push_back(*storedReadings(values));
        }
        std::map<std::string, std::vector<double>> figures;
        double slowest = -1;
        std::string slowestWhat;
        const auto timed = [&](const std::string &name, int round, const std::function<void()> &act, QWidget &w) {
            QElapsedTimer t;
            t.start();
            const double cpu = threadCpuMs();
            act();
            w.repaint();
            const double ms = threadCpuMs() - cpu;
            g_frames.push_back("frame " + std::to_string(ms) + ' ' + std::to_string(double(t.nsecsElapsed()) / 1e6) + ' '
                               + name + " round " + std::to_string(round));
            figures[name].push_back(ms);
            if (ms > slowest) {
                slowest = ms;
                slowestWhat = name + " round " + std::to_string(round);
            }
        };
        for (int round = 0; round < 11; ++round) {
            CompareChartView chart(QRect(0, 20, 320, 228));
            chart.setTouchable(true);
            chart.setSelectedColors({QStringLiteral("38 190 255"), QStringLiteral("255 120 40")});
            // The screen hands its readings over (`handed`), then shows the chart.
            timed("handed", round, [&] {
                chart.setSelectedReadings(readings);
                chart.setMaxMin(hi, lo);
                chart.initCompareData();
            }, chart);
            timed("shown", round, [&] {
                chart.show();
                QCoreApplication::processEvents();
            }, chart);
            // Its readings made ready and drawn off the GUI thread, then shown (twice: the
            // readings, then their picture).
            for (int step = 0; step < 2; ++step) {
                QThreadPool::globalInstance()->waitForDone();
                timed("shown_ready", round, [] {}, chart);
            }
            timed("zoom_in", round, [&] { chart.zoomInAction(); }, chart);
            timed("pan", round, [&] { chart.handlePan(QPointF(-40 - 5 * round, 0), QPointF(-100, 0)); }, chart);
            timed("zoom_out", round, [&] { chart.zoomOutAction(); }, chart);
            timed("restore", round, [&] { chart.restoreAction(); }, chart);
            timed("dots_off", round, [&] { chart.toggleCircleAction(); }, chart);
            timed("dots_on", round, [&] { chart.toggleCircleAction(); }, chart);
            // What was left to other threads, shown.
            QThreadPool::globalInstance()->waitForDone();
            timed("restore_shown", round, [] {}, chart);
            for (int frame = 1; frame <= kDragFrames; ++frame)
                timed("drag", round, [&] { chart.handlePan(QPointF(-4.0 * frame, 0), QPointF(-250, 0)); }, chart);
            QThreadPool::globalInstance()->waitForDone();
        }
        for (const auto &[name, list] : figures)
            std::printf("%s %s\n", name.c_str(), joined(list).constData());
        std::printf("slowest_cpu %.4f %s\n", slowest, slowestWhat.c_str());
        printFrames();
        return 0;
    },
    true);

// The frames of runs of one child task, each by what ran in it (the n-th frame of that name
// when a name comes more than once), with their CPU times in the runs that painted them.
struct RepeatedFrames
{
    std::map<std::string, std::vector<double>> cpu;

    void add(const QByteArray &out)
    {
        std::map<std::string, int> seen;
        for (const QByteArray &line : out.split('\n')) {
            const QList<QByteArray> fields = line.trimmed().split(' ');
            if (fields.size() < 4 || fields[0] != "frame")
                continue;
            std::string what = line.trimmed().mid(fields[0].size() + fields[1].size() + fields[2].size() + 3).toStdString();
            if (const int n = seen[what]++)
                what += " #" + std::to_string(n + 1);
            cpu[what].push_back(fields[1].toDouble());
        }
    }
    // The slowest frame by its least CPU time over the runs: the cost that comes back each
    // time, a spike of the machine's in one run not counted. -1 without frames.
    std::pair<double, std::string> slowestRepeatable() const
    {
        std::pair<double, std::string> slowest{-1.0, std::string()};
        for (const auto &[what, times] : cpu) {
            const double least = *std::min_element(times.begin(), times.end());
            if (least > slowest.first)
                slowest = {least, what};
        }
        return slowest;
    }
};

// The label also on stderr: a label that differs between repetitions (the frame that was
// slowest) is dropped from the medians the benchmark reports.
void setLabel(benchmark::State &state, const char *name, const std::string &label)
{
    state.SetLabel(label);
    std::fprintf(stderr, "%s/%lld: %s\n", name, (long long)state.range(0), label.c_str());
}

// Runs of a chart child in fresh processes making the same changes.
constexpr int kRepeatedRuns = 3;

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
        const QByteArray out = runChild(QStringLiteral("stored-chart"), {QString::number(state.range(0))},
                                        {QStringLiteral("QT_SCALE_FACTOR=2")});
        RepeatedFrames repeated;
        repeated.add(out);
        for (int run = 1; run < kRepeatedRuns; ++run)
            repeated.add(runChild(QStringLiteral("stored-chart"), {QString::number(state.range(0))},
                                  {QStringLiteral("QT_SCALE_FACTOR=2")}));
        std::map<std::string, std::vector<double>> figures;
        QByteArrayList slowest;
        for (const QByteArray &line : out.trimmed().split('\n')) {
            const QList<QByteArray> fields = line.trimmed().split(' ');
            if (fields.size() == 2)
                figures[fields[0].toStdString()] = numbers(fields[1]);
            // "slowest_cpu MS WHAT...": the slowest frame of the run and what ran in it.
            if (fields.size() > 2 && fields[0].startsWith("slowest_")) {
                figures[fields[0].toStdString() + "_ms"] = {fields[1].toDouble()};
                slowest << fields[0].mid(8) + ' ' + fields[1] + " ms " + line.trimmed().mid(fields[0].size() + fields[1].size() + 2);
            }
        }
        const auto [repeatableMs, repeatableWhat] = repeated.slowestRepeatable();
        slowest << "repeatable_cpu " + QByteArray::number(repeatableMs, 'f', 4) + " ms " + QByteArray::fromStdString(repeatableWhat);
        setLabel(state, "StoredChart", slowest.join("; ").toStdString());
        if (!figures.count("first") || !figures.count("changed") || !figures.count("stored")
            || !figures.count("polyline")) {
            state.SkipWithError("the chart process failed");
            return;
        }
        const std::vector<double> &stored = figures["stored"], &polyline = figures["polyline"];
        std::vector<double> ratio;
        for (size_t i = 0; i < stored.size() && i < polyline.size(); ++i)
            ratio.push_back(stored[i] / polyline[i]);
        state.SetIterationTime(spreadOf(figures["changed"]).median / 1000.0);
        addSpreadCounters(state, "changed_ms", figures["changed"]);
        addSpreadCounters(state, "changed_idle_ms", figures["changed_idle"]);
        addSpreadCounters(state, "drag_ms", figures["drag"]);
        addSpreadCounters(state, "changed_cpu_ms", figures["changed_cpu"]);
        addSpreadCounters(state, "drag_cpu_ms", figures["drag_cpu"]);
        // The slowest frame of all rounds: what the decision counts.
        state.counters["slowest_cpu_ms"] = figures["slowest_cpu_ms"].empty() ? -1 : figures["slowest_cpu_ms"][0];
        state.counters["slowest_wall_ms"] = figures["slowest_wall_ms"].empty() ? -1 : figures["slowest_wall_ms"][0];
        state.counters["slowest_repeatable_cpu_ms"] = repeatableMs;
        // The control after each frame: its median and its slowest, the machine's own spread.
        const std::vector<double> &control = figures["control_cpu"];
        state.counters["control_cpu_ms"] = spreadOf(control).median;
        state.counters["control_slowest_cpu_ms"] = control.empty() ? -1 : *std::max_element(control.begin(), control.end());
        addSpreadCounters(state, "stored_ms", stored);
        for (const ChartChange &change : chartChanges()) {
            addSpreadCounters(state, std::string(change.name) + "_ms", figures[change.name]);
            state.counters[std::string(change.name) + "_idle_ms"] = spreadOf(figures[std::string(change.name) + "_idle"]).median;
            // How many of the rounds' paints after this change drew the curves anew.
            const std::vector<double> &drawn = figures[std::string(change.name) + "_drawn"];
            state.counters[std::string(change.name) + "_drawn"] = std::accumulate(drawn.begin(), drawn.end(), 0.0);
        }
        const std::vector<double> &ahead = figures["ahead"];
        state.counters["ahead"] = std::accumulate(ahead.begin(), ahead.end(), 0.0);
        addSpreadCounters(state, "polyline_ms", polyline);
        state.counters["ratio"] = spreadOf(ratio).median;
        addSpreadCounters(state, "first_ms", figures["first"]);
        addSpreadCounters(state, "idle_ms", figures["idle"]);
    }
}
BENCHMARK(StoredChart)->Arg(1000000)->Arg(10000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Apply(medianOfRepeats);

// The compare chart of two recordings of N readings each: NAME_cpu_ms each change's paint in
// the thread's CPU time (median over the rounds), slowest_cpu_ms the slowest of them all with
// what ran in it in the label (the first show of the process included).
void CompareChart(benchmark::State &state)
{
    for (auto _ : state) {
        const QByteArray out = runChild(QStringLiteral("compare-chart"), {QString::number(state.range(0))},
                                        {QStringLiteral("QT_SCALE_FACTOR=2")});
        RepeatedFrames repeated;
        repeated.add(out);
        for (int run = 1; run < kRepeatedRuns; ++run)
            repeated.add(runChild(QStringLiteral("compare-chart"), {QString::number(state.range(0))},
                                  {QStringLiteral("QT_SCALE_FACTOR=2")}));
        std::map<std::string, std::vector<double>> figures;
        std::string label;
        for (const QByteArray &line : out.trimmed().split('\n')) {
            const QList<QByteArray> fields = line.trimmed().split(' ');
            if (fields.size() == 2)
                figures[fields[0].toStdString()] = numbers(fields[1]);
            if (fields.size() > 2 && fields[0] == "slowest_cpu") {
                state.counters["slowest_cpu_ms"] = fields[1].toDouble();
                label = line.trimmed().mid(fields[0].size() + 1).toStdString();
            }
        }
        const auto [repeatableMs, repeatableWhat] = repeated.slowestRepeatable();
        state.counters["slowest_repeatable_cpu_ms"] = repeatableMs;
        setLabel(state, "CompareChart", label + "; repeatable " + std::to_string(repeatableMs) + " ms " + repeatableWhat);
        if (!figures.count("shown")) {
            state.SkipWithError("the chart process failed");
            return;
        }
        std::vector<double> slowest;
        for (const auto &[name, list] : figures) {
            state.counters[name + "_cpu_ms"] = spreadOf(list).median;
            slowest.push_back(*std::max_element(list.begin(), list.end()));
        }
        state.SetIterationTime(*std::max_element(slowest.begin(), slowest.end()) / 1000.0);
    }
}
BENCHMARK(CompareChart)->Arg(1000000)->Arg(10000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Apply(medianOfRepeats);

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
