// The whole-file check cut short at every start: a store of about 2 GB (16,000,000 readings
// in recordings of 1,000 with the app's indexes, made with raw SQLite inserts into
// $ZOVA_BENCH_DIR, default /tmp/zova-bench-cache, and reused; ZOVA_BENCH_CHECK_READINGS sets
// another size) on a home without shared memory maps (the rollback journal: every save writes
// the file itself). Each run starts the app's store upkeep as a start does, quits after
// ZOVA_BENCH_CHECK_RUN_S seconds (default 10) unless the check ended, and saves one recording
// of 150 readings; runs follow until the check ends.
//   zova-bench --benchmark_filter=StoreCheckResume
// Each run also saves two recordings while its check reads (a second after the start).
// runs_to_end: the runs the check took to end (the figure the README quotes); store_GB: the
// file's size; check_s: the seconds the runs spent, the last one to its end;
// save_during_check_max_ms: the longest of the saves made while the check read, and
// saves_held how many of them were held (told to wait); whole_check_s: one uninterrupted
// check of the same store (ZOVA_BENCH_CHECK_WHOLE=1 adds it).
#include "StoreTestAccess.h"
#include "BenchSupport.h"
#include "DB.h"
#include "FaultyVfs.h"
#include "LateStoreCheck.h"
#include "RecordStoreCheck.h"
#include "RecordingSave.h"
#include "StoreService.h"
#include "StoreUpkeep.h"
#include "ZOVADBManager.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

QString checkCacheDir()
{
    const QString dir = qEnvironmentVariableIsEmpty("ZOVA_BENCH_DIR") ? QStringLiteral("/tmp/zova-bench-cache")
                                                                      : qEnvironmentVariable("ZOVA_BENCH_DIR");
    QDir().mkpath(dir);
    return dir;
}

qint64 envNumber(const char *name, qint64 fallback)
{
    bool ok = false;
    const qint64 n = qEnvironmentVariable(name).toLongLong(&ok);
    return ok && n > 0 ? n : fallback;
}

bool run(sqlite3 *db, const QByteArray &sql)
{
    return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The cached store of `readings` readings, made when missing (a few minutes for 2 GB).
QString checkStore(qint64 readings)
{
    const QString path = QDir(checkCacheDir()).filePath(QStringLiteral("check-store-%1.sqlite").arg(readings));
    if (QFileInfo::exists(path))
        return path;
    const QString building = path + QStringLiteral(".building");
    QFile::remove(building);
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(building).constData(), &db);
    bool ok = run(db, "PRAGMA synchronous=OFF") && run(db, "PRAGMA journal_mode=OFF") && run(db, "BEGIN");
    for (const char *sql : ZOVADBManager::tableStatements())
        ok = ok && run(db, sql);
    const QByteArray recordings = QByteArray::number(readings / 1000);
    ok = ok
         && run(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < " + recordings
                        + ") INSERT INTO tb_History(historyRecordID,recordName,recordMode,sampleRate,sampleSize,"
                          "recordDate,gps,recordType,recordFunction,recordCount) SELECT i,'bench '||i,'Auto','1',5,"
                          "'2026-12-12 08:00:00','','V','DC','1000' FROM n")
         && run(db, "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i < "
                        + QByteArray::number(readings - 1)
                        + ") INSERT INTO tb_History_detail(historyDetailRecordID,recordNumble,value,valueName,"
                          "recordTime,historyRecordID,engineerID,engineerRecordID,valueUnit,valueExtra,valueType) "
                          "SELECT i+1,(i%1000)*10,(i%1000)*0.01,'bench_'||(i+1),printf('2026-12-12 %02d:%02d:%02d',"
                          "(i/3600)%24,(i/60)%60,i%60),i/1000+1,-1,-1,'V',printf('%.2f',(i%1000)*0.01),'DC' FROM n");
    for (const char *sql : ZOVADBManager::indexStatements())
        ok = ok && run(db, sql);
    ok = ok && run(db, "COMMIT") && run(db, "PRAGMA journal_mode=DELETE");
    sqlite3_close(db);
    if (!ok || !QFile::rename(building, path)) {
        QFile::remove(building);
        return {};
    }
    return path;
}

RecordingSave benchSave(int run)
{
    RecordingSave save;
    save.header = benchRecordingHeader(QStringLiteral("run %1").arg(run), 150);
    save.readings = benchReadings(150);
    for (ZOVAHistoryDetailModel &reading : save.readings) {
        reading.engineerID = -1;
        reading.engineerRecordID = -1;
    }
    return save;
}

void waitFor(const std::function<bool()> &done, qint64 ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && (ms < 0 || timer.elapsed() < ms))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void BM_StoreCheckResume(benchmark::State &state)
{
    const qint64 readings = envNumber("ZOVA_BENCH_CHECK_READINGS", 16000000);
    const qint64 runMs = envNumber("ZOVA_BENCH_CHECK_RUN_S", 10) * 1000;
    const QString cached = checkStore(readings);
    if (cached.isEmpty()) {
        state.SkipWithError("the store could not be made");
        return;
    }
    StoreService &service = StoreService::instance();
    const QString path = DB::databaseFilePath();
    const auto freshCopy = [&] {
        service.shutdown();
        for (const QString &name : QDir(QFileInfo(path).absolutePath()).entryList({QStringLiteral("sample.sqlite*")}))
            QFile::remove(QFileInfo(path).dir().filePath(name));
        QDir(StoreService::keptSavesFolder()).removeRecursively();
        QFile::remove(RecordStoreCheck::checkProgressNotePath());
        QFile::remove(RecordStoreCheck::uncheckedNotePath());
        QFile::remove(LateStoreCheck::stampPath());
        return QFile::copy(cached, path);
    };
    FaultyVfs vfs;
    vfs.set(FaultyVfs::Fault::NoSharedMemory);
    StoreUpkeep &upkeep = service.upkeep();
    upkeep.setCloudCopy({});
    for (auto _ : state) {
        state.PauseTiming();
        if (!freshCopy()) {
            state.SkipWithError("the store could not be copied");
            return;
        }
        state.ResumeTiming();
        int runs = 0;
        bool ended = false;
        std::vector<double> savesDuring;
        int heldDuring = 0;
        QElapsedTimer spent;
        spent.start();
        while (!ended && runs < 50) {
            ++runs;
            QObject context;
            std::optional<RecordStoreCheck::Result> result;
            QObject::connect(&upkeep, &StoreUpkeep::checkFinished, &context,
                             [&result](const RecordStoreCheck::Result &r) { result = r; });
            bool finished = false;
            QObject::connect(&upkeep, &StoreUpkeep::finished, &context, [&finished] { finished = true; });
            upkeep.open(path);
            upkeep.start();
            // Two recordings saved while the check reads (a second in), as the user records.
            waitFor([&] { return finished; }, 1000);
            for (int during = 0; during < 2 && !finished; ++during) {
                QElapsedTimer saving;
                saving.start();
                std::optional<StoreService::SaveAnswer> answer;
                service.saveRecording(benchSave(1000 + during), &context,
                                      [&answer](StoreService::SaveAnswer a) { answer = a; });
                waitFor([&] { return answer.has_value(); }, -1);
                savesDuring.push_back(double(saving.elapsed()));
                heldDuring += answer == StoreService::SaveAnswer::Held ? 1 : 0;
            }
            waitFor([&] { return finished; }, runMs - 1000);
            ended = result && result->outcome == RecordStoreCheck::Outcome::Sound && result->contentsChecked;
            if (!finished)
                upkeep.cancel();
            std::optional<StoreService::SaveAnswer> answer;
            service.saveRecording(benchSave(runs), &context, [&answer](StoreService::SaveAnswer a) { answer = a; });
            waitFor([&] { return answer.has_value(); }, -1);
            service.waitForPendingWork();
            service.shutdown();
        }
        state.counters["runs_to_end"] = ended ? runs : -1;
        state.counters["check_s"] = double(spent.elapsed()) / 1000;
        state.counters["store_GB"] = double(QFileInfo(cached).size()) / 1e9;
        state.counters["run_s"] = double(runMs) / 1000;
        if (!savesDuring.empty()) {
            state.counters["save_during_check_max_ms"] = *std::max_element(savesDuring.begin(), savesDuring.end());
            state.counters["saves_during_check"] = double(savesDuring.size());
            state.counters["saves_held"] = heldDuring;
        }
    }
    if (qEnvironmentVariableIntValue("ZOVA_BENCH_CHECK_WHOLE") == 1 && freshCopy()) {
        QElapsedTimer whole;
        whole.start();
        bool finished = false;
        QObject context;
        QObject::connect(&upkeep, &StoreUpkeep::finished, &context, [&finished] { finished = true; });
        upkeep.open(path);
        upkeep.start();
        waitFor([&] { return finished; }, -1);
        state.counters["whole_check_s"] = double(whole.elapsed()) / 1000;
    }
    service.shutdown();
    freshCopy();
    QFile::remove(path);
}

} // namespace

BENCHMARK(BM_StoreCheckResume)->Iterations(1)->Unit(benchmark::kSecond);
