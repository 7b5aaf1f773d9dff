// The main thread while the store does long work: a preset look-up (what the tools tab and
// the alarm check read) from the main thread every 10 ms, idle and while a bulk export, the
// whole-file check or an index build runs on another thread. Goal: no read over 100 ms.
// And a recording save (100,000 readings, on a worker as the app stores one) during a bulk
// export against an idle save: goal within 1.5x.
//   zova-bench --benchmark_filter=StoreStall
// The store holds $ZOVA_BENCH_STALL_READINGS readings (default 2,000,000, in recordings of
// 1,000); set it to 20000000 to run the full-size case by hand (about 2 GB, built once per
// process into the temporary home).
#include "BaseDao.h"
#include "BenchSupport.h"
#include "BulkCsvBuilder.h"
#include "DB.h"
#include "RecordStoreCheck.h"
#include "ZOVADBManager.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <functional>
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
    BaseDao::closeSharedDatabase();
    QFile::remove(DB::databaseFilePath());
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(DB::databaseFilePath()).constData(), &db);
    bool filled = run(db, "PRAGMA synchronous=OFF") && run(db, "BEGIN");
    for (const char *table : ZOVADBManager::tableStatements())
        filled = filled && run(db, table);
    filled = filled
        && run(db, "WITH RECURSIVE k(x) AS (VALUES(0) UNION ALL SELECT x+1 FROM k LIMIT " + n
                       + ") INSERT INTO tb_History_detail(recordNumble,value,valueName,recordTime,historyRecordID,"
                         "engineerID,engineerRecordID,valueUnit,valueExtra,valueType) SELECT x%1000, x*0.001, "
                         "'stall_'||x, '2026-12-12 10:00:00', x/1000+1, -1, -1, 'V', printf('%.3f', x*0.001), 'DC' FROM k")
        && run(db, "INSERT INTO tb_History(historyRecordID,recordName,recordMode,sampleRate,sampleSize,recordDate,"
                   "recordType,recordCount) SELECT DISTINCT historyRecordID, 'stall', 'Auto', '1', 1000, "
                   "'2026-12-12 10:00:00', 'V', '1000' FROM tb_History_detail")
        && run(db, "INSERT INTO tb_Alarm_record(alarmType,alarmMin,alarmMax,alarmName) VALUES('V',1,5,'a'),('A',0,2,'b')")
        && run(db, "COMMIT");
    sqlite3_close(db);
    if (filled && ZOVADBManager::defaultManager().createIndexes())
        built = readings;
    return built;
}

struct Stall
{
    double maxMs = 0;
    double p99Ms = 0;
    double workS = 0;
};

// Reads presets from this (the main) thread every 10 ms while `work` runs on another thread.
Stall stallDuring(const std::function<void()> &work, double idleSeconds = 1.0)
{
    std::atomic<bool> done = !work;
    QElapsedTimer clock;
    clock.start();
    std::thread worker;
    if (work) {
        worker = std::thread([&] {
            work();
            done = true;
        });
    }
    std::vector<double> ms;
    while (!done.load() || (!work && clock.elapsed() < idleSeconds * 1000)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QElapsedTimer read;
        read.start();
        benchmark::DoNotOptimize(ZOVADBManager::defaultManager().getAllTools());
        ms.push_back(double(read.nsecsElapsed()) / 1e6);
        if (!work && clock.elapsed() >= idleSeconds * 1000)
            break;
    }
    if (worker.joinable())
        worker.join();
    Stall s;
    s.workS = double(clock.nsecsElapsed()) / 1e9;
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        s.maxMs = ms.back();
        s.p99Ms = ms[size_t(double(ms.size() - 1) * 0.99)];
    }
    return s;
}

void report(benchmark::State &state, const char *name, const Stall &during, const Stall &idle)
{
    const std::string n(name);
    state.counters[n + "_max_ms"] = during.maxMs;
    state.counters[n + "_p99_ms"] = during.p99Ms;
    state.counters[n + "_s"] = during.workS;
    state.counters["idle_max_ms"] = idle.maxMs;
    state.counters[n + "_max_vs_idle"] = during.maxMs / std::max(idle.maxMs, 1e-3);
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

bool exportAll()
{
    QFile sink(QStringLiteral("/dev/null"));
    return sink.open(QIODevice::WriteOnly) && BulkCsvBuilder(true).writeRecordings(&sink);
}

// The longest main-thread stall while `work` runs, against idle; `prepare` runs before each
// measured round (outside the timing).
void stallBench(benchmark::State &state, const char *name, const std::function<bool()> &work,
                const std::function<void()> &prepare = {})
{
    if (storeOrSkip(state) == 0)
        return;
    Stall idle, during;
    bool ok = true;
    for (auto _ : state) {
        idle = stallDuring({});
        if (prepare)
            prepare();
        during = stallDuring([&] { ok = work(); });
    }
    if (!ok)
        state.SkipWithError((std::string(name) + " failed").c_str());
    report(state, name, during, idle);
}

void BM_StoreStallDuringExport(benchmark::State &state)
{
    stallBench(state, "export", exportAll);
}
BENCHMARK(BM_StoreStallDuringExport)->Iterations(1)->Unit(benchmark::kMillisecond);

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
        during = stallDuring([&] { sound = RecordStoreCheck::checkContents(path).outcome == RecordStoreCheck::Outcome::Sound; });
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
BENCHMARK(BM_StoreStallDuringCheck)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_StoreStallDuringIndexBuild(benchmark::State &state)
{
    const auto dropIndexes = [] {
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(DB::databaseFilePath()).constData(), &db);
        for (const QString &name : ZOVADBManager::indexNames())
            run(db, "DROP INDEX IF EXISTS " + name.toUtf8());
        sqlite3_close(db);
    };
    stallBench(state, "index_build", [] { return ZOVADBManager::defaultManager().createIndexes(); }, dropIndexes);
}
BENCHMARK(BM_StoreStallDuringIndexBuild)->Iterations(1)->Unit(benchmark::kMillisecond);

// One recording stored on a worker, as the app stores one; seconds.
double timedSave(const std::vector<ZOVAHistoryDetailModel> &readings)
{
    double s = 0;
    std::thread saver([&] {
        QElapsedTimer timer;
        timer.start();
        const int32_t id = ZOVADBManager::defaultManager().addHistoryWithDetails(
            benchRecordingHeader(QStringLiteral("saved"), int(readings.size())), readings);
        s = id > 0 ? double(timer.nsecsElapsed()) / 1e9 : 0;
    });
    saver.join();
    return s;
}

void BM_StoreStallSaveDuringExport(benchmark::State &state)
{
    if (storeOrSkip(state) == 0)
        return;
    std::vector<ZOVAHistoryDetailModel> recording(100000);
    for (size_t i = 0; i < recording.size(); ++i) {
        recording[i].value = float(i) * 0.01f;
        recording[i].valueName = QStringLiteral("save_%1").arg(i + 1);
        recording[i].recordTime = QStringLiteral("2026-12-12 11:00:00");
        recording[i].valueUnit = QStringLiteral("V");
        recording[i].valueExtra = QString::number(recording[i].value, 'f', 2);
    }
    double idle = 1e9, during = 0;
    Stall stall;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i)
            idle = std::min(idle, timedSave(recording));
        std::atomic<bool> exporting = true;
        std::thread exporter([&] {
            exportAll();
            exporting = false;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stall = stallDuring([&] { during = timedSave(recording); });
        if (!exporting.load())
            state.SkipWithError("the export ended before the save; raise ZOVA_BENCH_STALL_READINGS");
        exporter.join();
    }
    if (idle <= 0 || during <= 0)
        state.SkipWithError("a save failed");
    state.counters["save_idle_ms"] = idle * 1e3;
    state.counters["save_during_export_ms"] = during * 1e3;
    state.counters["save_ratio"] = during / idle;
    state.counters["main_read_max_ms"] = stall.maxMs;
}
BENCHMARK(BM_StoreStallSaveDuringExport)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
