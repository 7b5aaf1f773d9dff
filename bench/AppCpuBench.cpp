// What the running app costs a core with a meter sending ten readings a second: the whole app
// (application delegate, window, live screen, link, store service and outbox) in a fresh
// process of its own, the meter a meter-sim process on a pseudo-terminal. Each round measures
// the app's CPU time (every thread of it) over windows of some seconds, first showing the
// readings (idle), then while an automatic recording takes every reading; the rounds are
// repeated and each figure is reported as the median of all windows with its range.
// Each round also runs zova-baseline-meter (bench/baseline: a label and a 100-point trend
// line fed by the same meter, decoder and Qt) on a meter of its own, before or after the app
// by turns, so both meet the same load.
//   zova-bench --benchmark_filter=AppCpu
// Counters: idle_pct and recording_pct (percent of one core), each with _lo and _hi; rss_kb_added
// (resident memory gained over the recording's windows, median of the rounds); windows;
// baseline_pct (with _lo and _hi); idle_ratio and recording_ratio (the app's median over the
// baseline's).
// AppReadingCost runs one round of the app under callgrind and counts the instructions a
// reading costs (every thread), idle and recording: idle_ir and recording_ir, with the readings
// counted (needs valgrind; ZOVA_BENCH_COST_S, 20, sets the seconds of each state).
// ZOVA_BENCH_CPU_ROUNDS (3), ZOVA_BENCH_CPU_WINDOWS (6 a state) and ZOVA_BENCH_CPU_WINDOW_S (5)
// set the sizes; ZOVA_BENCH_CPU_NOTICE=1 leaves the mains notice up throughout; ZOVA_BENCH_CPU_PAINTS=1
// writes how often each widget painted to stderr. It runs on the platform zova-bench runs on (offscreen unless QT_QPA_PLATFORM
// says otherwise, e.g. xcb under xvfb-run, where drawing also pays for the X server's copy).
#include "BenchSupport.h"
#include "LiveAppHarness.h"
#include "ProcessCpu.h"

#include "AppStyle.h"
#include "ImageButton.h"
#include "MeterSimProcess.h"
#include "RecordingSession.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QHash>
#include <QPaintEvent>
#include <QWidget>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextStream>

#include "BTDataManager.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <valgrind/callgrind.h>


#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using processcpu::cpuSeconds;
using processcpu::runFor;

int settingOr(const char *name, int fallback)
{
    const int value = qEnvironmentVariableIntValue(name);
    return value > 0 ? value : fallback;
}


bool runUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        runFor(50);
    return done();
}

// Percent of one core over each of `count` windows of `seconds`.
std::vector<double> windows(int count, int seconds)
{
    std::vector<double> shares;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer wall;
        wall.start();
        const double before = cpuSeconds();
        runFor(seconds * 1000);
        shares.push_back(100.0 * (cpuSeconds() - before) / (double(wall.nsecsElapsed()) / 1e9));
    }
    return shares;
}

void print(QTextStream &out, const char *label, const std::vector<double> &values)
{
    out << label;
    for (double v : values)
        out << ' ' << v;
    out << '\n';
}

// Instructions of a state under callgrind: counted from here until the dump named `name`;
// prints "readings NAME N", the readings the app took meanwhile.
void countedState(QTextStream &out, const char *name, int seconds)
{
    qint64 readings = 0;
    const auto listener = BTDataManager::defaultManager().addListener([&readings](const ReadingRecord &) { ++readings; });
    CALLGRIND_ZERO_STATS;
    runFor(seconds * 1000);
    CALLGRIND_DUMP_STATS_AT(name);
    BTDataManager::defaultManager().removeListener(listener);
    out << "readings " << name << ' ' << readings << '\n';
}

// Counts the paints of each widget while installed, to name what repaints at each reading.
class PaintCounter : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *w = static_cast<QWidget *>(watched);
            const QRect at(w->mapTo(w->window(), QPoint(0, 0)), w->size());
            const QRect area = static_cast<QPaintEvent *>(event)->region().boundingRect();
            ++counts[QStringLiteral("%1 %2 %3,%4 %5x%6 (%7x%8)")
                         .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                         .arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height())
                         .arg(area.width()).arg(area.height())];
        }
        return false;
    }
    QHash<QString, int> counts;
};

// args: the meter's device, windows a state, seconds a window. Prints "idle ...",
// "recording ..." (percent of a core per window) and "rss_kb BEFORE AFTER".
const ChildTaskRegistration appCpuTask(
    QStringLiteral("app-cpu"),
    [](const QStringList &args) {
        if (args.size() < 3)
            return 1;
        AppStyle::apply(*qApp);
        UserDefaults &settings = UserDefaults::standardUserDefaults();
        settings.setString(QStringLiteral("auto_record"), QStringLiteral("1"));
        settings.setString(QStringLiteral("START_RECORD_MODE"), QStringLiteral("MANUAL"));
        settings.setString(QStringLiteral("RECORDING_TIMER_MODE"), QStringLiteral("OFF"));
        settings.setString(QStringLiteral("sample_rate"), QStringLiteral("1/10"));
        settings.setString(QStringLiteral("sample_size"), QStringLiteral("1000000"));
        LiveApp app(args[0], QStringLiteral("VK-7370"));
        app.delegate().attachToApplication(qApp);
        MainViewController *screen = app.screen();
        if (!screen)
            return 2;
        const auto linked = [screen] {
            return screen->bluetoothConnect && screen->readingModel().dataInfoDictionary.has_value();
        };
        if (!runUntil(linked, 10000))
            return 3;
        const int count = args[1].toInt(), seconds = args[2].toInt();
        // The mains notice covers the screen at every start until its button takes it away:
        // a person does that first (nothing under it can be touched), so the figures are of
        // the screen they then use, unless asked to leave it up as some never take it away.
        const bool noticeUp = args.size() > 3 && args[3] == QLatin1String("notice");
        if (!noticeUp && screen->_warningView->isVisible())
            screen->_warn220ComBtn->click();
        QTextStream out(stdout);
        runFor(3000); // the link's start and the first readings settle
        PaintCounter paints;
        const bool countPaints = qEnvironmentVariableIntValue("ZOVA_BENCH_CPU_PAINTS") > 0;
        if (countPaints)
            qApp->installEventFilter(&paints);
        // Under callgrind (AppReadingCost) the count is of instructions, not time.
        const bool counting = RUNNING_ON_VALGRIND;
        if (counting) {
            CALLGRIND_START_INSTRUMENTATION;
            runFor(2000);
            countedState(out, "idle", seconds);
        } else {
            print(out, "idle", windows(count, seconds));
        }

        RecordingSession &recording = screen->recording();
        recording.recordKey(RecordingSession::Key::Portrait, true);
        screen->_addRecordNameTextField->setText(QStringLiteral("Cpu"));
        screen->addViewSaveButtonAction();
        recording.recordKey(RecordingSession::Key::Portrait, true);
        if (!runUntil([&] { return screen->detailDataArray.size() >= 10; }, 10000))
            return 4;
        runFor(2000);
        const long before = statusKB("VmRSS");
        if (counting)
            countedState(out, "recording", seconds);
        else
            print(out, "recording", windows(count, seconds));
        out << "rss_kb " << before << ' ' << statusKB("VmRSS") << '\n';
        out << "samples " << screen->detailDataArray.size() << '\n';
        // On stderr: what repainted over both states, most often first.
        for (auto it = paints.counts.cbegin(); it != paints.counts.cend(); ++it)
            std::fprintf(stderr, "paints %d %s\n", it.value(), qPrintable(it.key()));
        out.flush();
        return 0;
    },
    true);

void AppCpu(benchmark::State &state)
{
    const int rounds = settingOr("ZOVA_BENCH_CPU_ROUNDS", 3);
    const int count = settingOr("ZOVA_BENCH_CPU_WINDOWS", 6);
    const int seconds = settingOr("ZOVA_BENCH_CPU_WINDOW_S", 5);
    const bool noticeUp = qEnvironmentVariableIntValue("ZOVA_BENCH_CPU_NOTICE") > 0;
    if (!MeterSimProcess::available()) {
        state.SkipWithError("meter-sim was not built");
        return;
    }
    const QString baselineProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/zova-baseline-meter");
    if (!QFile::exists(baselineProgram)) {
        state.SkipWithError("zova-baseline-meter was not built");
        return;
    }
    std::vector<double> idle, recording, added, baseline;
    // The baseline over as many windows as the app's two states, on a meter of its own.
    const auto runBaseline = [&]() -> bool {
        MeterSimProcess meter;
        if (!meter.startOnPty(7370, 10))
            return false;
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(baselineProgram, {meter.firstLine(), QString::number(2 * count), QString::number(seconds)});
        if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return false;
        meter.stop();
        for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f[0] == "cpu")
                for (qsizetype i = 1; i < f.size(); ++i)
                    baseline.push_back(f[i].toDouble());
        }
        return true;
    };
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            // Before the app in even rounds, after it in odd ones.
            if (round % 2 == 0 && !runBaseline()) {
                state.SkipWithError("the baseline's round did not finish");
                return;
            }
            MeterSimProcess meter;
            if (!meter.startOnPty(7370, 10)) {
                state.SkipWithError("meter-sim did not start");
                return;
            }
            // A home of its own: a round ends with its recording still held for the next start.
            QTemporaryDir home;
            const QByteArray output =
                runChild(QStringLiteral("app-cpu"), {meter.firstLine(), QString::number(count), QString::number(seconds),
                                   noticeUp ? QStringLiteral("notice") : QStringLiteral("gone")},
                         {QStringLiteral("ZOVA_HOME=") + home.path()});
            meter.stop();
            const QList<QByteArray> lines = output.split('\n');
            bool complete = false;
            for (const QByteArray &line : lines) {
                const QList<QByteArray> f = line.split(' ');
                std::vector<double> values;
                for (qsizetype i = 1; i < f.size(); ++i)
                    values.push_back(f[i].toDouble());
                if (f[0] == "idle")
                    idle.insert(idle.end(), values.begin(), values.end());
                else if (f[0] == "recording")
                    recording.insert(recording.end(), values.begin(), values.end());
                else if (f[0] == "rss_kb" && values.size() == 2)
                    added.push_back(values[1] - values[0]), complete = true;
            }
            if (!complete) {
                state.SkipWithError("the app's round did not finish");
                return;
            }
            if (round % 2 == 1 && !runBaseline()) {
                state.SkipWithError("the baseline's round did not finish");
                return;
            }
        }
    }
    addSpreadCounters(state, "idle_pct", idle);
    addSpreadCounters(state, "recording_pct", recording);
    addSpreadCounters(state, "baseline_pct", baseline);
    const double plain = spreadOf(baseline).median;
    state.counters["idle_ratio"] = plain > 0 ? spreadOf(idle).median / plain : 0;
    state.counters["recording_ratio"] = plain > 0 ? spreadOf(recording).median / plain : 0;
    state.counters["rss_kb_added"] = spreadOf(added).median;
    state.counters["windows"] = double(idle.size());
    state.counters["load"] = machineLoad();
}
BENCHMARK(AppCpu)->Iterations(1)->Unit(benchmark::kSecond);

// The instructions in a callgrind dump of this run named `name` ("totals:" of its file).
double dumpedInstructions(const QString &folder, const QString &name)
{
    const QStringList files = QDir(folder).entryList({QStringLiteral("callgrind.out*")}, QDir::Files);
    for (const QString &file : files) {
        QFile f(folder + QLatin1Char('/') + file);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        bool named = false;
        while (!f.atEnd()) {
            const QByteArray line = f.readLine().trimmed();
            if (line.startsWith("desc: Trigger:") && line.endsWith(": " + name.toLatin1()))
                named = true;
            else if (named && (line.startsWith("totals:") || line.startsWith("summary:")))
                return line.split(' ').value(1).toDouble();
        }
    }
    return 0;
}

void AppReadingCost(benchmark::State &state)
{
    const int seconds = settingOr("ZOVA_BENCH_COST_S", 20);
    if (!MeterSimProcess::available() || QStandardPaths::findExecutable(QStringLiteral("valgrind")).isEmpty()) {
        state.SkipWithError("meter-sim or valgrind is missing");
        return;
    }
    for (auto _ : state) {
        MeterSimProcess meter;
        if (!meter.startOnPty(7370, 10)) {
            state.SkipWithError("meter-sim did not start");
            return;
        }
        QTemporaryDir home, dumps;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZOVA_HOME"), home.path());
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.setWorkingDirectory(dumps.path());
        p.start(QStringLiteral("valgrind"),
                {QStringLiteral("--tool=callgrind"), QStringLiteral("--instr-atstart=no"),
                 QStringLiteral("--callgrind-out-file=") + dumps.path() + QStringLiteral("/callgrind.out"),
                 QStringLiteral("-q"), QCoreApplication::applicationFilePath(), QStringLiteral("--child"),
                 QStringLiteral("app-cpu"), meter.firstLine(), QStringLiteral("1"), QString::number(seconds),
                 QStringLiteral("gone")});
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            state.SkipWithError("the app under callgrind did not finish");
            return;
        }
        meter.stop();
        for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() == 3 && f[0] == "readings" && f[2].toDouble() > 0) {
                const QString name = QString::fromLatin1(f[1]);
                state.counters[f[1].toStdString() + "_ir"] = dumpedInstructions(dumps.path(), name) / f[2].toDouble();
                state.counters[f[1].toStdString() + "_readings"] = f[2].toDouble();
            }
        }
    }
    state.counters["load"] = machineLoad();
}
BENCHMARK(AppReadingCost)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
