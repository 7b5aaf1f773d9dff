// How long the main thread stops answering in the first seconds of a start, with nothing
// else asked: a 5 ms heartbeat on the main thread, the app started as `zova` starts it on an
// empty home, History opened at once, as a person does. Each start runs in a fresh process.
//   zova-bench --benchmark_filter=MainThreadStall
// Counters: longest_gap_ms (median of the starts, with _lo and _hi), the longest silence between
// two heartbeats over the first seconds after the launch; launch_gap_ms, the silence the launch
// itself makes (it runs from the loop's first turn), and its steps' medians: launch_check_ms
// (the store's check before launch), launch_finish_ms (the window and screens made),
// launch_history_ms (History opened). The label names what
// ran in the slowest start's longest gap: the receiver's class and the event Qt delivered last
// before the silence (a queued call, a timer, a paint...).
// ZOVA_BENCH_STALL_STARTS (5) and ZOVA_BENCH_STALL_START_MS (2000) set the sizes.
#include "BenchSupport.h"

#include "Alert.h"
#include "AppDelegate.h"
#include "AppStyle.h"
#include "MainViewController.h"
#include "StoreService.h"
#include "ZovaResources.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QMetaEnum>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// Watches every event the application delivers: the last one before a silence is what ran in it.
class StallWatch : public QObject
{
public:
    StallWatch() { m_clock.start(); }

    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        note(receiver, event);
        return false;
    }
    // The heartbeat: the longest time since the previous beat is the gap.
    void beat()
    {
        const qint64 now = m_clock.nsecsElapsed();
        if (m_lastBeat >= 0 && now - m_lastBeat > m_longest) {
            m_longest = now - m_lastBeat;
            m_culprit = m_longestRun;
        }
        m_lastBeat = now;
        m_longestRun.clear();
        m_longestRunNs = 0;
    }
    // The gap the launch made is kept apart from the longest one after it.
    void afterLaunch()
    {
        beat();
        m_launch = m_longest;
        m_longest = 0;
        m_culprit.clear();
    }
    double longestMs() const { return double(m_longest) / 1e6; }
    double launchMs() const { return double(m_launch) / 1e6; }
    QByteArray culprit() const { return m_culprit.isEmpty() ? QByteArray("-") : m_culprit; }

private:
    // The event that kept the thread longest since the last beat: the time until the next event
    // is counted to the previous one (nested events included).
    void note(QObject *receiver, QEvent *event)
    {
        const qint64 now = m_clock.nsecsElapsed();
        if (!m_lastName.isEmpty() && now - m_lastEvent > m_longestRunNs) {
            m_longestRunNs = now - m_lastEvent;
            m_longestRun = m_lastName + ' ' + QByteArray::number(double(m_longestRunNs) / 1e6, 'f', 1) + "ms";
        }
        m_lastEvent = now;
        m_lastName = QByteArray(receiver->metaObject()->className()) + ':'
                     + QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
    }

    QElapsedTimer m_clock;
    qint64 m_lastBeat = -1, m_longest = 0, m_launch = 0, m_lastEvent = 0, m_longestRunNs = 0;
    QByteArray m_lastName, m_longestRun, m_culprit;
};

// args: how long to listen (ms). Prints "gap MS WHAT".
const ChildTaskRegistration startStallTask(
    QStringLiteral("start-stall"),
    [](const QStringList &args) {
        if (args.isEmpty())
            return 1;
        const int listenMs = args[0].toInt();
        zovaInitResources();
        AppStyle::apply(*qApp);
        // Nobody is there to read a start-up alert (no meter, for one).
        Alert::setAnswerer([](const Alert::Request &r) -> std::optional<int> { return r.cancelButtonIndex; });
        // The heartbeat beats from before the launch: the launch's own steps run on the main
        // thread from the loop's first turn, as the app's do, and each is timed.
        StallWatch watch;
        qApp->installEventFilter(&watch);
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&heartbeat, &QTimer::timeout, &watch, [&] { watch.beat(); });
        heartbeat.start(5);
        watch.beat();
        AppDelegate::LaunchOptions launch;
        std::unique_ptr<AppDelegate> delegate;
        bool launched = false;
        double checkMs = 0, finishMs = 0, historyMs = 0;
        QTimer::singleShot(0, qApp, [&] {
            QElapsedTimer step;
            step.start();
            launch.problems = AppDelegate::checkBeforeLaunch(&launch.checkStoreContents);
            checkMs = double(step.nsecsElapsed()) / 1e6;
            step.restart();
            delegate = std::make_unique<AppDelegate>();
            delegate->attachToApplication(qApp);
            delegate->didFinishLaunchingWithOptions(launch);
            finishMs = double(step.nsecsElapsed()) / 1e6;
            step.restart();
            if (auto *live = qobject_cast<MainViewController *>(delegate->viewController())) {
                live->historyButtonAction();
                launched = true;
            }
            historyMs = double(step.nsecsElapsed()) / 1e6;
            watch.afterLaunch();
        });
        QTimer::singleShot(listenMs, qApp, &QCoreApplication::quit);
        QApplication::exec();
        qApp->removeEventFilter(&watch);
        if (!launched)
            return 2;
        std::printf("gap %f %f %f %f %f %s\n", watch.longestMs(), watch.launchMs(), checkMs, finishMs, historyMs,
                    watch.culprit().constData());
        std::fflush(stdout);
        delegate.reset();
        StoreService::instance().shutdown();
        Alert::setAnswerer({});
        return 0;
    },
    true);

void MainThreadStall(benchmark::State &state)
{
    const int starts = std::max(1, qEnvironmentVariableIntValue("ZOVA_BENCH_STALL_STARTS") ?: 5);
    const int listenMs = std::max(100, qEnvironmentVariableIntValue("ZOVA_BENCH_STALL_START_MS") ?: 2000);
    std::vector<double> gaps, launches, checks, finishes, histories;
    QByteArray worst;
    double worstMs = -1;
    for (auto _ : state) {
        for (int i = 0; i < starts; ++i) {
            QTemporaryDir home;
            const QByteArray output = runChild(QStringLiteral("start-stall"), {QString::number(listenMs)},
                                               {QStringLiteral("ZOVA_HOME=") + home.path()});
            const int at = output.lastIndexOf("gap ");
            if (at < 0) {
                state.SkipWithError("the app's start did not finish");
                return;
            }
            const QList<QByteArray> f = output.mid(at).trimmed().split(' ');
            const double ms = f.value(1).toDouble();
            gaps.push_back(ms);
            launches.push_back(f.value(2).toDouble());
            checks.push_back(f.value(3).toDouble());
            finishes.push_back(f.value(4).toDouble());
            histories.push_back(f.value(5).toDouble());
            if (ms > worstMs)
                worstMs = ms, worst = f.mid(6).join(' ');
        }
    }
    addSpreadCounters(state, "longest_gap_ms", gaps);
    addSpreadCounters(state, "launch_gap_ms", launches);
    state.counters["launch_check_ms"] = spreadOf(checks).median;
    state.counters["launch_finish_ms"] = spreadOf(finishes).median;
    state.counters["launch_history_ms"] = spreadOf(histories).median;
    state.SetLabel(worst.toStdString());
}
BENCHMARK(MainThreadStall)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
