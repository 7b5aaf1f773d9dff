// The record store at the size years of use give it: 20,000,000 readings in recordings of
// 1,000 (about 2 GB with its indexes), built once into $ZOVA_BENCH_DIR (default
// /tmp/zova-bench-cache) and reused; sized down by tens when the disk has no room.
// ZOVA_BENCH_LARGE_READINGS sets another size (6000000 gives the figures the README
// quotes). A cached store from a version with other indexes gets the current ones first
// (index_build_s then times that replacement).
//   zova-bench --benchmark_filter=LargeStore
// StoreLargeOpen: one 1,000-reading recording opened as the viewer opens it, against the
//   same indexed query stepped in raw SQLite (ratio_raw, target <= 2), the same open in a
//   20,000-reading store (ratio_small, target <= 2) and a pass over every reading as
//   before the indexes (scan_ms). index_build_s: the indexes' first build, when this run
//   built the store (or replaced older ones); index_s_per_M: the same per million readings;
//   index_MB and index_share: what the indexes add to the file.
// StoreLargeFilterCount: the History type filter's reading counts in the 20,000-reading
//   store and the large one (count_small_ms, count_large_ms) against the headers list the
//   same tap loads (headers_large_ms; ratio_headers, target <= 1: the count costs no more
//   than the list it labels) and the count over every reading it replaced
//   (before_large_ms).
// StoreLargeStartup: the record store's part of start-up before the window with the large
//   store and with an empty one (large_ms, empty_ms, added_ms: what the large store adds to
//   the start; the whole start is within 1.5x when added_ms stays well under the app's own
//   start of some 400 ms), and the whole-file check that now runs after the window
//   (check_after_window_s; start-up used to wait for it).
// StoreLargeStartToChart: the whole start a person waits for, in fresh processes of the app
//   (start, History listed, one recording's chart drawn) with the large store against the
//   20,000-reading one, cold and warm (see the benchmark below).
// The figures above are with the file in the page cache.
#include "StoreTestAccess.h"
#include "StoreService.h"
#include "BenchSupport.h"
#include "BaseDao.h"
#include "DB.h"
#include "RecordStoreCheck.h"
#include "ZOVADBManager.h"
#include "Alert.h"
#include "AppDelegate.h"
#include "AppStyle.h"
#include "MainViewController.h"
#include "ZOVAHistoryController.h"
#include "ZOVAHistoryDetailController.h"
#include "ZovaResources.h"
#include "HistoryListModel.h"
#include "DataChartView.h"
#include "BusyOverlay.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QApplication>
#include <QListView>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

int64_t largeReadings()
{
    bool ok = false;
    const qint64 n = qEnvironmentVariable("ZOVA_BENCH_LARGE_READINGS").toLongLong(&ok);
    return ok && n > 0 ? n : 20000000;
}
constexpr int64_t kSmallReadings = 20000;
constexpr int kPerRecording = 1000;
// Bytes a reading takes on disk with its share of the indexes, with room to spare.
constexpr int64_t kBytesPerReading = 130;

QString cacheDir()
{
    const QString dir = qEnvironmentVariableIsEmpty("ZOVA_BENCH_DIR")
                            ? QStringLiteral("/tmp/zova-bench-cache")
                            : qEnvironmentVariable("ZOVA_BENCH_DIR");
    QDir().mkpath(dir);
    return dir;
}

double seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

bool exec(sqlite3 *db, const QString &sql)
{
    return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Points the facade's store file at `target` (read only by these benchmarks); an empty
// target leaves no store file.
void useStore(const QString &target)
{
    StoreService::instance().closeConnections();
    QFile::remove(DB::databaseFilePath());
    if (!target.isEmpty())
        QFile::link(target, DB::databaseFilePath());
}

struct Built
{
    QString path;
    int64_t readings = 0;
    double indexBuildSeconds = 0; // 0 when the store came from the cache
};

// A store of `wanted` readings (fewer when the disk is short), from the cache when there.
Built largeStore(int64_t wanted)
{
    Built b;
    const QStorageInfo disk(cacheDir());
    for (b.readings = wanted; b.readings > kSmallReadings; b.readings /= 10) {
        b.path = QDir(cacheDir()).filePath(QStringLiteral("store-%1.sqlite").arg(b.readings));
        if (QFileInfo::exists(b.path) || disk.bytesAvailable() > b.readings * kBytesPerReading * 2)
            break;
    }
    b.path = QDir(cacheDir()).filePath(QStringLiteral("store-%1.sqlite").arg(b.readings));
    if (QFileInfo::exists(b.path)) {
        if (RecordStoreCheck::indexesMissing(b.path)) {
            // As an older store's first opening does.
            useStore(b.path);
            QElapsedTimer timer;
            timer.start();
            if (!StoreTestAccess::writer().createIndexes())
                b.path.clear();
            b.indexBuildSeconds = seconds(timer);
            useStore(QString());
        }
        return b;
    }

    // The tables as the app makes them, filled in bulk, then indexed through the facade as
    // an older store is on its first opening.
    StoreService::instance().closeConnections();
    QFile::remove(DB::databaseFilePath());
    StoreTestAccess::writer().createAllTableNeeded(ZOVADBManager::Indexes::TablesOnly);
    StoreService::instance().closeConnections();
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(DB::databaseFilePath()).constData(), &db);
    const int64_t recordings = b.readings / kPerRecording;
    const bool filled =
        exec(db, QStringLiteral("PRAGMA synchronous=OFF")) && exec(db, QStringLiteral("PRAGMA journal_mode=OFF"))
        && exec(db, QStringLiteral("BEGIN"))
        && exec(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < ")
                        + QString::number(recordings)
                        + QStringLiteral(") INSERT INTO tb_History(historyRecordID,recordName,recordMode,sampleRate,"
                                         "sampleSize,recordDate,gps,recordType,recordFunction,recordCount) SELECT i,"
                                         "'bench '||i,'Auto','1',5,'2026-12-12 08:00:00','',char(86+i%3),'DC','")
                        + QString::number(kPerRecording) + QStringLiteral("' FROM n"))
        // Texts as a meter gives them: a name per reading, a clock time, the value again.
        && exec(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i < ")
                        + QString::number(b.readings - 1)
                        + QStringLiteral(") INSERT INTO tb_History_detail(historyDetailRecordID,recordNumble,value,"
                                         "valueName,recordTime,historyRecordID,engineerID,engineerRecordID,valueUnit,"
                                         "valueExtra,valueType) SELECT i+1,(i%1000)*10,(i%1000)*0.01,'bench_'||(i+1),"
                                         "printf('2026-12-12 %02d:%02d:%02d',(i/3600)%24,(i/60)%60,i%60),i/")
                        + QString::number(kPerRecording)
                        + QStringLiteral("+1,-1,-1,'V',printf('%.2f',(i%1000)*0.01),'DC' FROM n"))
        && exec(db, QStringLiteral("COMMIT"));
    sqlite3_close(db);
    QElapsedTimer timer;
    timer.start();
    const bool indexed = filled && StoreTestAccess::writer().createIndexes();
    b.indexBuildSeconds = seconds(timer);
    StoreService::instance().closeConnections();
    if (!indexed || !QFile::rename(DB::databaseFilePath(), b.path)) {
        QFile::remove(DB::databaseFilePath());
        b.path.clear();
    }
    return b;
}

// The readings of one recording stepped column by column in raw SQLite: the floor.
double rawOpen(const QString &path, int32_t id, const char *sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // The schema read first, as the app's open connection has it.
    sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    sqlite3_bind_int(stmt, 1, id);
    int64_t sum = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            sum += sqlite3_column_type(stmt, c) == SQLITE_TEXT ? sqlite3_column_bytes(stmt, c) : sqlite3_column_int64(stmt, c);
    }
    sqlite3_finalize(stmt);
    const double s = seconds(timer);
    benchmark::DoNotOptimize(sum);
    sqlite3_close(db);
    return s;
}

// The best of a few opens of one recording as the viewer makes them; 0 when one lost
// readings.
double facadeOpen(int32_t id)
{
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        const ReadingColumns readings = StoreTestAccess::writer().readingColumnsByRecordId(id);
        best = std::min(best, seconds(timer));
        if (readings.size() != size_t(kPerRecording))
            return 0;
    }
    return best;
}

// Bytes the reading indexes take in the file.
double indexBytes(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    double bytes = 0;
    if (sqlite3_prepare_v2(db, "SELECT sum(pgsize) FROM dbstat WHERE name IN (SELECT name FROM sqlite_master WHERE "
                               "type = 'index' AND name LIKE 'idx_%')",
                           -1, &stmt, nullptr)
            == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW)
        bytes = sqlite3_column_double(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return bytes;
}

// The large store and a small one to set it against; without both the run is skipped.
bool largeAndSmallStores(benchmark::State &state, Built &large, Built &small)
{
    large = largeStore(largeReadings());
    small = largeStore(kSmallReadings);
    if (large.path.isEmpty() || small.path.isEmpty()) {
        state.SkipWithError("could not build the stores");
        return false;
    }
    return true;
}

void BM_StoreLargeOpen(benchmark::State &state)
{
    Built large, small;
    if (!largeAndSmallStores(state, large, small))
        return;
    const auto middle = [](const Built &b) { return int32_t(b.readings / kPerRecording / 2); };
    // The viewer's statement, stepped raw.
    const char *indexed = "select historyDetailRecordID,recordNumble,value,valueName,recordTime,valueUnit,valueExtra,"
                          "valueType,historyRecordID,engineerID,engineerRecordID from tb_History_detail where "
                          "historyRecordID = ? and historyRecordID <> -1";
    double largeOpen = 0, smallOpen = 0, raw = 1e9, scan = 0;
    for (auto _ : state) {
        useStore(small.path);
        smallOpen = facadeOpen(middle(small));
        useStore(large.path);
        largeOpen = facadeOpen(middle(large));
        for (int i = 0; i < 5; ++i)
            raw = std::min(raw, rawOpen(large.path, middle(large), indexed));
        scan = rawOpen(large.path, middle(large), "select * from tb_History_detail not indexed where historyRecordID = ?");
    }
    useStore(QString());
    if (largeOpen == 0 || smallOpen == 0)
        state.SkipWithError("an open lost readings");
    state.counters["store_readings"] = double(large.readings);
    state.counters["store_MB"] = double(QFileInfo(large.path).size()) / 1e6;
    state.counters["open_ms"] = largeOpen * 1e3;
    state.counters["raw_ms"] = raw * 1e3;
    state.counters["small_store_open_ms"] = smallOpen * 1e3;
    state.counters["scan_ms"] = scan * 1e3;
    state.counters["ratio_raw"] = largeOpen / raw;
    state.counters["ratio_small"] = largeOpen / smallOpen;
    if (large.indexBuildSeconds > 0) {
        state.counters["index_build_s"] = large.indexBuildSeconds;
        state.counters["index_s_per_M"] = large.indexBuildSeconds * 1e6 / double(large.readings);
    }
    const double index = indexBytes(large.path);
    state.counters["index_MB"] = index / 1e6;
    state.counters["index_share"] = index / std::max(1.0, double(QFileInfo(large.path).size()) - index);
}
BENCHMARK(BM_StoreLargeOpen)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(medianOfRepeats);

// The best of a few runs of `work`, in seconds.
double best(const std::function<void()> &work)
{
    double s = 1e9;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        s = std::min(s, seconds(timer));
    }
    return s;
}

void BM_StoreLargeFilterCount(benchmark::State &state)
{
    Built large, small;
    if (!largeAndSmallStores(state, large, small))
        return;
    ZOVADBManager &store = StoreTestAccess::writer();
    const QString type = QStringLiteral("V");
    double countSmall = 0, countLarge = 0, headersLarge = 0, before = 0;
    for (auto _ : state) {
        useStore(small.path);
        countSmall = best([&] { benchmark::DoNotOptimize(store.getReadingCountsByRecordType(type)); });
        useStore(large.path);
        countLarge = best([&] {
            if (store.getReadingCountsByRecordType(type).value(3) != kPerRecording) // recording 3 is a "V" one
                state.SkipWithError("a wrong count");
        });
        headersLarge = best([&] { benchmark::DoNotOptimize(store.getHistoryHeadersByRecordType(type)); });
        // The count as it was: every reading of the type counted.
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(large.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        QElapsedTimer timer;
        timer.start();
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "select d.historyRecordID, count(*) from tb_History_detail d join tb_History h on "
                               "h.historyRecordID = d.historyRecordID where h.recordType = ? group by d.historyRecordID",
                           -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, "V", 1, SQLITE_STATIC);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
        }
        sqlite3_finalize(stmt);
        before = seconds(timer);
        sqlite3_close(db);
    }
    useStore(QString());
    state.counters["store_readings"] = double(large.readings);
    state.counters["count_small_ms"] = countSmall * 1e3;
    state.counters["count_large_ms"] = countLarge * 1e3;
    state.counters["headers_large_ms"] = headersLarge * 1e3;
    state.counters["ratio_headers"] = countLarge / headersLarge;
    state.counters["before_large_ms"] = before * 1e3;
}
BENCHMARK(BM_StoreLargeFilterCount)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(medianOfRepeats);

// What start-up does with the store before the window: the header check (or, on an older
// store, the full one) and the tables step; whether indexes are missing is asked after it.
double storeStartup()
{
    QElapsedTimer timer;
    timer.start();
    const QString path = DB::databaseFilePath();
    RecordStoreCheck::check(path, QDateTime::currentDateTime(), RecordStoreCheck::Depth::Header);
    StoreTestAccess::writer().createAllTableNeeded();
    return seconds(timer);
}

void BM_StoreLargeStartup(benchmark::State &state)
{
    const Built large = largeStore(largeReadings());
    if (large.path.isEmpty()) {
        state.SkipWithError("could not build the store");
        return;
    }
    double empty = 1e9, full = 1e9, later = 0;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            StoreService::instance().closeConnections();
            QFile::remove(DB::databaseFilePath());
            StoreTestAccess::writer().createAllTableNeeded();
            StoreService::instance().closeConnections();
            empty = std::min(empty, storeStartup());
            useStore(large.path);
            full = std::min(full, storeStartup());
        }
        QElapsedTimer timer;
        timer.start();
        if (RecordStoreCheck::checkContents(DB::databaseFilePath()).outcome != RecordStoreCheck::Outcome::Sound)
            state.SkipWithError("the large store fails its check");
        later = seconds(timer);
    }
    useStore(QString());
    state.counters["store_MB"] = double(QFileInfo(large.path).size()) / 1e6;
    state.counters["empty_ms"] = empty * 1e3;
    state.counters["large_ms"] = full * 1e3;
    state.counters["ratio"] = full / empty;
    // What the large store adds to the whole start (the rest does not depend on it).
    state.counters["added_ms"] = (full - empty) * 1e3;
    state.counters["check_after_window_s"] = later;
}
BENCHMARK(BM_StoreLargeStartup)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(medianOfRepeats);


// ---- The whole start as a person meets it: start, History, one recording's chart.

// Nanoseconds on the monotonic clock, which every process reads alike.
qint64 monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Runs the event loop until `done`, false after `timeoutMs`.
bool runUntil(const std::function<bool()> &done, int timeoutMs = 120000)
{
    QElapsedTimer clock;
    clock.start();
    QTimer wake; // the loop looks again even when nothing is posted
    wake.start(2);
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// args: the parent's monotonic clock at the process's start (ns). The app as `zova` starts
// it on the $ZOVA_HOME it is given, then History from the live screen, then the first
// recording listed, switched to its chart. Prints "window_ms history_ms loaded_ms chart_ms
// rows readings", each counted from the process's start; then quits as the app does.
const ChildTaskRegistration startToChartTask(
    QStringLiteral("start-to-chart"),
    [](const QStringList &args) {
        if (args.isEmpty())
            return 1;
        const qint64 started = args[0].toLongLong();
        const auto since = [started] { return double(monotonicNs() - started) / 1e6; };
        zovaInitResources();
        AppStyle::apply(*qApp);
        // Nobody is there to read a start-up alert (no meter, for one).
        Alert::setAnswerer([](const Alert::Request &r) -> std::optional<int> { return r.cancelButtonIndex; });
        AppDelegate::LaunchOptions launch;
        launch.problems = AppDelegate::checkBeforeLaunch(&launch.checkStoreContents);
        AppDelegate delegate;
        delegate.attachToApplication(qApp);
        delegate.didFinishLaunchingWithOptions(launch);
        QMainWindow *window = delegate.window();
        PaintCounter windowPaints;
        window->installEventFilter(&windowPaints);
        if (!runUntil([&] { return window->isVisible() && windowPaints.paints > 0; }))
            return 2;
        const double windowMs = since();

        auto *live = qobject_cast<MainViewController *>(delegate.viewController());
        if (!live)
            return 3;
        live->historyButtonAction();
        // Made at once; its list is asked of the store and comes later.
        auto *history = window->findChild<ZOVAHistoryController *>();
        QListView *list = history ? history->findChild<QListView *>() : nullptr;
        if (!list)
            return 4;
        PaintCounter listPaints;
        list->viewport()->installEventFilter(&listPaints);
        int paintsAtList = -1;
        QObject::connect(history->model(), &QAbstractItemModel::modelReset, history,
                         [&] { paintsAtList = listPaints.paints; });
        // The rows drawn after they came, with nothing over them (the rest of a long list
        // may still be on its way).
        const auto covered = [window] {
            const auto covers = window->findChildren<BusyOverlay *>();
            return std::any_of(covers.begin(), covers.end(), [](const BusyOverlay *c) { return c->isShowing(); });
        };
        if (!runUntil([&] {
                return paintsAtList >= 0 && history->model()->rowCount() > 0 && !covered()
                       && listPaints.paints > paintsAtList;
            }))
            return 4;
        const double historyMs = since();

        history->tableViewDidSelectRow(0);
        ZOVAHistoryDetailController *viewer = nullptr;
        if (!runUntil([&] {
                if (!viewer)
                    viewer = window->findChild<ZOVAHistoryDetailController *>();
                return viewer && viewer->readings() && viewer->readings()->size() > 0 && !viewer->isWaiting();
            }))
            return 5;
        const double loadedMs = since();
        viewer->switchGraphicsBtnAction();
        PaintCounter chartPaints;
        if (!viewer->chart())
            return 6;
        viewer->chart()->installEventFilter(&chartPaints);
        if (!runUntil([&] { return chartPaints.paints > 0; }))
            return 7;
        const double chartMs = since();
        // The main thread's own CPU time until then: the work the start did, whatever the
        // machine's other work added to the wait.
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        std::printf("%f %f %f %f %d %zu %f\n", windowMs, historyMs, loadedMs, chartMs, history->model()->rowCount(),
                    viewer->readings()->size(), double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6);
        std::fflush(stdout);

        // The quit as `zova` makes it: the store checkpointed and closed.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QApplication::exec();
        StoreService::instance().shutdown();
        Alert::setAnswerer({});
        return 0;
    },
    true);

// Writes the file's dirty pages out and drops the file from the page cache.
void dropFromPageCache(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// The share of the file's pages in the page cache.
double residentShare(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st = {};
    double share = 0;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        void *map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            const long page = ::sysconf(_SC_PAGESIZE);
            const size_t pages = (size_t(st.st_size) + size_t(page) - 1) / size_t(page);
            std::vector<unsigned char> in(pages);
            if (::mincore(map, size_t(st.st_size), in.data()) == 0)
                share = double(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; })) / double(pages);
            ::munmap(map, size_t(st.st_size));
        }
    }
    ::close(fd);
    return share;
}

struct StartTimes
{
    double window = 0, history = 0, loaded = 0, chart = 0;
    bool ok = false;
    double mainCpu = 0; // ms of the main thread's CPU time until the chart
};

// One start of the app in a fresh process on `home`; `cold`: the store's files dropped from
// the page cache first.
StartTimes startToChart(const QString &home, bool cold, double *residentBefore = nullptr)
{
    const QString store = QDir(home).filePath(QStringLiteral("Documents/sample.sqlite"));
    if (cold) {
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            dropFromPageCache(store + suffix);
    }
    if (residentBefore)
        *residentBefore = residentShare(store);
    const QByteArray out = runChild(QStringLiteral("start-to-chart"), {QString::number(monotonicNs())},
                                    {QStringLiteral("ZOVA_HOME=") + home});
    StartTimes t;
    const QList<QByteArray> f = out.trimmed().split(' ');
    if (f.size() == 7 && f[5].toInt() == kPerRecording) {
        t = {f[0].toDouble(), f[1].toDouble(), f[2].toDouble(), f[3].toDouble(), true, f[6].toDouble()};
    } else {
        std::fprintf(stderr, "start-to-chart on %s answered: %s\n", qPrintable(home), out.constData());
    }
    return t;
}

// A home of its own holding a copy of `store` as its record store.
bool homeWithStore(const QTemporaryDir &home, const QString &store)
{
    const QString documents = QDir(home.path()).filePath(QStringLiteral("Documents"));
    return QDir().mkpath(documents) && QFile::copy(store, QDir(documents).filePath(QStringLiteral("sample.sqlite")));
}

// StoreLargeStartToChart: the app in a fresh process from its start until the window is
// shown, History has listed its recordings and the first one is open in the viewer with its
// chart drawn, with the large store and with the 20,000-reading one in homes of their own.
// Each round starts both cold (the store's files dropped from the page cache) and then warm
// (right after), large and small in turns; counters are medians with their range over the
// rounds (ZOVA_BENCH_START_ROUNDS, default 7): cold_ratio and warm_ratio (the same round's
// large against small, goal <= 1.2), cold_cpu_ratio and warm_cpu_ratio (the same of the main
// thread's CPU time until the chart, which the machine's other work moves least), load_lo and
// load_hi (the machine's load over the last minute), cold_large_ms, cold_small_ms, warm_large_ms,
// warm_small_ms, and the stages of the cold starts (window_, history_ and loaded_ with
// _large_ms and _small_ms: the window shown, the list drawn, the readings loaded).
// cached_share: the large store's share in the page cache before a cold start (0 when the
// drop worked).
void BM_StoreLargeStartToChart(benchmark::State &state)
{
    Built large, small;
    if (!largeAndSmallStores(state, large, small))
        return;
    const int rounds = std::max(1, qEnvironmentVariableIntValue("ZOVA_BENCH_START_ROUNDS") ?: 7);
    QTemporaryDir largeHome(QDir(cacheDir()).filePath(QStringLiteral("home-XXXXXX")));
    QTemporaryDir smallHome(QDir(cacheDir()).filePath(QStringLiteral("home-XXXXXX")));
    if (!homeWithStore(largeHome, large.path) || !homeWithStore(smallHome, small.path)) {
        state.SkipWithError("could not copy the stores");
        return;
    }
    std::vector<double> coldLarge, coldSmall, warmLarge, warmSmall, coldRatio, warmRatio, cached, coldCpuRatio,
        warmCpuRatio;
    double loadLow = machineLoad(), loadHigh = loadLow;
    // The stages of the cold starts: window, History listed, readings loaded.
    std::vector<double> stages[2][3];
    for (auto _ : state) {
        // A first start of each, as the copies are new to the app.
        startToChart(largeHome.path(), false);
        startToChart(smallHome.path(), false);
        for (int r = 0; r < rounds; ++r) {
            StartTimes lc, lw, sc, sw;
            double resident = 0;
            const auto runLarge = [&] {
                lc = startToChart(largeHome.path(), true, &resident);
                lw = startToChart(largeHome.path(), false);
            };
            const auto runSmall = [&] {
                sc = startToChart(smallHome.path(), true);
                sw = startToChart(smallHome.path(), false);
            };
            if (r % 2) {
                runSmall();
                runLarge();
            } else {
                runLarge();
                runSmall();
            }
            if (!lc.ok || !lw.ok || !sc.ok || !sw.ok) {
                state.SkipWithError("a start did not reach the chart");
                return;
            }
            coldLarge.push_back(lc.chart);
            coldSmall.push_back(sc.chart);
            warmLarge.push_back(lw.chart);
            warmSmall.push_back(sw.chart);
            coldRatio.push_back(lc.chart / sc.chart);
            warmRatio.push_back(lw.chart / sw.chart);
            coldCpuRatio.push_back(lc.mainCpu / sc.mainCpu);
            warmCpuRatio.push_back(lw.mainCpu / sw.mainCpu);
            loadLow = std::min(loadLow, machineLoad());
            loadHigh = std::max(loadHigh, machineLoad());
            for (const auto &[store, t] : {std::pair{0, &lc}, {1, &sc}}) {
                stages[store][0].push_back(t->window);
                stages[store][1].push_back(t->history);
                stages[store][2].push_back(t->loaded);
            }
            cached.push_back(resident);
        }
    }
    state.counters["store_readings"] = double(large.readings);
    state.counters["store_MB"] = double(QFileInfo(large.path).size()) / 1e6;
    state.counters["load_lo"] = loadLow;
    state.counters["load_hi"] = loadHigh;
    for (const auto &[name, figures] : {std::pair{"cold_ratio", &coldRatio}, {"warm_ratio", &warmRatio},
                                         {"cold_cpu_ratio", &coldCpuRatio}, {"warm_cpu_ratio", &warmCpuRatio},
                                         {"cold_large_ms", &coldLarge}, {"cold_small_ms", &coldSmall},
                                         {"warm_large_ms", &warmLarge}, {"warm_small_ms", &warmSmall}})
        addSpreadCounters(state, name, *figures);
    for (int store = 0; store < 2; ++store) {
        const std::string suffix = store ? "_small_ms" : "_large_ms";
        state.counters["window" + suffix] = spreadOf(stages[store][0]).median;
        state.counters["history" + suffix] = spreadOf(stages[store][1]).median;
        state.counters["loaded" + suffix] = spreadOf(stages[store][2]).median;
    }
    state.counters["cached_share"] = spreadOf(cached).high;
}
BENCHMARK(BM_StoreLargeStartToChart)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
