// History, viewer, compare and CSV with recordings of 1,000,000 readings, each against a
// baseline measured in the same run.
//   zova-bench --benchmark_filter=Browse
// BM_BrowseFirstLoadVsRawStep: one recording's readings loaded as the viewer keeps them, in
//   a fresh process (its first load, page faults included), against a fresh process
//   stepping the same query with raw SQLite (opened as the store opens its connections, worded
//   so the index on the readings' owner can serve it) and touching every column; interleaved
//   process pairs (ZOVA_BENCH_BROWSE_PAIRS, 15), which of the two runs first taking turns.
//   Counters load_s, raw_s, ratio (target <= 1.1), cpu_ratio (the same of the processes' own
//   CPU time over the timed part: what the machine's other work moves least),
//   bytes_per_reading (resident memory the loaded readings hold; target <= 48),
//   held_bytes_per_reading (as counted by the columns themselves); each with _lo and _hi, the
//   spread; load (the machine's load over the last minute, at the start and at the end).
// BM_BrowseRecordingCsvVsSqliteTool: a recording's CSV as the viewer saves it (English
//   times, the rows streamed from the store), against the sqlite3 tool running the CSV's
//   own statement into a file. Counters csv_s, sqlite3_s, ratio (target <= 1), added_MB
//   (resident memory added while exporting; target <= 20).
// BM_BrowseOpenAndExportVsSqliteTool: what a user does: the viewer opened on the recording
//   from the History list, its load waited for on the store worker and the screen painted,
//   then its CSV saved from the readings it loaded; against the same sqlite3 tool run, nine
//   interleaved pairs. Counters open_s, total_s, sqlite3_s, ratio (total / tool; target
//   <= 1.3), each with _lo and _hi.
// BM_BrowseViewerAndCompareVsLoads: the viewer opened on one such recording (its full load,
//   header, extremes and first table rows painted) against one full store load, and the
//   compare screen on two (loads, scale, chart painted) against two loads. Counters
//   viewer_ratio, compare_ratio (targets <= 2), bytes_per_reading held by the first full
//   load.
#include "StoreTestAccess.h"
#include "StoreService.h"
#include "BaseDao.h"
#include "BenchSupport.h"
#include "CsvExportFlow.h"
#include "DB.h"
#include "ItemCsv.h"
#include "ScreenHost.h"
#include "StoredTimeText.h"
#include "TaskRunner.h"
#include "ZOVADBManager.h"
#include "ZOVAHistoryCompareControllerViewController.h"
#include "ZOVAHistoryDetailController.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>

namespace {

constexpr int kReadings = 1000000;

double seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// A fresh store holding `count` recordings of kReadings readings each; their ids.
std::vector<int32_t> storeRecordings(int count)
{
    StoreService::instance().closeConnections();
    QFile::remove(DB::databaseFilePath());
    ZOVADBManager &store = StoreTestAccess::writer();
    store.createAllTableNeeded();
    std::vector<int32_t> ids;
    for (int r = 0; r < count; ++r) {
        ZOVAHistoryModel h = benchRecordingHeader(QStringLiteral("bench%1").arg(r + 1), kReadings);
        h.historyRecordCount = QString::number(kReadings);
        const int32_t id = store.addHistoryWithDetails(h, {});
        // Concatenated, not arg(): the statement holds printf patterns of its own.
        const QString sql =
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i < ")
            + QString::number(kReadings - 1)
            + QStringLiteral(") INSERT INTO tb_History_detail (historyRecordID,recordNumble,value,valueName,"
                             "recordTime,engineerID,engineerRecordID,valueUnit,valueExtra,valueType) SELECT ")
            + QString::number(id)
            + QStringLiteral(", i*10, (i % 1000) * 0.01, 'bench_' || (i+1), "
                             "printf('2026-12-12 %02d:%02d:%02d', (i/36000) % 24, (i/600) % 60, (i/10) % 60), "
                             "-1, -1, ")
            + (r == 0 ? QStringLiteral("'V'") : QStringLiteral("'mV'"))
            + QStringLiteral(", printf('%.2f', (i % 1000) * 0.01), 'DC' FROM n");
        if (!StoreTestAccess::writer().database()->executeUpdate(sql))
            qWarning("bench: readings not stored");
        ids.push_back(id);
    }
    return ids;
}

// This process's CPU time (every thread) in seconds.
double processCpu()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Resident memory before and after `work`, its seconds and its CPU seconds, as
// "seconds added_kB cpu_seconds".
QByteArray measured(const std::function<void()> &work)
{
    const long before = statusKB("VmRSS");
    const double cpuBefore = processCpu();
    QElapsedTimer t;
    t.start();
    work();
    const double s = seconds(t);
    const double cpu = processCpu() - cpuBefore;
    return QByteArray::number(s, 'f', 6) + ' ' + QByteArray::number(qlonglong(statusKB("VmRSS") - before)) + ' '
        + QByteArray::number(cpu, 'f', 6);
}

int printed(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    return 0;
}

// args: database path, recording id. Opened as the store opens its connections (no per-call
// mutex) and asked as a user of SQLite asks for one recording's readings, in the words the
// index on the readings' owner is made for (it leaves out readings without one).
const ChildTaskRegistration rawStepTask(QStringLiteral("raw-step"), [](const QStringList &args) {
    sqlite3 *db = nullptr;
    if (args.size() < 2
        || sqlite3_open_v2(args[0].toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
               != SQLITE_OK)
        return 1;
    int64_t sum = 0, rows = 0;
    const QByteArray line = measured([&] {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "select * from tb_History_detail where historyRecordID = ? and historyRecordID <> -1", -1,
                           &stmt, nullptr);
        sqlite3_bind_int(stmt, 1, args[1].toInt());
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            ++rows;
            for (int c : {0, 1, 5, 6, 7})
                sum += sqlite3_column_int(stmt, c);
            sum += int64_t(sqlite3_column_double(stmt, 2));
            for (int c : {3, 4, 8, 9, 10}) {
                const unsigned char *text = sqlite3_column_text(stmt, c);
                sum += text ? text[0] + sqlite3_column_bytes(stmt, c) : 0;
            }
        }
        sqlite3_finalize(stmt);
    });
    benchmark::DoNotOptimize(sum);
    sqlite3_close(db);
    return printed(line + ' ' + QByteArray::number(qlonglong(rows)) + " 0");
});

// args: recording id (the store of $ZOVA_HOME).
const ChildTaskRegistration columnsLoadTask(QStringLiteral("columns-load"), [](const QStringList &args) {
    if (args.isEmpty() || !StoreTestAccess::writer().database())
        return 1;
    ReadingColumns columns;
    const QByteArray line = measured(
        [&] { columns = StoreTestAccess::writer().readingColumnsByRecordId(args[0].toInt()); });
    return printed(line + ' ' + QByteArray::number(qulonglong(columns.size())) + ' '
                   + QByteArray::number(qulonglong(columns.bytesHeld())));
});

constexpr int kPairs = 9;

void BM_BrowseFirstLoadVsRawStep(benchmark::State &state)
{
    const std::vector<int32_t> ids = storeRecordings(1);
    StoreService::instance().closeConnections(); // the fresh processes open it themselves
    const QString id = QString::number(ids[0]);
    const int pairs = qEnvironmentVariableIntValue("ZOVA_BENCH_BROWSE_PAIRS") > 0
        ? qEnvironmentVariableIntValue("ZOVA_BENCH_BROWSE_PAIRS")
        : 15;
    std::vector<double> load, raw, ratio, cpuRatio, bytesPerReading;
    double heldPerReading = 0;
    const double loadBefore = machineLoad();
    for (auto _ : state) {
        for (int pair = 0; pair < pairs; ++pair) {
            // Fields: seconds, added kB, CPU seconds, readings, bytes held.
            QList<QByteArray> r, c;
            const auto rawStep = [&] { r = runChild(QStringLiteral("raw-step"), {DB::databaseFilePath(), id}).split(' '); };
            const auto columnsLoad = [&] { c = runChild(QStringLiteral("columns-load"), {id}).split(' '); };
            if (pair % 2 == 0) {
                rawStep();
                columnsLoad();
            } else {
                columnsLoad();
                rawStep();
            }
            if (r.size() < 5 || c.size() < 5 || c[3].toLongLong() != kReadings || r[3].toLongLong() != kReadings) {
                state.SkipWithError("a fresh-process load failed or lost readings");
                return;
            }
            raw.push_back(r[0].toDouble());
            load.push_back(c[0].toDouble());
            ratio.push_back(load.back() / raw.back());
            cpuRatio.push_back(c[2].toDouble() / r[2].toDouble());
            bytesPerReading.push_back(c[1].toDouble() * 1024.0 / double(kReadings));
            heldPerReading = c[4].toDouble() / double(kReadings);
        }
    }
    addSpreadCounters(state, "load_s", load);
    addSpreadCounters(state, "raw_s", raw);
    addSpreadCounters(state, "ratio", ratio);
    addSpreadCounters(state, "cpu_ratio", cpuRatio);
    addSpreadCounters(state, "bytes_per_reading", bytesPerReading);
    state.counters["held_bytes_per_reading"] = heldPerReading;
    state.counters["load_lo"] = std::min(loadBefore, machineLoad());
    state.counters["load_hi"] = std::max(loadBefore, machineLoad());
}
BENCHMARK(BM_BrowseFirstLoadVsRawStep)->Iterations(1)->Unit(benchmark::kSecond);

// The sqlite3 tool writing the rows of recording `id`'s CSV into `dir`/tool.csv, by the CSV's own
// statement; the best time is kept in `best`. Without the tool the run is skipped.
bool sqliteToolExport(benchmark::State &state, int32_t id, const QString &dir, double &best)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (!tool.isEmpty()) {
        QProcess p;
        p.setStandardOutputFile(dir + QStringLiteral("/tool.csv"));
        QElapsedTimer t;
        t.start();
        p.start(tool, {QStringLiteral("-csv"), DB::databaseFilePath(),
                       QString::fromUtf8(ItemCsv::readingsSql(ItemCsv::kRecordingReadings))
                           .replace(QLatin1Char('?'), QString::number(id))});
        p.waitForFinished(-1);
        if (p.exitCode() == 0) {
            best = std::min(best, seconds(t));
            return true;
        }
    }
    state.SkipWithError("the sqlite3 tool is not available");
    return false;
}

// args: recording id, CSV path (the store of $ZOVA_HOME): the recording's CSV as the
// viewer saves it before its load is done, in a process of its own, to be timed from
// outside against "sqlite3 -csv" of the same statement.
const ChildTaskRegistration itemCsvTask(QStringLiteral("item-csv"), [](const QStringList &args) {
    if (args.size() < 2)
        return 1;
    const ZOVAHistoryModel header = StoreTestAccess::writer().getHistoryHeaderByHistoryRecordID(args[0].toInt());
    const StoredTimeText english(QLocale(QLocale::English, QLocale::UnitedStates));
    bool written = false;
    StoreService::instance().readAndWait([&](ZOVADBManager &db) {
        written = CsvExportFlow::writeViewerCsv(db, args[1], ViewerSubject::ofRecording(header), nullptr, false, english);
    });
    return written ? 0 : 1;
});

void BM_BrowseRecordingCsvVsSqliteTool(benchmark::State &state)
{
    const std::vector<int32_t> ids = storeRecordings(1);
    const ViewerSubject subject = ViewerSubject::ofRecording(StoreTestAccess::writer().getAllHistory().front());
    const QString dir = QFileInfo(DB::databaseFilePath()).path();
    const StoredTimeText english(QLocale(QLocale::English, QLocale::UnitedStates));
    double csv = 1e9, tool = 1e9, addedMB = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        if (!sqliteToolExport(state, ids[0], dir, tool))
            return;
        const QString path = dir + QStringLiteral("/ours.csv");
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = statusKB("VmRSS");
        QElapsedTimer timer;
        timer.start();
        bool written = false;
        StoreService::instance().readAndWait([&](ZOVADBManager &db) {
            written = CsvExportFlow::writeViewerCsv(db, path, subject, nullptr, false, english);
        });
        if (!written)
            state.SkipWithError("CSV write failed");
        csv = std::min(csv, seconds(timer));
        addedMB = std::max(addedMB, double(statusKB("VmHWM") - before) / 1024.0);
        bytes = QFileInfo(path).size();
    }
    state.counters["csv_s"] = csv;
    state.counters["sqlite3_s"] = tool;
    state.counters["ratio"] = csv / tool;
    state.counters["added_MB"] = addedMB;
    state.counters["csv_MB"] = double(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_BrowseRecordingCsvVsSqliteTool)->Iterations(3)->Unit(benchmark::kSecond)->Apply(medianOfRepeats);

void BM_BrowseOpenAndExportVsSqliteTool(benchmark::State &state)
{
    const std::vector<int32_t> ids = storeRecordings(1);
    // As the History list hands it over: a header without readings.
    const ZOVAHistoryModel header = StoreTestAccess::writer().getAllHistory().front();
    const QString dir = QFileInfo(DB::databaseFilePath()).path();
    const StoredTimeText english(QLocale(QLocale::English, QLocale::UnitedStates));
    TaskRunner::setCurrent(nullptr); // the store worker, as in the app
    std::vector<double> total, open, tool, ratio;
    for (auto _ : state) {
        double toolSeconds = 1e9;
        if (!sqliteToolExport(state, ids[0], dir, toolSeconds))
            return;
        tool.push_back(toolSeconds);
        QElapsedTimer timer;
        timer.start();
        ScreenHost host;
        host.resize(320, 568);
        auto *viewer = new ZOVAHistoryDetailController(ViewerSubject::ofRecording(header));
        QEventLoop loop;
        QObject::connect(viewer, &ZOVAHistoryDetailController::readingsLoaded, &loop, &QEventLoop::quit);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        host.setRootScreen(viewer);
        if (!viewer->readings())
            loop.exec();
        benchmark::DoNotOptimize(host.grab());
        open.push_back(seconds(timer));
        if (!viewer->readings() || viewer->readings()->size() != size_t(kReadings)) {
            state.SkipWithError("the viewer did not load every reading");
            return;
        }
        // Saved as the viewer saves readings it loaded itself: from those readings.
        if (!CsvExportFlow::writeViewerCsv(StoreTestAccess::writer(), dir + QStringLiteral("/ours.csv"),
                                           viewer->subject(), viewer->readings().get(), false, english))
            state.SkipWithError("CSV write failed");
        total.push_back(seconds(timer));
        ratio.push_back(total.back() / tool.back());
    }
    addSpreadCounters(state, "open_s", open);
    addSpreadCounters(state, "total_s", total);
    addSpreadCounters(state, "sqlite3_s", tool);
    addSpreadCounters(state, "ratio", ratio);
}
BENCHMARK(BM_BrowseOpenAndExportVsSqliteTool)->Iterations(kPairs)->Unit(benchmark::kSecond);

void BM_BrowseViewerAndCompareVsLoads(benchmark::State &state)
{
    const std::vector<int32_t> ids = storeRecordings(2);
    ZOVADBManager &store = StoreTestAccess::writer();
    TaskRunner::setCurrent(&TaskRunner::synchronous());
    ZOVAHistoryCompareControllerViewController::setHoldMilliseconds(0);
    double load = 1e9, viewer = 1e9, compare = 1e9, bytesPerReading = 0;
    for (auto _ : state) {
        {
            const long before = statusKB("VmRSS");
            QElapsedTimer t;
            t.start();
            const auto readings = store.readingColumnsByRecordId(ids[0]);
            load = std::min(load, seconds(t));
            // The first load only: later ones reuse pages the allocator kept and read ~0.
            if (bytesPerReading == 0)
                bytesPerReading = double(statusKB("VmRSS") - before) * 1024.0 / double(readings.size());
        }
        {
            QElapsedTimer t;
            t.start();
            ScreenHost host;
            host.resize(320, 568);
            // As the History list opens it: a header without readings.
            auto *v = new ZOVAHistoryDetailController(ViewerSubject::ofRecording(store.getAllHistory()[0]));
            host.setRootScreen(v);
            benchmark::DoNotOptimize(host.grab());
            viewer = std::min(viewer, seconds(t));
            if (!v->readings() || v->readings()->size() != size_t(kReadings))
                state.SkipWithError("viewer lost readings");
        }
        {
            QElapsedTimer t;
            t.start();
            ScreenHost host;
            host.resize(320, 568);
            const auto headers = store.getAllHistory();
            auto *c = new ZOVAHistoryCompareControllerViewController(headers);
            host.setRootScreen(c);
            benchmark::DoNotOptimize(host.grab());
            compare = std::min(compare, seconds(t));
        }
    }
    TaskRunner::setCurrent(nullptr);
    state.counters["load_s"] = load;
    state.counters["viewer_s"] = viewer;
    state.counters["compare_s"] = compare;
    state.counters["viewer_ratio"] = viewer / load;
    state.counters["compare_ratio"] = compare / (2 * load);
    state.counters["bytes_per_reading"] = bytesPerReading;
}
BENCHMARK(BM_BrowseViewerAndCompareVsLoads)->Iterations(2)->Unit(benchmark::kSecond)->Apply(medianOfRepeats);

} // namespace
