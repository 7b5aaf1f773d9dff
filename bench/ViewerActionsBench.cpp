// Main-thread time of every chart action on the real viewer and compare screens, offscreen,
// once their readings are loaded.
//   zova-bench --benchmark_filter=ViewerActions
// BM_ViewerActions/N: a recording of N readings opened from the History list as the app
//   opens it (loaded on the store worker), then each action with the repaint it
//   causes: chart_ms (table to chart), dots_ms (point style), zoom_in_ms, zoom_out_ms,
//   pan_ms, restore_ms (1:1), tap_ms (on a reading; popups is 1 when its pop-up opened),
//   table_ms (chart to table), back_ms (Back, the screen deleted). push_ms: the push itself; loaded_ms: the longest stretch the main
//   thread was busy in one go from then until the readings show (the load runs on the
//   store worker). Target for N = 1,000,000: each <= 100. bytes_per_reading: resident
//   memory added from before the push until the chart shows (target <= 64);
//   loaded_bytes_per_reading the same until the readings show, held_bytes_per_reading as
//   the columns count themselves.
// BM_CompareActions/N: the compare screen on two such recordings (no cover hold): the same
//   actions on its chart, push_ms and loaded_ms.
#include "StoreTestAccess.h"
#include "StoreService.h"
#include "AppStyle.h"
#include "BenchSupport.h"
#include "CompareChartView.h"
#include "DataChartView.h"
#include "ScreenHost.h"
#include "ZOVADBManager.h"
#include "ZOVAHistoryCompareControllerViewController.h"
#include "ZOVAHistoryController.h"
#include "ZOVAHistoryDetailController.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>

#include <algorithm>
#include <functional>

namespace {

// Everything the event loop has for the main thread: posted events, repaints and deletions.
void drain()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

PaintCounter g_paints;

double actionMs(const std::function<void()> &action)
{
    QElapsedTimer t;
    t.start();
    action();
    drain();
    return double(t.nsecsElapsed()) / 1e6;
}

// A drawn reading near the middle of what the chart shows, so a tap there opens its pop-up.
QPointF middleReading(const FastChartView *chart, const ReadingColumns &readings)
{
    const ChartGeometry &g = chart->geometry();
    const IndexRange r = g.visibleRange((long long)readings.size(), chart->curveLimitX(), 0);
    const QRectF plot = g.plotRect().adjusted(2, 2, -2, -2);
    const long long mid = (r.first + r.last) / 2;
    for (long long d = 0; d <= (r.last - r.first) / 2 + 1; ++d) {
        for (const long long j : {mid + d, mid - d}) {
            if (j < r.first || j > r.last)
                continue;
            const QPointF p = g.point(j, readings.value(size_t(j)));
            if (plot.contains(p))
                return p;
        }
    }
    return plot.center();
}

// Lets the event loop run until `busy` turns false and returns the longest stretch the main
// thread spent in one go (ms) meanwhile; -1 on a time-out.
double longestSliceWhile(const std::function<bool()> &busy)
{
    QElapsedTimer total;
    total.start();
    double longest = 0;
    while (busy()) {
        if (total.elapsed() > 120000)
            return -1;
        QElapsedTimer slice;
        slice.start();
        QCoreApplication::processEvents();
        longest = std::max(longest, double(slice.nsecsElapsed()) / 1e6);
        QThread::msleep(1);
    }
    return longest;
}

ZOVAHistoryModel storeRecording(int readings, const QString &name, const QString &unit)
{
    ZOVAHistoryModel h = benchRecordingHeader(name, readings);
    h.historyRecordCount = QString::number(readings);
    std::vector<ZOVAHistoryDetailModel> list{size_t(readings)};
    uint32_t seed = 11;
    float x = 0;
    for (int i = 0; i < readings; ++i) {
        seed = seed * 1664525u + 1013904223u;
        x += float(int(seed >> 24) - 128) / 256.0f;
        ZOVAHistoryDetailModel &m = list[size_t(i)];
        m.value = x;
        m.valueUnit = unit;
        m.valueName = QStringLiteral("Point");
        m.valueType = QStringLiteral("DC");
        m.valueExtra = QString::number(double(x), 'f', 4);
        m.recordTime = QStringLiteral("2026-12-12 08:00:00");
    }
    h.historyRecordID = StoreTestAccess::writer().addHistoryWithDetails(h, list);
    return h;
}

struct Host
{
    Host()
    {
        // The app's look, as main() sets it: style sheets change what a repaint costs.
        AppStyle::apply(*qApp);
        host.resize(320, 568);
        // The History list, which opens both screens in the app: the first item view, bar
        // button and localised text of a process cost ~30 ms once, and it has paid them.
        host.setRootScreen(new ZOVAHistoryController);
        host.show();
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300) {
            drain();
            QThread::msleep(5);
        }
    }
    ScreenHost host;
};

void BM_ViewerActions(benchmark::State &state)
{
    const int n = int(state.range(0));
    StoreTestAccess::writer().createAllTableNeeded();
    const ZOVAHistoryModel header = storeRecording(n, QStringLiteral("viewer%1").arg(n), QStringLiteral("V"));
    for (auto _ : state) {
        Host h;
        ZOVAHistoryDetailController *v = nullptr;
        const long before = statusKB("VmRSS");
        state.counters["push_ms"] = actionMs([&] {
            v = new ZOVAHistoryDetailController(ViewerSubject::ofRecording(header));
            h.host.pushScreen(v);
        });
        const double loaded = longestSliceWhile([v] { return v->isWaiting(); });
        if (loaded < 0 || !v->readings() || v->readings()->size() != size_t(n)) {
            state.SkipWithError("the viewer did not load its readings");
            return;
        }
        state.counters["loaded_ms"] = std::max(loaded, actionMs([] {}));
        state.counters["loaded_bytes_per_reading"] = double(statusKB("VmRSS") - before) * 1024.0 / double(n);
        state.counters["held_bytes_per_reading"] = double(v->readings()->bytesHeld()) / double(n);
        state.counters["chart_ms"] = actionMs([v] { v->switchGraphicsBtnAction(); });
        // The chart is made when first shown.
        DataChartView *chart = v->chart();
        if (!chart) {
            state.SkipWithError("the viewer made no chart");
            return;
        }
        state.counters["bytes_per_reading"] = double(statusKB("VmRSS") - before) * 1024.0 / double(n);
        chart->installEventFilter(&g_paints);
        state.counters["dots_ms"] = actionMs([v] { v->switchPointStyleButtonAction(); });
        state.counters["dots_back_ms"] = actionMs([v] { v->switchPointStyleButtonAction(); });
        state.counters["zoom_in_ms"] = actionMs([v] { v->zoomInButtonAction(); });
        state.counters["zoom_out_ms"] = actionMs([v] { v->zoomOutButtonAction(); });
        state.counters["pan_ms"] = actionMs([chart] { chart->handlePan(QPointF(-40, 0), QPointF(-100, 0)); });
        state.counters["restore_ms"] = actionMs([v] { v->originButtonAction(); });
        const QPointF middle = middleReading(chart, *v->readings());
        state.counters["tap_ms"] = actionMs([chart, middle] { chart->touchesEnded(middle); });
        state.counters["popups"] = chart->popView() ? 1 : 0;
        state.counters["table_ms"] = actionMs([v] { v->switchGraphicsBtnAction(); });
        state.counters["back_ms"] = actionMs([v] { v->backToPrevious(); });
        state.counters["paints"] = g_paints.paints;
    }
}
BENCHMARK(BM_ViewerActions)->Arg(5000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond)->Apply(medianOfRepeats);

void BM_CompareActions(benchmark::State &state)
{
    const int n = int(state.range(0));
    StoreTestAccess::writer().createAllTableNeeded();
    const std::vector<ZOVAHistoryModel> headers = {
        storeRecording(n, QStringLiteral("compareA%1").arg(n), QStringLiteral("V")),
        storeRecording(n, QStringLiteral("compareB%1").arg(n), QStringLiteral("mV")),
    };
    ZOVAHistoryCompareControllerViewController::setHoldMilliseconds(0);
    for (auto _ : state) {
        Host h;
        ZOVAHistoryCompareControllerViewController *c = nullptr;
        state.counters["push_ms"] = actionMs([&] {
            c = new ZOVAHistoryCompareControllerViewController(headers);
            h.host.pushScreen(c);
        });
        const double loaded = longestSliceWhile([c] { return c->isWaiting(); });
        if (loaded < 0 || !c->compareView()) {
            state.SkipWithError("the compare screen did not load its recordings");
            return;
        }
        state.counters["loaded_ms"] = std::max(loaded, actionMs([] {}));
        CompareChartView *chart = c->compareView();
        state.counters["dots_ms"] = actionMs([c] { c->pointButtonAction(); });
        state.counters["dots_back_ms"] = actionMs([c] { c->pointButtonAction(); });
        state.counters["zoom_in_ms"] = actionMs([c] { c->zoomInAction(); });
        state.counters["zoom_out_ms"] = actionMs([c] { c->zoomOutAction(); });
        state.counters["pan_ms"] = actionMs([chart] { chart->handlePan(QPointF(-40, 0), QPointF(-100, 0)); });
        state.counters["restore_ms"] = actionMs([c] { c->restoreAction(); });
        const QPointF middle = middleReading(chart, c->data().readings->back());
        state.counters["tap_ms"] = actionMs([chart, middle] { chart->touchesEnded(middle); });
        state.counters["popups"] = chart->popView() ? 1 : 0;
        state.counters["back_ms"] = actionMs([c] { c->backToMain(); });
    }
    ZOVAHistoryCompareControllerViewController::setHoldMilliseconds(5000);
}
BENCHMARK(BM_CompareActions)->Arg(5000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond)->Apply(medianOfRepeats);

} // namespace
