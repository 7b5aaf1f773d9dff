// What one meter reading costs the live screen, from the reading notification to the
// repainted window, as the app takes ten a second. Run: zova-bench --benchmark_filter=LiveReading
//  - LiveReading/0: portrait digits, a new value each reading (a meter drifting)
//  - LiveReading/1: landscape digits, likewise
//  - LiveReading/2: portrait, the same value each time (a steady meter)
// Counters: us_per_reading (intake, layout and repaint on the main thread) and
// core_percent_at_10_per_s, that time as a share of one core at ten readings a second
// (goal: at most 1.5 for the whole app).
//  - LiveReadingFirst: the first reading on a screen just shown, from its notification to
//    the repainted digits (counter first_reading_ms; goal: well under the panel clock's first
//    tick, 1000 ms, which the panel never waits for).
#include "BenchSupport.h"
#include "FitLabel.h"
#include "LiveSupport.h"
#include "MainScreen.h"
#include "MainViewController.h"
#include "ManualTimerService.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "ReadingRecord.h"
#include "ZOVAMainGraphView.h"
#include "ZOVAMainView.h"

#include <QApplication>
#include <QElapsedTimer>

#include <memory>

#include <benchmark/benchmark.h>

namespace {

void LiveReading(benchmark::State &state)
{
    const int mode = int(state.range(0));
    MainScreen::setHeight(568);
    MainViewController::setAnimationsEnabled(false);
    ManualTimerService timers;
    MainViewController screen(timers);
    screen.loadViewIfNeeded();
    screen.setAccessoryNamesSource([] { return QStringList{QStringLiteral("VK-7370")}; });
    const QDateTime start(QDate(2026, 6, 1), QTime(8, 0));
    screen.setClock([&] { return start.addMSecs(timers.now()); });
    screen.viewWillAppear(false);
    if (mode == 1) {
        screen.resize(568, 320);
        screen.willAnimateRotationToInterfaceOrientation(3, 1.0);
    }
    screen.show();
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.post(Notifications::BluetoothConnected);
    screen._220warningButtonAction();
    timers.advance(2000); // the link notice has gone
    QCoreApplication::processEvents();

    ReadingRecord reading;
    reading.dataUnit = QStringLiteral("V");
    reading.dataFun = QStringLiteral("VDC");
    reading.dataAutosign = QStringLiteral("AUTO");
    int step = 0;
    qint64 spentNs = 0;
    for (auto _ : state) {
        reading.dataValue = QString::number(mode == 2 ? 12.0 : 12.0 + (step % 997) * 0.013, 'f', 3);
        ++step;
        timers.advance(100);
        QElapsedTimer timer;
        timer.start();
        center.post(Notifications::MainReceiveName, std::any(reading));
        QCoreApplication::processEvents(); // the window's repaint, as the event loop runs it
        spentNs += timer.nsecsElapsed();
    }
    const double us = double(spentNs) / 1e3 / double(std::max<int64_t>(1, state.iterations()));
    state.counters["us_per_reading"] = us;
    state.counters["core_percent_at_10_per_s"] = us * 10.0 / 1e6 * 100.0;
}
BENCHMARK(LiveReading)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->Apply(medianOfRepeats);

void LiveReadingFirst(benchmark::State &state)
{
    MainScreen::setHeight(568);
    MainViewController::setAnimationsEnabled(false);
    ReadingRecord reading;
    reading.dataUnit = QStringLiteral("V");
    reading.dataFun = QStringLiteral("VDC");
    reading.dataAutosign = QStringLiteral("AUTO");
    reading.dataValue = QStringLiteral("12.345");
    NotificationCenter &center = NotificationCenter::defaultCenter();
    qint64 spentNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ManualTimerService timers; // the panel clock never ticks here
        auto screen = std::make_unique<MainViewController>(timers);
        screen->loadViewIfNeeded();
        screen->setAccessoryNamesSource([] { return QStringList{QStringLiteral("VK-7370")}; });
        screen->viewWillAppear(false);
        screen->show();
        center.post(Notifications::BluetoothConnected);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        center.post(Notifications::MainReceiveName, std::any(reading));
        QCoreApplication::processEvents();
        spentNs += timer.nsecsElapsed();
        if (screen->mainView->mainGraphicView->digitsLabel->text() != *reading.dataValue)
            state.SkipWithError("the first reading is not on the panel");
        state.PauseTiming();
        screen.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["first_reading_ms"] = double(spentNs) / 1e6 / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(LiveReadingFirst)->Unit(benchmark::kMillisecond)->Iterations(20)->Apply(medianOfRepeats);

} // namespace
