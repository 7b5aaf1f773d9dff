// The renewal's copy of a damaged store whose readings' tree cannot be walked from its top:
// 2,000,000 readings in recordings of 1,000 (ZOVA_BENCH_SALVAGE_READINGS sets another size),
// the readings' root page overwritten as a failing disk would, then every row the intact
// leaf pages hold copied into a fresh store.
//   zova-bench --benchmark_filter=StoreSalvage
// StoreSalvageRootDamaged: salvage_s (the copy), readings, kept (readings carried over; the
// root page holds none, so all of them), lost (as the salvage tells it), pages_s_per_M
// (seconds per million readings: flat as the store grows when the time follows the size).
#include "RecordStoreCheck.h"
#include "StoreSalvage.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

namespace {

qint64 oneNumber(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *query = nullptr;
    qint64 value = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, sql, -1, &query, nullptr) == SQLITE_OK && sqlite3_step(query) == SQLITE_ROW)
        value = sqlite3_column_int64(query, 0);
    sqlite3_finalize(query);
    sqlite3_close(db);
    return value;
}

void BM_StoreSalvageRootDamaged(benchmark::State &state)
{
    const qint64 readings = qEnvironmentVariableIsSet("ZOVA_BENCH_SALVAGE_READINGS")
                                ? qEnvironmentVariableIntValue("ZOVA_BENCH_SALVAGE_READINGS")
                                : 2000000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sample.sqlite"));
    sqlite3 *db = nullptr;
    const QByteArray fill =
        "BEGIN; WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i < " + QByteArray::number(readings / 1000 - 1)
        + ") INSERT INTO tb_History(historyRecordID, recordName, recordCount) SELECT i + 1, 'Run ' || (i + 1), '1000' FROM n;"
          "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i < "
        + QByteArray::number(readings - 1)
        + ") INSERT INTO tb_History_detail(recordNumble, value, valueName, recordTime, historyRecordID, engineerID, "
          "engineerRecordID, valueUnit, valueType) SELECT i % 1000, i * 0.5, 'r_' || i, '2026-12-01 10:00:00', i / 1000 + 1, "
          "-1, -1, 'V', 'DC' FROM n; COMMIT";
    if (!RecordStoreCheck::createFreshStore(path)
        || sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK
        || sqlite3_exec(db, fill.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        state.SkipWithError("the store could not be filled");
        return;
    }
    sqlite3_close(db);
    const qint64 root = oneNumber(path, "SELECT rootpage FROM sqlite_master WHERE name = 'tb_History_detail'");
    {
        QFile file(path);
        if (root < 2 || !file.open(QIODevice::ReadWrite) || !file.seek((root - 1) * 4096)
            || file.write(QByteArray(4096, char(0x5a))) != 4096) {
            state.SkipWithError("the root page could not be damaged");
            return;
        }
    }
    double seconds = 0;
    qint64 kept = 0, lost = 0;
    for (auto _ : state) {
        const QString fresh = dir.filePath(QStringLiteral("fresh.sqlite"));
        QFile::remove(fresh);
        if (!RecordStoreCheck::createFreshStore(fresh)) {
            state.SkipWithError("the fresh store could not be made");
            return;
        }
        sqlite3 *damaged = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &damaged);
        QElapsedTimer timer;
        timer.start();
        const StoreSalvage::Counts counts = StoreSalvage::copyReadable(damaged, fresh);
        seconds = double(timer.nsecsElapsed()) / 1e9;
        sqlite3_close(damaged);
        kept = oneNumber(fresh, "SELECT count(*) FROM tb_History_detail");
        lost = counts.readingsLost;
    }
    state.counters["salvage_s"] = seconds;
    state.counters["readings"] = double(readings);
    state.counters["kept"] = double(kept);
    state.counters["lost"] = double(lost);
    state.counters["pages_s_per_M"] = seconds * 1e6 / double(readings);
}
BENCHMARK(BM_StoreSalvageRootDamaged)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
