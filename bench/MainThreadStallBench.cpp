// How long the main thread stops answering in the first seconds of a start, with nothing
// else asked: a 5 ms heartbeat on the main thread, the app started as `zova` starts it on an
// empty home, History opened at once, as a person does. Each start runs in a fresh process.
//   zova-bench --benchmark_filter=MainThreadStall
// Counters: longest_gap_ms (median of the starts, with _lo and _hi), the longest silence between
// two heartbeats over the first seconds after the launch; launch_gap_ms, the longest silence
// from the loop's first turn, where the launch begins, until History is open (a click of its
// own after the launch's last turn), and the steps' medians: launch_check_ms (the store's check
// before launch), launch_finish_ms (the window and screens made, over the launch's turns),
// launch_history_ms (History opened);
// launch_cpu_ms (with _lo and _hi), the main thread's own time from the launch's start until
// History is open (the first paints included), which a busy machine does not stretch;
// launch_own_gap_ms, the launch's longest silence less the time the thread waited for a core
// in it (what the app made of it); launch_turn_cpu_ms (with _lo and _hi), the most CPU time
// the thread spent between two heartbeats of the launch: the longest turn it gave nothing
// else, which a busy machine stretches into a silence. The label names what
// ran in the slowest start's longest gap: the receiver's class and the event Qt delivered last
// before the silence (a queued call, a timer, a paint...).
// ZOVA_BENCH_STALL_STARTS (5) and ZOVA_BENCH_STALL_START_MS (2000) set the sizes.
//
// MainThreadStallDuringExport: the same heartbeat while the app's own flows export: a project
// CSV through CsvExportFlow::startProject (save) and Export all through BulkExportFlow (into
// Documents), each in a fresh process on the same store, interleaved. Counters project_gap_ms
// and all_gap_ms (median, _lo, _hi) are the longest silences from the ask to the result; the
// label names what ran in the slowest of each; project_csv_mb and history_csv_mb are the files'
// sizes. The store holds a project of ZOVA_BENCH_STALL_PROJECT_READINGS (1,000,000) readings
// in 100 records and recordings of 1,000 holding ZOVA_BENCH_STALL_HISTORY_READINGS (1,000,000;
// 19000000 for the 20 M case); ZOVA_BENCH_STALL_EXPORTS (3) sets the repeats.
//
// MainThreadStallDuringIndexBuild: the same heartbeat over a start on an older store (no
// indexes), the app launched as `zova` launches it, from the index build's start until it has
// ended and what was asked a second into it has answered: a 10,000-reading recording taken from
// the build's start (500 readings every 20 ms into the outbox), saved as the live screen saves a
// finished one, a preset add and History opened. Counters build_gap_ms (median, _lo, _hi), the longest silence; build_s,
// save_ms and preset_ms, the build's length and the answers' times; save_call_ms and
// history_call_ms, the most the save's hand-over and History's opening took on the main thread.
// The label names what ran in the slowest. The store holds ZOVA_BENCH_STALL_INDEX_READINGS (4,000,000) readings; each of
// ZOVA_BENCH_STALL_BUILDS (4) starts is a fresh process on it with the indexes dropped again.
#include "BenchSupport.h"
#include "ProcessCpu.h"

#include "Alert.h"
#include "AppDelegate.h"
#include "AppStyle.h"
#include "BulkExportFlow.h"
#include "CsvExportFlow.h"
#include "DB.h"
#include "MainViewController.h"
#include "RecordingReadings.h"
#include "RecordingSave.h"
#include "RecordingStore.h"
#include "StoreService.h"
#include "StoreTestAccess.h"
#include "RecordStoreCheck.h"
#include "StoreUpkeep.h"
#include "ZOVADBManager.h"
#include "ZovaResources.h"

#include <sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QEvent>
#include <QMainWindow>
#include <QMetaEnum>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

#include <memory>

namespace {

// The app's resources and style, as `zova` sets them up before anything is shown.
void setUpAsTheApp()
{
    zovaInitResources();
    AppStyle::apply(*qApp);
}

// A receiver as the label names it: its class, its name when it has one, and for helpers
// (timers, notifiers, plain objects) the class of the object that owns it.
QByteArray receiverName(const QObject *receiver)
{
    QByteArray name = receiver->metaObject()->className();
    if (!receiver->objectName().isEmpty())
        name += '(' + receiver->objectName().toUtf8() + ')';
    if (receiver->parent() && !receiver->isWidgetType())
        name += '@' + QByteArray(receiver->parent()->metaObject()->className());
    return name;
}

// The main thread's own CPU time and its time waiting for a core (runnable, the machine's
// other work ahead of it), as the scheduler counts them; the rest of a gap it was blocked
// (a lock, a read, a sleep, or idle in the event loop).
struct ThreadUse
{
    qint64 cpuNs = 0, queuedNs = 0;
    static ThreadUse now()
    {
        ThreadUse u;
        if (FILE *f = std::fopen("/proc/thread-self/schedstat", "r")) {
            long long cpu = 0, queued = 0;
            if (std::fscanf(f, "%lld %lld", &cpu, &queued) == 2)
                u.cpuNs = cpu, u.queuedNs = queued;
            std::fclose(f);
        }
        return u;
    }
};

// A 5 ms heartbeat on the main thread and a watch on every event the application delivers:
// the longest silence between two beats, and each silence over 50 ms named by the event
// that kept the thread longest in it (receiver and event type), with the thread's own CPU
// time in it, its time waiting for a core and the rest, blocked: a silence the thread spent
// working or blocked inside an event is the app's; one spent waiting for a core is the
// machine's.
class StallWatch : public QObject
{
public:
    static constexpr qint64 NamedNs = 50000000;

    StallWatch() { m_clock.start(); }

    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        note(receiver, event);
        return false;
    }
    // Watches the application's events and beats every 5 ms.
    void listen()
    {
        qApp->installEventFilter(this);
        m_heartbeat.setObjectName(QStringLiteral("heartbeat")); // a gap after it was idle
        m_heartbeat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_heartbeat, &QTimer::timeout, this, [this] { beat(); });
        m_heartbeat.start(5);
    }
    // The heartbeat: the longest time since the previous beat is the gap.
    void beat()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const ThreadUse use = ThreadUse::now();
        if (m_lastBeat >= 0) {
            const qint64 gap = now - m_lastBeat;
            if (gap > m_longest) {
                m_longest = gap;
                m_culprit = m_longestRun;
            }
            m_longestOwn = std::max(m_longestOwn, gap - (use.queuedNs - m_lastUse.queuedNs));
            m_longestCpu = std::max(m_longestCpu, use.cpuNs - m_lastUse.cpuNs);
            if (gap > NamedNs) {
                ++m_named;
                if (gap > 2 * NamedNs)
                    ++m_over100;
                // The longest few are kept, the longest first.
                m_gaps.push_back({gap, QByteArray::number(double(gap) / 1e6, 'f', 0) + "ms["
                                           + (m_longestRun.isEmpty() ? QByteArray("no event") : m_longestRun) + " cpu "
                                           + QByteArray::number(double(use.cpuNs - m_lastUse.cpuNs) / 1e6, 'f', 0)
                                           + " queued "
                                           + QByteArray::number(double(use.queuedNs - m_lastUse.queuedNs) / 1e6, 'f', 0)
                                           + " blocked "
                                           + QByteArray::number(double(gap - (use.cpuNs - m_lastUse.cpuNs)
                                                                       - (use.queuedNs - m_lastUse.queuedNs))
                                                                    / 1e6,
                                                                'f', 0)
                                           + ']'});
                std::sort(m_gaps.begin(), m_gaps.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
                if (m_gaps.size() > 4)
                    m_gaps.pop_back();
            }
        }
        m_lastBeat = now;
        m_lastUse = use;
        m_longestRun.clear();
        m_longestRunNs = 0;
    }
    // The gap the launch made is kept apart from the longest one after it.
    void afterLaunch()
    {
        beat();
        m_launch = m_longest;
        m_launchOwn = m_longestOwn;
        m_launchCpu = m_longestCpu;
        m_launchNamed.clear();
        for (const auto &g : m_gaps)
            m_launchNamed += ";launch:" + g.second;
        m_longest = m_longestOwn = m_longestCpu = 0;
        m_culprit.clear();
        m_gaps.clear();
        m_named = m_over100 = 0;
    }
    // The longest gap so far, ms; the next ones are counted anew (the gaps named are kept).
    double split()
    {
        beat();
        const double ms = longestMs();
        m_longest = 0;
        return ms;
    }
    double longestMs() const { return double(m_longest) / 1e6; }
    double launchMs() const { return double(m_launch) / 1e6; }
    // The launch's longest gap less the time the thread waited for a core in it.
    double launchOwnMs() const { return double(m_launchOwn) / 1e6; }
    // The most CPU time the thread spent between two beats of the launch.
    double launchTurnCpuMs() const { return double(m_launchCpu) / 1e6; }
    QByteArray culprit() const { return m_culprit.isEmpty() ? QByteArray("-") : m_culprit; }
    int over100() const { return m_over100; }
    // The longest gap less the time the thread waited for a core in it: what the app made.
    double longestOwnMs() const { return double(m_longestOwn) / 1e6; }
    // Every gap over 50 ms after the launch (the longest few named), then the launch's, one word.
    QByteArray named() const
    {
        QByteArray out = QByteArray::number(m_named) + "_over_50ms";
        for (const auto &g : m_gaps)
            out += ';' + g.second;
        out += m_launchNamed;
        return out.replace(' ', '_');
    }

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
        m_lastName = receiverName(receiver) + ':' + QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
    }

    QElapsedTimer m_clock;
    QTimer m_heartbeat;
    qint64 m_lastBeat = -1, m_longest = 0, m_longestOwn = 0, m_longestCpu = 0, m_launch = 0, m_launchOwn = 0,
           m_launchCpu = 0, m_lastEvent = 0, m_longestRunNs = 0;
    ThreadUse m_lastUse;
    int m_named = 0, m_over100 = 0;
    std::vector<std::pair<qint64, QByteArray>> m_gaps;
    QByteArray m_lastName, m_longestRun, m_culprit, m_launchNamed;
};

// What a child prints after its figures: each gap over 50 ms named, then what ran in the
// longest, one word.
QByteArray watchLabel(const StallWatch &watch)
{
    return watch.named() + "|longest:" + watch.culprit().replace(' ', '_');
}

// The figures every child prints last: gaps over 100 ms, the longest own gap, the label.
QByteArray watchTail(const StallWatch &watch)
{
    return QByteArray::number(watch.over100()) + ' ' + QByteArray::number(watch.longestOwnMs(), 'f', 3) + ' '
           + watchLabel(watch);
}

// The baseline each case is set beside, in the same run: the heartbeat alone in a fresh
// process of the same Qt, style and platform, nothing else asked, for as long as the case
// listened. Its gaps are the machine's (its load, its scheduler), not the app's.
// args: how long to listen (ms). Prints "gap MS OVER_100 LABEL".
const ChildTaskRegistration baselineStallTask(
    QStringLiteral("stall-baseline"),
    [](const QStringList &args) {
        setUpAsTheApp();
        QWidget window; // a window drawn, as the app has
        window.resize(400, 300);
        window.show();
        StallWatch watch;
        watch.listen();
        QTimer::singleShot(0, qApp, [&] { watch.afterLaunch(); });
        QTimer::singleShot(std::max(100, args.value(0).toInt()), qApp, &QCoreApplication::quit);
        QApplication::exec();
        watch.beat();
        qApp->removeEventFilter(&watch);
        std::printf("gap %f %s\n", watch.longestMs(), watchTail(watch).constData());
        std::fflush(stdout);
        return 0;
    },
    true);

// The baseline's gaps over a run of the case: one baseline child as long as the case's child
// ran, run right after it.
struct Baseline
{
    std::vector<double> gaps;
    QByteArray worst;
    double worstMs = -1;
    // Runs `child` timed, then the baseline for as long; the child's output.
    QByteArray around(const std::function<QByteArray()> &child)
    {
        QElapsedTimer t;
        t.start();
        const QByteArray out = child();
        const qint64 ms = std::min<qint64>(t.elapsed(), 20000);
        const QByteArray base = runChild(QStringLiteral("stall-baseline"), {QString::number(ms)});
        const int at = base.lastIndexOf("gap ");
        if (at >= 0) {
            const QList<QByteArray> f = base.mid(at).trimmed().split(' ');
            gaps.push_back(f.value(1).toDouble());
            if (gaps.back() > worstMs)
                worstMs = gaps.back(), worst = f.value(4);
        }
        return out;
    }
    void report(benchmark::State &state, std::string *label) const
    {
        addSpreadCounters(state, "baseline_gap_ms", gaps);
        *label += " || baseline: " + worst.toStdString();
    }
};

// A child set up as `zova` sets itself up, nobody there to read an alert (a start-up one for
// want of a meter), the watch listening from here on.
void watchedAsTheApp(StallWatch &watch)
{
    setUpAsTheApp();
    Alert::setAnswerer([](const Alert::Request &r) -> std::optional<int> { return r.cancelButtonIndex; });
    watch.listen();
}

// The app launched as `zova` launches it, each step timed: the checks before the window, then
// the window and its screens; History opened as a person opens it.
struct AppLaunch
{
    std::unique_ptr<AppDelegate> delegate;
    MainViewController *live = nullptr;
    QElapsedTimer launchClock;
    double checkMs = 0, finishMs = 0, historyMs = 0;

    // `done` runs once the launch's last turn has.
    void launch(const std::function<void()> &done = {})
    {
        AppDelegate::LaunchOptions options;
        options.inTurns = true;
        launchClock.start();
        options.problems = AppDelegate::checkBeforeLaunch(&options.checkStoreContents);
        checkMs = double(launchClock.nsecsElapsed()) / 1e6;
        launchClock.restart();
        delegate = std::make_unique<AppDelegate>();
        delegate->attachToApplication(qApp);
        QObject::connect(delegate.get(), &AppDelegate::launchFinished, delegate.get(), [this, done] {
            finishMs = double(launchClock.nsecsElapsed()) / 1e6;
            live = qobject_cast<MainViewController *>(delegate->viewController());
            if (done)
                done();
        });
        delegate->didFinishLaunchingWithOptions(options);
    }
    void openHistory()
    {
        // Asked before the launch's last turn (as the store's upkeep starts), the screen is up.
        if (!live && delegate)
            live = qobject_cast<MainViewController *>(delegate->viewController());
        QElapsedTimer step;
        step.start();
        if (live)
            live->historyButtonAction();
        historyMs = double(step.nsecsElapsed()) / 1e6;
    }
};

// args: how long to listen (ms). Prints "gap MS WHAT".
const ChildTaskRegistration startStallTask(
    QStringLiteral("start-stall"),
    [](const QStringList &args) {
        if (args.isEmpty())
            return 1;
        const int listenMs = args[0].toInt();
        setUpAsTheApp();
        // Nobody is there to read a start-up alert (no meter, for one).
        Alert::setAnswerer([](const Alert::Request &r) -> std::optional<int> { return r.cancelButtonIndex; });
        // The heartbeat beats from before the launch: the launch's own steps run on the main
        // thread from the loop's first turn, as the app's do, and each is timed; whatever the
        // launch leaves to later turns runs among the heartbeats.
        StallWatch watch;
        watch.listen();
        watch.beat();
        AppLaunch app;
        double launchCpuMs = 0;
        QTimer::singleShot(0, qApp, [&] {
            const double cpu = processcpu::threadCpuMs();
            // History as a person opens it: a click of its own once the window is up; the launch
            // ends with History open, and its gap is the longest silence till then.
            app.launch([&, cpu] {
                QTimer::singleShot(0, qApp, [&, cpu] {
                    app.openHistory();
                    launchCpuMs = processcpu::threadCpuMs() - cpu;
                    watch.afterLaunch();
                });
            });
        });
        QTimer::singleShot(listenMs, qApp, &QCoreApplication::quit);
        QApplication::exec();
        qApp->removeEventFilter(&watch);
        if (!app.live)
            return 2;
        std::printf("gap %f %f %f %f %f %f %f %f %s\n", watch.longestMs(), watch.launchMs(), app.checkMs, app.finishMs,
                    app.historyMs, launchCpuMs, watch.launchOwnMs(), watch.launchTurnCpuMs(),
                    watchTail(watch).constData());
        std::fflush(stdout);
        app.delegate.reset();
        StoreService::instance().shutdown();
        Alert::setAnswerer({});
        return 0;
    },
    true);

// The fields of a child's last "gap ..." line; empty when it printed none.
QList<QByteArray> gapLine(const QByteArray &output)
{
    const int at = output.lastIndexOf("gap ");
    return at < 0 ? QList<QByteArray>() : output.mid(at).trimmed().split(' ');
}

// The figures of repeated children's "gap ..." lines: `count` numbers after "gap", the first the
// longest silence, then what ran in the slowest.
struct GapLines
{
    explicit GapLines(int count) : figures(size_t(count)) {}
    // False when the child printed no line.
    bool add(const QList<QByteArray> &f)
    {
        if (f.isEmpty())
            return false;
        for (size_t i = 0; i < figures.size(); ++i)
            figures[i].push_back(f.value(qsizetype(i) + 1).toDouble());
        if (figures[0].back() > worstMs)
            worstMs = figures[0].back(), worst = f.mid(qsizetype(figures.size()) + 1).join(' ');
        return true;
    }
    // The last two figures are the child's count of gaps over 100 ms and its longest own gap
    // (less the time waiting for a core); the label names the gaps of the slowest child and
    // the baseline's.
    void report(benchmark::State &state, const Baseline &baseline) const
    {
        double over = 0;
        for (double n : figures[figures.size() - 2])
            over += n;
        state.counters["gaps_over_100ms"] = over;
        addSpreadCounters(state, "own_gap_ms", figures.back());
        std::string label = worst.toStdString();
        baseline.report(state, &label);
        state.SetLabel(label);
    }
    std::vector<std::vector<double>> figures;
    QByteArray worst;
    double worstMs = -1;
};

void MainThreadStall(benchmark::State &state)
{
    const int starts = std::max(1, qEnvironmentVariableIntValue("ZOVA_BENCH_STALL_STARTS") ?: 5);
    const int listenMs = std::max(100, qEnvironmentVariableIntValue("ZOVA_BENCH_STALL_START_MS") ?: 2000);
    GapLines lines(10);
    Baseline baseline;
    for (auto _ : state) {
        for (int i = 0; i < starts; ++i) {
            QTemporaryDir home;
            if (!lines.add(gapLine(baseline.around([&] {
                    return runChild(QStringLiteral("start-stall"), {QString::number(listenMs)},
                                    {QStringLiteral("ZOVA_HOME=") + home.path()});
                })))) {
                state.SkipWithError("the app's start did not finish");
                return;
            }
        }
    }
    addSpreadCounters(state, "longest_gap_ms", lines.figures[0]);
    addSpreadCounters(state, "launch_gap_ms", lines.figures[1]);
    state.counters["launch_check_ms"] = spreadOf(lines.figures[2]).median;
    state.counters["launch_finish_ms"] = spreadOf(lines.figures[3]).median;
    state.counters["launch_history_ms"] = spreadOf(lines.figures[4]).median;
    addSpreadCounters(state, "launch_cpu_ms", lines.figures[5]);
    addSpreadCounters(state, "launch_own_gap_ms", lines.figures[6]);
    addSpreadCounters(state, "launch_turn_cpu_ms", lines.figures[7]);
    lines.report(state, baseline);
}
BENCHMARK(MainThreadStall)->Iterations(1)->Unit(benchmark::kSecond);

qint64 sizeFromEnvironment(const char *name, qint64 fallback)
{
    const qint64 wanted = qEnvironmentVariable(name).toLongLong();
    return wanted > 0 ? wanted : fallback;
}

bool runSql(sqlite3 *db, const QByteArray &sql)
{
    return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// args: project readings, history readings, and "older" for a store without the indexes (an
// older store). Fills the home's store in bulk.
const ChildTaskRegistration exportFillTask(
    QStringLiteral("export-stall-fill"),
    [](const QStringList &args) {
        const QByteArray project = args.value(0).toLatin1(), history = args.value(1).toLatin1();
        StoreService::instance().closeConnections();
        QFile::remove(DB::databaseFilePath());
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(DB::databaseFilePath()).constData(), &db);
        bool ok = runSql(db, "PRAGMA synchronous=OFF") && runSql(db, "BEGIN");
        for (const char *table : ZOVADBManager::tableStatements())
            ok = ok && runSql(db, table);
        ok = ok
             && runSql(db, "WITH RECURSIVE k(x) AS (VALUES(0) UNION ALL SELECT x+1 FROM k LIMIT " + project + "+" + history
                               + ") INSERT INTO tb_History_detail(recordNumble,value,valueName,recordTime,historyRecordID,"
                                 "engineerID,engineerRecordID,valueUnit,valueExtra,valueType) SELECT x%1000, x*0.001, "
                                 "'stall_'||x, '2026-12-12 10:00:00', CASE WHEN x < " + history + " THEN x/1000+1 ELSE -1 END, "
                                 "CASE WHEN x < " + history + " THEN -1 ELSE 1 END, CASE WHEN x < " + history
                               + " THEN -1 ELSE x%100+1 END, 'V', printf('%.3f', x*0.001), 'DC' FROM k")
             && runSql(db, "INSERT INTO tb_History(historyRecordID,recordName,recordMode,sampleRate,sampleSize,recordDate,"
                           "recordType,recordCount) SELECT historyRecordID, 'stall', 'Auto', '1', count(*), "
                           "'2026-12-12 10:00:00', 'V', count(*) FROM tb_History_detail WHERE historyRecordID <> -1 "
                           "GROUP BY historyRecordID")
             && runSql(db, "INSERT INTO tb_Engineer(engineerID,engineerName,projectRecordCount) VALUES(1,'stall project','100')")
             && runSql(db, "WITH RECURSIVE k(x) AS (VALUES(1) UNION ALL SELECT x+1 FROM k LIMIT 100) INSERT INTO "
                           "tb_Engineer_record(engineerRecordID,engineerRecordName,engineerID,engineerRecordCount) "
                           "SELECT x, 'record '||x, 1, '1' FROM k")
             && runSql(db, "COMMIT");
        sqlite3_close(db);
        if (args.value(2) != QStringLiteral("older"))
            ok = ok && StoreTestAccess::writer().createIndexes();
        StoreService::instance().shutdown();
        std::printf("filled %d\n", ok ? 1 : 0);
        std::fflush(stdout);
        return ok ? 0 : 1;
    });

// args: "project" or "all". Prints "gap MS WHAT" once the flow's result is back.
const ChildTaskRegistration exportStallTask(
    QStringLiteral("export-stall"),
    [](const QStringList &args) {
        const bool all = args.value(0) == QStringLiteral("all");
        setUpAsTheApp();
        bool answered = false;
        Alert::setAnswerer([&](const Alert::Request &r) -> std::optional<int> {
            answered = true;
            return r.cancelButtonIndex;
        });
        const ZOVAEngineerModel project = StoreTestAccess::writer().getEngineerByEngineerID(1);
        QWidget screen;
        BulkExportFlow bulk;
        StallWatch watch;
        watch.listen();
        bool done = false;
        QTimer::singleShot(0, qApp, [&] {
            watch.afterLaunch();
            auto over = [&] {
                done = true;
                // The result's alert comes after the overlay goes: let it run, then stop.
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            };
            if (all) {
                BulkExportFlow::View view;
                view.hideOverlay = over;
                view.progress = [](qint64, qint64) {};
                bulk.setView(view);
                bulk.exportToLocalBtnAction(false);
            } else {
                CsvExportFlow::startProject(&screen, 1, project, false, over);
            }
        });
        QApplication::exec();
        watch.beat();
        qApp->removeEventFilter(&watch);
        Alert::setAnswerer({});
        StoreService::instance().shutdown();
        if (!done || !answered)
            return 2;
        const QString written = all ? BulkExportFlow::historyFilePath() : CsvExportFlow::pathFor(project.engineerName);
        std::printf("gap %f %lld %s\n", watch.longestMs(), QFileInfo(written).size(), watchTail(watch).constData());
        std::fflush(stdout);
        return 0;
    },
    true);

void MainThreadStallDuringExport(benchmark::State &state)
{
    const int repeats = int(sizeFromEnvironment("ZOVA_BENCH_STALL_EXPORTS", 3));
    const qint64 projectReadings = sizeFromEnvironment("ZOVA_BENCH_STALL_PROJECT_READINGS", 1000000);
    const qint64 historyReadings = sizeFromEnvironment("ZOVA_BENCH_STALL_HISTORY_READINGS", 1000000);
    QTemporaryDir home;
    const QStringList environment{QStringLiteral("ZOVA_HOME=") + home.path()};
    if (!runChild(QStringLiteral("export-stall-fill"),
                  {QString::number(projectReadings), QString::number(historyReadings)}, environment)
             .contains("filled 1")) {
        state.SkipWithError("the store could not be filled");
        return;
    }
    std::vector<double> gaps[2];
    QByteArray worst[2];
    double worstMs[2] = {-1, -1}, megabytes[2] = {0, 0};
    const QString kinds[2] = {QStringLiteral("project"), QStringLiteral("all")};
    Baseline baseline;
    double over = 0;
    std::vector<double> own;
    for (auto _ : state) {
        for (int i = 0; i < repeats; ++i) {
            for (int k = 0; k < 2; ++k) {
                const QList<QByteArray> f = gapLine(
                    baseline.around([&] { return runChild(QStringLiteral("export-stall"), {kinds[k]}, environment); }));
                if (f.isEmpty()) {
                    state.SkipWithError("an export did not finish");
                    return;
                }
                const double ms = f.value(1).toDouble();
                gaps[k].push_back(ms);
                megabytes[k] = f.value(2).toDouble() / 1e6;
                over += f.value(3).toDouble();
                own.push_back(f.value(4).toDouble());
                if (ms > worstMs[k])
                    worstMs[k] = ms, worst[k] = f.value(5);
            }
        }
    }
    addSpreadCounters(state, "project_gap_ms", gaps[0]);
    addSpreadCounters(state, "all_gap_ms", gaps[1]);
    state.counters["project_csv_mb"] = megabytes[0];
    state.counters["history_csv_mb"] = megabytes[1];
    state.counters["gaps_over_100ms"] = over;
    addSpreadCounters(state, "own_gap_ms", own);
    std::string label = ("project: " + worst[0] + " | all: " + worst[1]).toStdString();
    baseline.report(state, &label);
    state.SetLabel(label);
}
BENCHMARK(MainThreadStallDuringExport)->Iterations(1)->Unit(benchmark::kSecond);

// Makes the home's store an older one again: without the indexes a start builds.
const ChildTaskRegistration indexDropTask(QStringLiteral("index-stall-drop"), [](const QStringList &) {
    StoreService::instance().closeConnections();
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(DB::databaseFilePath()).constData(), &db) == SQLITE_OK;
    for (const QString &name : ZOVADBManager::indexNames())
        ok = ok && runSql(db, "DROP INDEX IF EXISTS " + name.toUtf8());
    sqlite3_close(db);
    std::printf("dropped %d\n", ok ? 1 : 0);
    std::fflush(stdout);
    return ok ? 0 : 1;
});

// A start on an older store: the heartbeat from the index build's start until it has ended and
// what was asked a second into it has answered: a 10,000-reading recording taken meanwhile
// saved as the live screen saves a finished one, a preset added as the Tools tab adds one, History opened. Prints
// "gap MS BUILD_S SAVE_MS PRESET_MS WHAT".
const ChildTaskRegistration indexStallTask(
    QStringLiteral("index-stall"),
    [](const QStringList &) {
        StallWatch watch;
        watchedAsTheApp(watch);
        AppLaunch app;
        QObject asker;
        QElapsedTimer build, asked;
        bool building = false, built = false, overlapped = false, saved = false, added = false;
        double buildS = 0, saveMs = 0, presetMs = 0, saveCallMs = 0;
        // A recording taken meanwhile, its readings into the outbox as they come (500 a turn),
        // then saved as the live screen saves a finished one.
        RecordingSave save;
        save.header = benchRecordingHeader(QStringLiteral("during the build"), 10000);
        std::vector<ZOVAHistoryDetailModel> readings = benchReadings(10000);
        RecordingReadings recording;
        RecordingStore store;
        QTimer taking;
        QObject::connect(&taking, &QTimer::timeout, &asker, [&] {
            for (size_t n = 0; n < 500 && recording.size() < readings.size(); ++n)
                recording.push_back(readings[recording.size()]);
            if (recording.size() == readings.size())
                taking.stop();
        });
        const auto quitWhenDone = [&] {
            if (built && saved && added)
                QTimer::singleShot(300, qApp, &QCoreApplication::quit); // History's answer comes meanwhile
        };
        const auto ask = [&] {
            overlapped = building;
            asked.start();
            save.header.historyRecordCount = QString::number(recording.size());
            const QString file = recording.finish(save, &save.readings, &save.outboxKey);
            store.saveRecording(file, std::move(save), &asker, [&](bool stored) {
                saveMs = double(asked.nsecsElapsed()) / 1e6;
                saved = stored;
                quitWhenDone();
            });
            saveCallMs = double(asked.nsecsElapsed()) / 1e6;
            ZOVAToolModel tool;
            tool.alarmName = QStringLiteral("during the build");
            tool.alarmType = QStringLiteral("V");
            StoreService::instance().write<int32_t>(
                &asker, [tool](ZOVADBManager &db) { return db.addToolByToolModel(tool); }, [&](int32_t id) {
                    presetMs = double(asked.nsecsElapsed()) / 1e6;
                    added = id > 0;
                    quitWhenDone();
                });
            // History as its own click: the asks' own time on the main thread is counted apart.
            QTimer::singleShot(0, &asker, [&] { app.openHistory(); });
        };
        QObject::connect(&StoreService::instance().upkeep(), &StoreUpkeep::stepStarted, &asker,
                         [&](StoreUpkeep::Step step) {
                             if (step == StoreUpkeep::Step::Indexes && !building) {
                                 building = true;
                                 build.start();
                                 // The launch and the first paint are the start's row.
                                 watch.afterLaunch();
                                 recording.begin(StoreService::keptSavesFolder(), save);
                                 taking.start(20);
                                 QTimer::singleShot(1000, &asker, ask);
                             } else if (building && !built) {
                                 built = true;
                                 buildS = double(build.nsecsElapsed()) / 1e9;
                                 quitWhenDone();
                             }
                         });
        QTimer::singleShot(0, qApp, [&] { app.launch(); });
        // A start that builds nothing (the indexes were there) has nothing to wait for.
        QTimer::singleShot(60 * 1000, qApp, [&] {
            if (!building)
                QCoreApplication::quit();
        });
        QTimer::singleShot(10 * 60 * 1000, qApp, &QCoreApplication::quit);
        QApplication::exec();
        watch.beat();
        qApp->removeEventFilter(&watch);
        app.delegate.reset();
        StoreService::instance().shutdown();
        Alert::setAnswerer({});
        if (!app.live || !built || !saved || !added)
            return 2;
        if (!overlapped)
            return 3;
        std::printf("gap %f %f %f %f %f %f %s\n", watch.longestMs(), buildS, saveMs, presetMs, saveCallMs,
                    app.historyMs, watchTail(watch).constData());
        std::fflush(stdout);
        return 0;
    },
    true);

void MainThreadStallDuringIndexBuild(benchmark::State &state)
{
    const int repeats = int(sizeFromEnvironment("ZOVA_BENCH_STALL_BUILDS", 4));
    const qint64 readings = sizeFromEnvironment("ZOVA_BENCH_STALL_INDEX_READINGS", 4000000);
    QTemporaryDir home;
    const QStringList environment{QStringLiteral("ZOVA_HOME=") + home.path()};
    if (!runChild(QStringLiteral("export-stall-fill"),
                  {QString::number(readings / 4), QString::number(readings - readings / 4), QStringLiteral("older")},
                  environment)
             .contains("filled 1")) {
        state.SkipWithError("the store could not be filled");
        return;
    }
    GapLines lines(8);
    Baseline baseline;
    for (auto _ : state) {
        for (int i = 0; i < repeats; ++i) {
            if (i > 0 && !runChild(QStringLiteral("index-stall-drop"), {}, environment).contains("dropped 1")) {
                state.SkipWithError("the store's indexes could not be dropped");
                return;
            }
            if (!lines.add(gapLine(
                    baseline.around([&] { return runChild(QStringLiteral("index-stall"), {}, environment); })))) {
                state.SkipWithError("the build, or what was asked during it, did not end (or it ended within "
                                    "a second: raise ZOVA_BENCH_STALL_INDEX_READINGS)");
                return;
            }
        }
    }
    addSpreadCounters(state, "build_gap_ms", lines.figures[0]);
    addSpreadCounters(state, "build_s", lines.figures[1]);
    addSpreadCounters(state, "save_ms", lines.figures[2]);
    addSpreadCounters(state, "preset_ms", lines.figures[3]);
    state.counters["save_call_ms"] = spreadOf(lines.figures[4]).high;
    state.counters["history_call_ms"] = spreadOf(lines.figures[5]).high;
    lines.report(state, baseline);
}
BENCHMARK(MainThreadStallDuringIndexBuild)->Iterations(1)->Unit(benchmark::kSecond);

// MainThreadStallDuringCheck: the same heartbeat over a start on a damaged store: a page in
// the middle of its readings overwritten, the app launched as `zova` launches it, History
// opened as the whole-file check starts, until the check has found the damage, renewed the
// store and told it. Counters check_gap_ms and renewal_gap_ms (median, _lo, _hi), the longest
// silences before the renewal began and during it; check_s, the whole check's length. The
// store holds ZOVA_BENCH_STALL_CHECK_READINGS (2,000,000) readings; ZOVA_BENCH_STALL_CHECKS (4)
// starts, each a fresh process on a fresh damaged copy.
// Prints "gap MS CHECK_MS RENEWAL_MS CHECK_S RENEWED OVER_100 LABEL".
const ChildTaskRegistration checkStallTask(
    QStringLiteral("check-stall"),
    [](const QStringList &) {
        StallWatch watch;
        watchedAsTheApp(watch);
        AppLaunch app;
        QObject asker;
        QElapsedTimer checkClock;
        bool checking = false, renewing = false, done = false, renewed = false;
        double checkGapMs = 0, checkS = 0;
        // The gaps before the renewal began are the check's.
        QTimer phase;
        QObject::connect(&phase, &QTimer::timeout, &asker, [&] {
            if (!renewing && StoreService::instance().renewing()) {
                renewing = true;
                checkGapMs = watch.split();
            }
        });
        QObject::connect(&StoreService::instance().upkeep(), &StoreUpkeep::stepStarted, &asker,
                         [&](StoreUpkeep::Step step) {
                             if (step != StoreUpkeep::Step::Check || checking)
                                 return;
                             checking = true;
                             checkClock.start();
                             watch.afterLaunch();
                             phase.start(5);
                             QTimer::singleShot(0, &asker, [&] { app.openHistory(); });
                         });
        QObject::connect(&StoreService::instance().upkeep(), &StoreUpkeep::checkFinished, &asker,
                         [&](const RecordStoreCheck::Result &result) {
                             if (result.outcome == RecordStoreCheck::Outcome::Busy || done)
                                 return;
                             done = true;
                             renewed = result.outcome == RecordStoreCheck::Outcome::Renewed;
                             checkS = double(checkClock.nsecsElapsed()) / 1e9;
                             // Its alert and History's new list come meanwhile.
                             QTimer::singleShot(300, qApp, &QCoreApplication::quit);
                         });
        QTimer::singleShot(0, qApp, [&] { app.launch(); });
        QTimer::singleShot(10 * 60 * 1000, qApp, &QCoreApplication::quit);
        QApplication::exec();
        phase.stop();
        const double lastMs = watch.split();
        qApp->removeEventFilter(&watch);
        app.delegate.reset();
        StoreService::instance().shutdown();
        Alert::setAnswerer({});
        if (!app.live || !done)
            return 2;
        const double checkMs = renewing ? checkGapMs : lastMs, renewalMs = renewing ? lastMs : 0;
        std::printf("gap %f %f %f %f %d %s\n", std::max(checkMs, renewalMs), checkMs, renewalMs, checkS,
                    renewed ? 1 : 0, watchTail(watch).constData());
        std::fflush(stdout);
        return 0;
    },
    true);

// A copy of `store` in a fresh home with a page in the middle of it overwritten.
bool damagedCopy(const QString &store, const QString &home)
{
    const QString documents = QDir(home).filePath(QStringLiteral("Documents"));
    const QString path = QDir(documents).filePath(QStringLiteral("sample.sqlite"));
    return QDir().mkpath(documents) && QFile::copy(store, path) && damageMiddlePage(path);
}

void MainThreadStallDuringCheck(benchmark::State &state)
{
    const int repeats = int(sizeFromEnvironment("ZOVA_BENCH_STALL_CHECKS", 4));
    const qint64 readings = sizeFromEnvironment("ZOVA_BENCH_STALL_CHECK_READINGS", 2000000);
    QTemporaryDir templateHome;
    if (!runChild(QStringLiteral("export-stall-fill"), {QString::number(readings / 4), QString::number(readings - readings / 4)},
                  {QStringLiteral("ZOVA_HOME=") + templateHome.path()})
             .contains("filled 1")) {
        state.SkipWithError("the store could not be filled");
        return;
    }
    const QString store = templateHome.filePath(QStringLiteral("Documents/sample.sqlite"));
    GapLines lines(7);
    Baseline baseline;
    for (auto _ : state) {
        for (int i = 0; i < repeats; ++i) {
            QTemporaryDir home;
            if (!damagedCopy(store, home.path())) {
                state.SkipWithError("the damaged copy could not be made");
                return;
            }
            const QList<QByteArray> f = gapLine(baseline.around(
                [&] { return runChild(QStringLiteral("check-stall"), {}, {QStringLiteral("ZOVA_HOME=") + home.path()}); }));
            if (f.value(5) != "1" || !lines.add(f)) {
                state.SkipWithError("the check did not end, or did not renew the damaged store");
                return;
            }
        }
    }
    addSpreadCounters(state, "check_gap_ms", lines.figures[1]);
    addSpreadCounters(state, "renewal_gap_ms", lines.figures[2]);
    addSpreadCounters(state, "check_s", lines.figures[3]);
    lines.report(state, baseline);
}
BENCHMARK(MainThreadStallDuringCheck)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
