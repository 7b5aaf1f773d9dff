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
// Figures are with the file in the page cache.
#include "StoreService.h"
#include "BenchSupport.h"
#include "BaseDao.h"
#include "DB.h"
#include "RecordStoreCheck.h"
#include "ZOVADBManager.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <functional>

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
            if (!StoreService::instance().writer().createIndexes())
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
    StoreService::instance().writer().createAllTableNeeded(ZOVADBManager::Indexes::TablesOnly);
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
    const bool indexed = filled && StoreService::instance().writer().createIndexes();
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
        const ReadingColumns readings = StoreService::instance().writer().readingColumnsByRecordId(id);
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
    ZOVADBManager &store = StoreService::instance().writer();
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
    StoreService::instance().writer().createAllTableNeeded();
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
            StoreService::instance().writer().createAllTableNeeded();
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

} // namespace
