// The window while the store does long work, seen as the user sees it: the app's own flows
// run through the store service while a heartbeat on the main thread's event loop (a tick
// every 5 ms) records its longest gap. Each probe asks the way the screens ask and checks
// that its read returned its data.
//   BM_StoreFlowsDuringExport/0..2: a 10,000-reading save (the path a finished recording
//     takes), a preset add and the History list during an item CSV (a 1,000,000-reading
//     recording), a project CSV and Export all, against the same idle. Goals: save within
//     1.5x its idle time, preset and History within their idle time + 100 ms.
//   BM_StoreWritesDuringIndexBuild: a save, a preset add and the History list asked during an
//     older store's index build as the app runs it (goal: each within 1 s), the build's
//     length alone and with them, and a quit during it (goal: within 2 s).
//   BM_StoreSaveDuringProjectCsv: a 10,000-reading save while the project CSV (a quarter of
//     the store's readings in 100 records) runs, against the same save idle; nine interleaved
//     pairs, ratio the median of their ratios with its range. Goal: within 1.5x.
//   BM_StoreOlderStoreBeforeWindow: the store work before the window on an older store
//     (no indexes) against an empty store. Goal: within 1.5x.
//   BM_StoreExportAllReplace: the longest event-loop gap while Export all replaces two
//     512 MB files, against that replace done on the main thread.
//   BM_StoreIndexBuildWithRepeatedWrites: a preset every 2 s from 1 s into an older store's
//     index build (its readings copied in chunks) until it ends, against the build alone
//     (goals: build_ratio <= 2, slowest_write_ms <= 1000); create_index_alone_s, the same
//     indexes by plain CREATE INDEX statements, for scale.
//   BM_StoreWindowWithAHeldStore: a start as the app makes it, from its process's start to
//     its window shown, with another program holding the store from before it, against the
//     same start on the store nobody holds, interleaved (goal: held within 1.2x).
//   zova-bench --benchmark_filter='StoreStall|StoreFlows|StoreWrites|StoreSaveDuring|StoreOlder|StoreExportAll'
// The store holds $ZOVA_BENCH_STALL_READINGS readings (default 2,000,000); set it to 20000000
// to run the full-size case by hand (about 1.5 GB, built once per process into the temporary
// home in about half a minute).
#include "StoreTestAccess.h"
#include "BaseDao.h"
#include "BenchSupport.h"
#include "RecordingSave.h"
#include "BulkCsvBuilder.h"
#include "DB.h"
#include "RecordStoreCheck.h"
#include "Alert.h"
#include "BulkExportFlow.h"
#include "CsvExportFlow.h"
#include "StoreService.h"
#include "StoredTimeText.h"
#include "ZOVADBManager.h"
#include "AppStart.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace {

int64_t storeReadings()
{
    const qint64 wanted = qEnvironmentVariableIntValue("ZOVA_BENCH_STALL_READINGS");
    return wanted > 0 ? wanted : 2000000;
}

bool run(sqlite3 *db, const QByteArray &sql)
{
    return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The store of this process, filled once in bulk through raw SQLite and indexed through the
// facade. Answers the number of readings, 0 on failure.
int64_t benchStore()
{
    static int64_t built = 0;
    if (built > 0)
        return built;
    const int64_t readings = storeReadings();
    const QByteArray n = QByteArray::number(readings);
    const QByteArray half = QByteArray::number(readings / 2);
    const QByteArray threeQuarters = QByteArray::number(readings / 4 * 3);
    StoreService::instance().closeConnections();
    QFile::remove(DB::databaseFilePath());
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(DB::databaseFilePath()).constData(), &db);
    // Made once and never by a user: no journal, and pages kept in memory until written.
    bool filled = run(db, "PRAGMA synchronous=OFF") && run(db, "PRAGMA journal_mode=OFF")
        && run(db, "PRAGMA cache_size=-262144") && run(db, "BEGIN");
    for (const char *table : ZOVADBManager::tableStatements())
        filled = filled && run(db, table);
    filled = filled
        // Half the readings in one recording (the item CSV's), a quarter in a project of 100
        // records (the project CSV's), the rest in recordings of 1,000.
        && run(db, "WITH RECURSIVE k(x) AS (VALUES(0) UNION ALL SELECT x+1 FROM k LIMIT " + n
                       + ") INSERT INTO tb_History_detail(recordNumble,value,valueName,recordTime,historyRecordID,"
                         "engineerID,engineerRecordID,valueUnit,valueExtra,valueType) SELECT x%1000, x*0.001, "
                         "'stall_'||x, '2026-12-12 10:00:00', CASE WHEN x < " + half + " THEN 1 WHEN x < " + threeQuarters
                       + " THEN x/1000+2 ELSE -1 END, CASE WHEN x < " + threeQuarters + " THEN -1 ELSE 1 END, "
                         "CASE WHEN x < " + threeQuarters + " THEN -1 ELSE x%100+1 END, 'V', printf('%.3f', x*0.001), "
                         "'DC' FROM k")
        && run(db, "INSERT INTO tb_History(historyRecordID,recordName,recordMode,sampleRate,sampleSize,recordDate,"
                   "recordType,recordCount) SELECT historyRecordID, 'stall', 'Auto', '1', count(*), "
                   "'2026-12-12 10:00:00', 'V', count(*) FROM tb_History_detail WHERE historyRecordID <> -1 "
                   "GROUP BY historyRecordID")
        && run(db, "INSERT INTO tb_Engineer(engineerID,engineerName,projectRecordCount) VALUES(1,'stall project','100')")
        && run(db, "WITH RECURSIVE k(x) AS (VALUES(1) UNION ALL SELECT x+1 FROM k LIMIT 100) INSERT INTO "
                   "tb_Engineer_record(engineerRecordID,engineerRecordName,engineerID,engineerRecordCount) "
                   "SELECT x, 'record '||x, 1, '1' FROM k")
        && run(db, "INSERT INTO tb_Alarm_record(alarmType,alarmMin,alarmMax,alarmName) VALUES('V',1,5,'a'),('A',0,2,'b')")
        && run(db, "COMMIT");
    sqlite3_close(db);
    if (filled && StoreTestAccess::writer().createIndexes())
        built = readings;
    return built;
}

// Runs the event loop until `done`, with a tick every 5 ms; answers the longest gap between
// ticks (what a user sees as a frozen window), in ms.
double loopUntil(const std::function<bool()> &done, int timeoutMs = 30 * 60 * 1000)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    double maxGap = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        maxGap = std::max(maxGap, double(now - last) / 1e6);
        last = now;
    });
    tick.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    maxGap = std::max(maxGap, double(clock.nsecsElapsed() - last) / 1e6);
    return maxGap;
}

struct Stall
{
    double maxGapMs = 0;   // the event loop's longest gap
    double maxProbeMs = 0; // the slowest preset list, asked as the Tools tab asks it
    double workS = 0;
    bool probesOk = true;  // every probe's read returned its presets
};

// Asks for the presets every 10 ms, as the Tools tab does, while `start`ed work runs (it
// calls `finished` on the main thread), or for `idleSeconds` without work.
Stall stallDuring(const std::function<void(std::function<void()> finished)> &start, double idleSeconds = 1.0)
{
    QObject asker;
    bool finished = !start;
    bool probing = false;
    QElapsedTimer clock, probe;
    clock.start();
    Stall s;
    QTimer probes;
    probes.setInterval(10);
    QObject::connect(&probes, &QTimer::timeout, [&] {
        if (probing)
            return;
        probing = true;
        probe.start();
        StoreService::instance().read<size_t>(
            &asker, [](ZOVADBManager &db) { return db.getAllTools().size(); },
            [&](size_t n) {
                s.maxProbeMs = std::max(s.maxProbeMs, double(probe.nsecsElapsed()) / 1e6);
                s.probesOk = s.probesOk && n > 0;
                probing = false;
            },
            [&](const QString &) {
                s.probesOk = false;
                probing = false;
            });
    });
    probes.start();
    if (start)
        start([&finished] { finished = true; });
    s.maxGapMs = loopUntil([&] { return (start ? finished : clock.elapsed() >= idleSeconds * 1000) && !probing; });
    s.workS = double(clock.nsecsElapsed()) / 1e9;
    return s;
}

void report(benchmark::State &state, const char *name, const Stall &during, const Stall &idle)
{
    const std::string n(name);
    state.counters[n + "_loop_gap_ms"] = during.maxGapMs;
    state.counters[n + "_probe_max_ms"] = during.maxProbeMs;
    state.counters[n + "_s"] = during.workS;
    state.counters["idle_loop_gap_ms"] = idle.maxGapMs;
    state.counters["idle_probe_max_ms"] = idle.maxProbeMs;
    if (!during.probesOk || !idle.probesOk)
        state.SkipWithError("a probe's read did not return its presets");
}

// The store's readings, or 0 with the benchmark skipped when it could not be built.
int64_t storeOrSkip(benchmark::State &state)
{
    const int64_t readings = benchStore();
    if (readings == 0)
        state.SkipWithError("could not build the store");
    else
        state.counters["store_readings"] = double(readings);
    return readings;
}

bool exportAll(ZOVADBManager &store)
{
    QFile sink(QStringLiteral("/dev/null"));
    return sink.open(QIODevice::WriteOnly) && BulkCsvBuilder(true).writeRecordings(store, &sink);
}

// Work on a snapshot reader of the store service, as the exports run.
std::function<void(std::function<void()>)> onReader(const std::function<bool(ZOVADBManager &)> &work, bool *ok)
{
    return [work, ok](std::function<void()> finished) {
        StoreService::instance().read<bool>(
            qApp, work, [ok, finished](bool done) { *ok = done; finished(); },
            [ok, finished](const QString &) { *ok = false; finished(); });
    };
}

void BM_StoreStallDuringExport(benchmark::State &state)
{
    if (storeOrSkip(state) == 0)
        return;
    Stall idle, during;
    bool ok = true;
    for (auto _ : state) {
        idle = stallDuring({});
        during = stallDuring(onReader(exportAll, &ok));
    }
    if (!ok)
        state.SkipWithError("the export failed");
    report(state, "export", during, idle);
}
BENCHMARK(BM_StoreStallDuringExport)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(medianOfRepeats);

void BM_StoreStallDuringCheck(benchmark::State &state)
{
    if (storeOrSkip(state) == 0)
        return;
    const QString path = DB::databaseFilePath();
    Stall idle, during;
    bool sound = true;
    double cancelMs = 0;
    for (auto _ : state) {
        idle = stallDuring({});
        // On a thread of its own, as the app's late check runs.
        during = stallDuring([&](std::function<void()> finished) {
            std::thread([&sound, path, finished] {
                sound = RecordStoreCheck::checkContents(path).outcome == RecordStoreCheck::Outcome::Sound;
                QMetaObject::invokeMethod(qApp, finished, Qt::QueuedConnection);
            }).detach();
        });
        // Quitting while the check runs: how long the cancel takes to stop it.
        RecordStoreCheck::Interrupt interrupt;
        std::thread check([&] { RecordStoreCheck::checkContents(path, QDateTime::currentDateTime(), &interrupt); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        QElapsedTimer cancel;
        cancel.start();
        interrupt.cancel();
        check.join();
        cancelMs = double(cancel.nsecsElapsed()) / 1e6;
    }
    if (!sound)
        state.SkipWithError("the store fails its check");
    state.counters["quit_during_check_ms"] = cancelMs;
    report(state, "check", during, idle);
}
BENCHMARK(BM_StoreStallDuringCheck)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(medianOfRepeats);

void dropIndexes()
{
    StoreService::instance().shutdown();
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(DB::databaseFilePath()).constData(), &db);
    for (const QString &name : ZOVADBManager::indexNames())
        run(db, "DROP INDEX IF EXISTS " + name.toUtf8());
    sqlite3_close(db);
}

// An older store's index build as the app runs it after the window: its steps on the writer,
// as the service's own work; `finished` runs on the main thread once the last step ran.
void startIndexBuild(std::function<void()> finished)
{
    StoreService::instance().buildIndexes(qApp, std::move(finished));
}

bool indexesBuilt()
{
    bool built = false;
    StoreService::instance().readAndWait(
        [&built](ZOVADBManager &db) { built = ZOVADBManager::indexesUpToDate(db.database()->sqliteHandle()); });
    return built;
}

// The index build of an older store as the app runs it: the window goes on and the presets
// list answers meanwhile.
void BM_StoreStallDuringIndexBuild(benchmark::State &state)
{
    if (storeOrSkip(state) == 0)
        return;
    Stall idle, during;
    bool built = false;
    for (auto _ : state) {
        idle = stallDuring({});
        dropIndexes();
        during = stallDuring([](std::function<void()> finished) { startIndexBuild(std::move(finished)); });
        built = indexesBuilt();
    }
    if (!built)
        state.SkipWithError("the index build failed");
    report(state, "index_build", during, idle);
}
BENCHMARK(BM_StoreStallDuringIndexBuild)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(medianOfRepeats);

// What a user does meanwhile, each asked as its screen asks and timed to its answer (ms).
struct Probes
{
    double saveMs = 0;
    double presetMs = 0;
    double historyMs = 0;
    double loopGapMs = 0;
    bool ok = true;
};

// Milliseconds until `save`, handed over as a finished recording is, is answered stored;
// `loopGapMs` gets the event loop's longest gap meanwhile.
double saveMs(const RecordingSave &save, bool &ok, double &loopGapMs)
{
    QObject asker;
    QElapsedTimer timer;
    bool answered = false;
    double ms = 0;
    timer.start();
    StoreService::instance().saveRecording(save, &asker, [&](StoreService::SaveAnswer a) {
        ms = double(timer.nsecsElapsed()) / 1e6;
        ok = ok && a == StoreService::SaveAnswer::Stored;
        answered = true;
    });
    loopGapMs = std::max(loopGapMs, loopUntil([&answered] { return answered; }));
    ok = ok && answered;
    return ms;
}

Probes probeFlows(const RecordingSave &save)
{
    Probes p;
    QObject asker;
    QElapsedTimer timer;
    bool answered = false;
    const auto wait = [&answered] { return loopUntil([&answered] { return answered; }); };

    p.saveMs = saveMs(save, p.ok, p.loopGapMs);

    answered = false;
    ZOVAToolModel tool;
    tool.alarmName = QStringLiteral("probe");
    tool.alarmType = QStringLiteral("V");
    timer.start();
    StoreService::instance().write<int32_t>(
        &asker, [tool](ZOVADBManager &db) { return db.addToolByToolModel(tool); }, [&](int32_t id) {
            p.presetMs = double(timer.nsecsElapsed()) / 1e6;
            p.ok = p.ok && id > 0;
            answered = true;
        });
    p.loopGapMs = std::max(p.loopGapMs, wait());

    answered = false;
    timer.start();
    StoreService::instance().read<size_t>(
        &asker, [](ZOVADBManager &db) { return db.getAllHistory().size(); },
        [&](size_t n) {
            p.historyMs = double(timer.nsecsElapsed()) / 1e6;
            p.ok = p.ok && n > 0;
            answered = true;
        },
        [&](const QString &) {
            p.ok = false;
            answered = true;
        });
    p.loopGapMs = std::max(p.loopGapMs, wait());
    return p;
}

void startIndexBuild(bool &finished)
{
    finished = false;
    startIndexBuild([&finished] { finished = true; });
}

// The build of every index from none, with nothing else asked: its seconds.
double buildAloneS()
{
    bool finished = false;
    dropIndexes();
    QElapsedTimer clock;
    clock.start();
    startIndexBuild(finished);
    loopUntil([&finished] { return finished; });
    return double(clock.nsecsElapsed()) / 1e9;
}

// What a user meets while an older store builds its indexes (five interleaved rounds): a
// 10,000-reading save, a preset add and the History list asked a second into the build, each
// timed to its answer (goal: within 1 s), against the same asked with no build; the build's
// length alone and with those writes (it still ends); a quit a second into the build (goal:
// within 2 s).
void BM_StoreWritesDuringIndexBuild(benchmark::State &state)
{
    if (storeOrSkip(state) == 0)
        return;
    RecordingSave save;
    save.header = benchRecordingHeader(QStringLiteral("probe"), 10000);
    save.readings = benchReadings(10000);
    std::vector<double> saveIdle, presetIdle, historyIdle, saveDuring, presetDuring, historyDuring, alone, withWrites,
        quits, gaps;
    bool ok = true, built = true;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            const Probes idle = probeFlows(save);
            saveIdle.push_back(idle.saveMs);
            presetIdle.push_back(idle.presetMs);
            historyIdle.push_back(idle.historyMs);
            ok = ok && idle.ok;

            bool finished = false;
            alone.push_back(buildAloneS());
            built = built && indexesBuilt();
            QElapsedTimer clock;

            dropIndexes();
            clock.start();
            startIndexBuild(finished);
            loopUntil([] { return false; }, 1000);
            const bool overlapped = !finished;
            const Probes during = probeFlows(save);
            gaps.push_back(std::max(during.loopGapMs, loopUntil([&finished] { return finished; })));
            withWrites.push_back(double(clock.nsecsElapsed()) / 1e9);
            saveDuring.push_back(during.saveMs);
            presetDuring.push_back(during.presetMs);
            historyDuring.push_back(during.historyMs);
            ok = ok && during.ok && overlapped;
            built = built && indexesBuilt();

            dropIndexes();
            startIndexBuild(finished);
            loopUntil([] { return false; }, 1000);
            clock.start();
            StoreService::instance().shutdown();
            quits.push_back(double(clock.nsecsElapsed()) / 1e6);
            // The next start goes on with the build; the next round needs it ended.
            startIndexBuild(finished);
            loopUntil([&finished] { return finished; });
        }
    }
    if (!ok)
        state.SkipWithError("a probe failed, or the build ended before it was asked");
    else if (!built)
        state.SkipWithError("the index build did not end with every index");
    addSpreadCounters(state, "save_during_ms", saveDuring);
    addSpreadCounters(state, "preset_during_ms", presetDuring);
    addSpreadCounters(state, "history_during_ms", historyDuring);
    state.counters["save_idle_ms"] = spreadOf(saveIdle).median;
    state.counters["preset_idle_ms"] = spreadOf(presetIdle).median;
    state.counters["history_idle_ms"] = spreadOf(historyIdle).median;
    addSpreadCounters(state, "build_alone_s", alone);
    addSpreadCounters(state, "build_with_writes_s", withWrites);
    addSpreadCounters(state, "quit_during_build_ms", quits);
    state.counters["loop_gap_ms"] = spreadOf(gaps).high;
}
BENCHMARK(BM_StoreWritesDuringIndexBuild)->Iterations(1)->Unit(benchmark::kSecond);

// A user who goes on writing during an older store's index build: a preset added every 2 s
// from 1 s into the build until it ends (goals: no write waits more than 1 s; the build ends
// within about twice its time alone).
void BM_StoreIndexBuildWithRepeatedWrites(benchmark::State &state)
{
    if (storeOrSkip(state) == 0)
        return;
    double alone = 0, withWrites = 0, slowest = 0, createIndexAlone = 0;
    int writes = 0, overASecond = 0;
    bool ok = true, built = true;
    for (auto _ : state) {
        bool finished = false;
        // For scale: the same indexes by CREATE INDEX statements on the writer, nothing else asked.
        dropIndexes();
        QElapsedTimer plain;
        plain.start();
        built = StoreTestAccess::writer().createIndexes();
        createIndexAlone = double(plain.nsecsElapsed()) / 1e9;
        alone = buildAloneS();
        built = built && indexesBuilt();
        QElapsedTimer clock;

        dropIndexes();
        clock.start();
        startIndexBuild(finished);
        QObject asker;
        bool answered = true;
        QElapsedTimer write;
        qint64 nextAt = 1000;
        while (!finished || !answered) {
            if (!finished && answered && clock.elapsed() >= nextAt) {
                answered = false;
                nextAt += 2000;
                ++writes;
                ZOVAToolModel tool;
                tool.alarmName = QStringLiteral("repeated %1").arg(writes);
                tool.alarmType = QStringLiteral("V");
                write.start();
                StoreService::instance().write<int32_t>(
                    &asker, [tool](ZOVADBManager &db) { return db.addToolByToolModel(tool); }, [&](int32_t id) {
                        const double ms = double(write.nsecsElapsed()) / 1e6;
                        slowest = std::max(slowest, ms);
                        overASecond += ms > 1000 ? 1 : 0;
                        ok = ok && id > 0;
                        answered = true;
                    });
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        withWrites = double(clock.nsecsElapsed()) / 1e9;
        built = built && indexesBuilt();
    }
    if (!ok)
        state.SkipWithError("a write failed");
    else if (!built)
        state.SkipWithError("the index build did not end with every index");
    state.counters["create_index_alone_s"] = createIndexAlone;
    state.counters["build_alone_s"] = alone;
    state.counters["build_with_writes_s"] = withWrites;
    state.counters["build_ratio"] = alone > 0 ? withWrites / alone : 0;
    state.counters["slowest_write_ms"] = slowest;
    state.counters["writes"] = writes;
    state.counters["writes_over_1s"] = overASecond;
}
BENCHMARK(BM_StoreIndexBuildWithRepeatedWrites)->Iterations(1)->Unit(benchmark::kSecond);

// A user's store of some recordings, closed whole, in the home of $ZOVA_HOME.
const ChildTaskRegistration windowSeed(QStringLiteral("store-window-seed"), [](const QStringList &) {
    ZOVADBManager &store = StoreTestAccess::writer();
    if (!store.createAllTableNeeded())
        return 1;
    for (int r = 0; r < 20; ++r)
        if (store.addHistoryWithDetails(benchRecordingHeader(QStringLiteral("window%1").arg(r), 100), benchReadings(100)) <= 0)
            return 2;
    if (!StoreService::instance().shutdown())
        return 3;
    std::puts("seeded");
    return 0;
});

// The app's start as main() makes it, up to its window shown: prints "window_at" on the clock
// of QDeadlineTimer (ms), which the parent read before starting this process.
const ChildTaskRegistration windowStart(
    QStringLiteral("store-window-start"),
    [](const QStringList &) {
        AppDelegate delegate;
        launchAsMain(delegate);
        QCoreApplication::processEvents();
        if (!delegate.window() || !delegate.window()->isVisible())
            return 1;
        std::printf("window_at %.3f\n", double(QDeadlineTimer::current().deadline()));
        std::fflush(stdout);
        StoreService::instance().shutdown();
        return 0;
    },
    true);

// From a start's process start to its window, with another program holding the store from
// before it (BEGIN EXCLUSIVE) and with nobody holding it, interleaved rounds
// ($ZOVA_BENCH_WINDOW_ROUNDS, default 5), each start on a fresh home.
void BM_StoreWindowWithAHeldStore(benchmark::State &state)
{
    const int rounds = qEnvironmentVariableIsSet("ZOVA_BENCH_WINDOW_ROUNDS")
                           ? std::max(1, qEnvironmentVariableIntValue("ZOVA_BENCH_WINDOW_ROUNDS"))
                           : 5;
    std::vector<double> held, free;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            for (const bool holding : {true, false}) {
                QTemporaryDir home;
                const QStringList env{QStringLiteral("ZOVA_HOME=") + home.path()};
                if (!runChild(QStringLiteral("store-window-seed"), {}, env).contains("seeded")) {
                    state.SkipWithError("the store could not be made");
                    return;
                }
                sqlite3 *other = nullptr;
                const QByteArray path =
                    QFile::encodeName(QDir(home.path()).filePath(QStringLiteral("Documents/sample.sqlite")));
                if (holding
                    && (sqlite3_open(path.constData(), &other) != SQLITE_OK
                        || sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)) {
                    sqlite3_close(other);
                    state.SkipWithError("the store could not be held");
                    return;
                }
                const double startedAt = double(QDeadlineTimer::current().deadline());
                const QByteArray output = runChild(QStringLiteral("store-window-start"), {}, env);
                if (other) {
                    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
                    sqlite3_close(other);
                }
                const int at = output.indexOf("window_at ");
                if (at < 0) {
                    state.SkipWithError("the start did not show its window");
                    return;
                }
                const double ms = output.mid(at + 10).split('\n').value(0).toDouble() - startedAt;
                (holding ? held : free).push_back(ms);
            }
        }
    }
    addSpreadCounters(state, "held_window_ms", held);
    addSpreadCounters(state, "free_window_ms", free);
    state.counters["held_vs_free"] = spreadOf(held).median / std::max(spreadOf(free).median, 1e-3);
}
BENCHMARK(BM_StoreWindowWithAHeldStore)->Iterations(1)->Unit(benchmark::kMillisecond);


// Export all through its own flow, writing into Documents.
struct ExportAll
{
    BulkExportFlow flow;
    ExportAll()
    {
        flow.setView({[] {}, [] {}, [](qint64, qint64) {}, [](MailComposer *) {}});
    }
    bool start() { return flow.exportToLocalBtnAction(false); }
    bool running() const { return flow.isExporting(); }
};

// A 10,000-reading save, a preset add and the History list while an item CSV (0), a project
// CSV (1) or Export all (2) runs, against idle.
void BM_StoreFlowsDuringExport(benchmark::State &state)
{
    const int64_t readings = storeOrSkip(state);
    if (readings == 0)
        return;
    Alert::setAnswerer([](const Alert::Request &) -> std::optional<int> { return 0; });
    const int kind = int(state.range(0));
    RecordingSave save;
    save.header = benchRecordingHeader(QStringLiteral("probe"), 10000);
    save.readings = benchReadings(10000);
    const QString csv = QDir(QDir::tempPath()).filePath(QStringLiteral("zova-bench-item.csv"));
    Probes idle{1e9, 1e9, 1e9, 0, true}, during;
    bool exporting = false, exportOk = true, stillRunning = true;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            const Probes p = probeFlows(save);
            idle = {std::min(idle.saveMs, p.saveMs), std::min(idle.presetMs, p.presetMs),
                    std::min(idle.historyMs, p.historyMs), std::max(idle.loopGapMs, p.loopGapMs), idle.ok && p.ok};
        }
        ExportAll all;
        exporting = true;
        if (kind == 2) {
            exportOk = all.start();
        } else {
            const auto work = kind == 0
                ? std::function<bool(ZOVADBManager &)>([csv](ZOVADBManager &db) {
                      ZOVAHistoryModel big = db.getHistoryHeaderByHistoryRecordID(1);
                      return CsvExportFlow::writeViewerCsv(db, csv, ViewerSubject::ofRecording(big), nullptr, false,
                                                           StoredTimeText());
                  })
                : std::function<bool(ZOVADBManager &)>([csv](ZOVADBManager &db) {
                      return CsvExportFlow::writeProjectCsv(db, csv, db.getEngineerByEngineerID(1), false,
                                                            StoredTimeText());
                  });
            onReader(work, &exportOk)([&exporting] { exporting = false; });
        }
        loopUntil([] { return false; }, 200);
        during = probeFlows(save);
        stillRunning = kind == 2 ? all.running() : exporting;
        during.loopGapMs = std::max(during.loopGapMs, loopUntil([&] { return kind == 2 ? !all.running() : !exporting; }));
    }
    QFile::remove(csv);
    Alert::setAnswerer({});
    if (!idle.ok || !during.ok || !exportOk)
        state.SkipWithError("a probe or the export did not return its data");
    else if (!stillRunning)
        state.SkipWithError("the export ended before the probes; raise ZOVA_BENCH_STALL_READINGS");
    state.counters["save_idle_ms"] = idle.saveMs;
    state.counters["save_during_ms"] = during.saveMs;
    state.counters["save_ratio"] = during.saveMs / idle.saveMs;
    state.counters["preset_idle_ms"] = idle.presetMs;
    state.counters["preset_during_ms"] = during.presetMs;
    state.counters["history_idle_ms"] = idle.historyMs;
    state.counters["history_during_ms"] = during.historyMs;
    state.counters["loop_gap_ms"] = during.loopGapMs;
}
BENCHMARK(BM_StoreFlowsDuringExport)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(medianOfRepeats);

// The project CSV as its screen starts it, on a snapshot reader, into `csv`.
std::function<void(std::function<void()>)> projectCsv(const QString &csv, bool *ok)
{
    return onReader([csv](ZOVADBManager &db) {
        return CsvExportFlow::writeProjectCsv(db, csv, db.getEngineerByEngineerID(1), false, StoredTimeText());
    }, ok);
}

// A 10,000-reading save while the project CSV runs against the same save idle: nine
// interleaved pairs (the idle save before the CSV in one pair, after it in the next).
void BM_StoreSaveDuringProjectCsv(benchmark::State &state)
{
    const int64_t readings = storeOrSkip(state);
    if (readings == 0)
        return;
    RecordingSave save;
    save.header = benchRecordingHeader(QStringLiteral("probe"), 10000);
    save.readings = benchReadings(10000);
    const QString csv = QDir(QDir::tempPath()).filePath(QStringLiteral("zova-bench-project.csv"));
    std::vector<double> idle, during, ratios, csvSeconds;
    bool ok = true, exportOk = true, overlapped = true;
    double loopGapMs = 0;
    for (auto _ : state) {
        double warm = 0;
        saveMs(save, ok, warm);
        for (int i = 0; i < 9; ++i) {
            double quiet = 0, busy = 0;
            if (i % 2 == 0)
                quiet = saveMs(save, ok, loopGapMs);
            bool exporting = true;
            QElapsedTimer clock;
            clock.start();
            projectCsv(csv, &exportOk)([&exporting] { exporting = false; });
            loopUntil([] { return false; }, 200);
            busy = saveMs(save, ok, loopGapMs);
            overlapped = overlapped && exporting;
            loopGapMs = std::max(loopGapMs, loopUntil([&exporting] { return !exporting; }));
            csvSeconds.push_back(double(clock.nsecsElapsed()) / 1e9);
            if (i % 2 == 1)
                quiet = saveMs(save, ok, loopGapMs);
            idle.push_back(quiet);
            during.push_back(busy);
            ratios.push_back(busy / quiet);
        }
    }
    QFile::remove(csv);
    if (!ok || !exportOk)
        state.SkipWithError("a save or the project CSV failed");
    else if (!overlapped)
        state.SkipWithError("the project CSV ended before the save; raise ZOVA_BENCH_STALL_READINGS");
    const Spread ratio = spreadOf(ratios);
    state.counters["project_readings"] = double(readings / 4);
    state.counters["csv_s"] = spreadOf(csvSeconds).median;
    state.counters["save_idle_ms"] = spreadOf(idle).median;
    state.counters["save_during_ms"] = spreadOf(during).median;
    state.counters["ratio"] = ratio.median;
    state.counters["ratio_low"] = ratio.low;
    state.counters["ratio_high"] = ratio.high;
    state.counters["loop_gap_ms"] = loopGapMs;
}
BENCHMARK(BM_StoreSaveDuringProjectCsv)->Iterations(1)->Unit(benchmark::kMillisecond);

// What runs before the window, for an older store (no indexes) and for an empty one: the
// header check and the tables; an older store's index build comes after the window.
double beforeWindowMs(const QString &path)
{
    StoreService::instance().shutdown();
    QElapsedTimer timer;
    timer.start();
    const bool sound = RecordStoreCheck::check(path, QDateTime::currentDateTime(), RecordStoreCheck::Depth::Header)
                           .outcome == RecordStoreCheck::Outcome::Sound;
    StoreTestAccess::writer().createAllTableNeeded(ZOVADBManager::Indexes::TablesOnly);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    return sound ? ms : -1;
}

void BM_StoreOlderStoreBeforeWindow(benchmark::State &state)
{
    if (storeOrSkip(state) == 0)
        return;
    const QString path = DB::databaseFilePath();
    const QString kept = path + QStringLiteral(".bench");
    double older = 0, empty = 0, build = 0;
    for (auto _ : state) {
        dropIndexes();
        older = beforeWindowMs(path);
        QElapsedTimer timer;
        timer.start();
        StoreTestAccess::writer().createIndexes();
        build = double(timer.nsecsElapsed()) / 1e6;
        StoreService::instance().shutdown();
        QFile::rename(path, kept);
        StoreTestAccess::writer().createAllTableNeeded();
        empty = beforeWindowMs(path);
        StoreService::instance().shutdown();
        QFile::remove(path);
        QFile::rename(kept, path);
    }
    if (older < 0 || empty < 0)
        state.SkipWithError("a store was not sound");
    state.counters["older_before_window_ms"] = older;
    state.counters["empty_before_window_ms"] = empty;
    state.counters["older_vs_empty"] = older / std::max(empty, 1e-3);
    state.counters["index_build_after_window_ms"] = build;
}
BENCHMARK(BM_StoreOlderStoreBeforeWindow)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(medianOfRepeats);

// A file of `bytes` real blocks (freeing them is what a replace pays for).
bool bigFile(const QString &path, qint64 bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    const bool ok = fd >= 0 && ::posix_fallocate(fd, 0, bytes) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// Export all over two 512 MB files from an earlier export: the event loop's longest gap,
// against the same replace done on the main thread.
void BM_StoreExportAllReplace(benchmark::State &state)
{
    if (storeOrSkip(state) == 0)
        return;
    Alert::setAnswerer([](const Alert::Request &) -> std::optional<int> { return 0; });
    constexpr qint64 size = qint64(512) << 20;
    double gap = 0, onMain = 0;
    bool ok = true;
    for (auto _ : state) {
        ok = bigFile(BulkExportFlow::historyFilePath(), size) && bigFile(BulkExportFlow::projectFilePath(), size);
        ExportAll all;
        ok = ok && all.start();
        gap = loopUntil([&] { return !all.running(); });
        // The old way: the rename over a large file on the main thread.
        const QString fresh = BulkExportFlow::historyFilePath() + QStringLiteral(".new");
        ok = ok && bigFile(BulkExportFlow::historyFilePath(), size) && bigFile(fresh, 16 << 20);
        QElapsedTimer timer;
        timer.start();
        ok = ok && ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(BulkExportFlow::historyFilePath()).constData()) == 0;
        onMain = double(timer.nsecsElapsed()) / 1e6;
    }
    Alert::setAnswerer({});
    QFile::remove(BulkExportFlow::historyFilePath());
    QFile::remove(BulkExportFlow::projectFilePath());
    if (!ok)
        state.SkipWithError("the export or a file failed");
    state.counters["loop_gap_ms"] = gap;
    state.counters["rename_on_main_ms"] = onMain;
}
BENCHMARK(BM_StoreExportAllReplace)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(medianOfRepeats);

// A quit right after the delete of the store's largest recording (half its readings) and a
// preset added after it: the quit's length, and whether both were made by the next opening.
// Last in the file: it changes the store the others share.
void BM_StoreQuitDuringALongDelete(benchmark::State &state)
{
    if (storeOrSkip(state) == 0)
        return;
    double quitMs = 0;
    bool made = true;
    for (auto _ : state) {
        QObject asker;
        StoreService::instance().write<bool>(
            &asker, [](ZOVADBManager &db) { return db.delHistoryByHistoryRecordID(1); }, {});
        ZOVAToolModel tool;
        tool.alarmName = QStringLiteral("after the delete");
        tool.alarmType = QStringLiteral("V");
        StoreService::instance().write<int32_t>(
            &asker, [tool](ZOVADBManager &db) { return db.addToolByToolModel(tool); }, {});
        loopUntil([] { return false; }, 300);
        QElapsedTimer clock;
        clock.start();
        StoreService::instance().shutdown();
        quitMs = double(clock.nsecsElapsed()) / 1e6;
        ZOVADBManager &db = StoreTestAccess::writer();
        const std::vector<ZOVAToolModel> tools = db.getAllTools();
        made = db.getHistoryHeaderByHistoryRecordID(1).historyRecordID == 0
            && std::any_of(tools.begin(), tools.end(), [&](const ZOVAToolModel &t) { return t.alarmName == tool.alarmName; });
    }
    if (!made)
        state.SkipWithError("the delete or the preset after it was not made");
    state.counters["quit_ms"] = quitMs;
}
BENCHMARK(BM_StoreQuitDuringALongDelete)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
