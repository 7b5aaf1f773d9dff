// Record store: one recording of 1,000,000 readings stored through the facade, against the
// raw SQLite loop doing the same work in the same run (the first load in a fresh process:
// ReadingLoadBench.cpp; large stores: LargeStoreBench.cpp).
//   zova-bench --benchmark_filter=StoreSave
// Counters: raw_s / facade_s (seconds), ratio (facade / raw; the target is <= 1.5).
#include "BaseDao.h"
#include "BenchSupport.h"
#include "DB.h"
#include "ZOVADBManager.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <string>

namespace {

constexpr int kReadings = 1000000;

struct Fixture
{
    std::vector<ZOVAHistoryDetailModel> readings;
    // The same texts as UTF-8, for the raw loop.
    std::vector<std::string> names, times, extras;
};

const Fixture &fixture()
{
    static const Fixture f = [] {
        Fixture f;
        f.readings.reserve(kReadings);
        const QString unit = QStringLiteral("V");
        const QString type = QStringLiteral("DC");
        for (int i = 0; i < kReadings; ++i) {
            ZOVAHistoryDetailModel m;
            m.value = float(i % 1000) * 0.01f;
            m.recordNumble = i * 10;
            m.recordTime = QStringLiteral("2026-12-12 %1:%2:%3")
                               .arg((i / 36000) % 24, 2, 10, QLatin1Char('0'))
                               .arg((i / 600) % 60, 2, 10, QLatin1Char('0'))
                               .arg((i / 10) % 60, 2, 10, QLatin1Char('0'));
            m.valueName = QStringLiteral("bench_%1").arg(i + 1);
            m.valueExtra = QString::number(double(m.value), 'f', 2);
            m.valueUnit = unit;
            m.valueType = type;
            m.historyRecordID = 1;
            m.engineerID = -1;
            m.engineerRecordID = -1;
            f.names.push_back(m.valueName->toStdString());
            f.times.push_back(m.recordTime->toStdString());
            f.extras.push_back(m.valueExtra->toStdString());
            f.readings.push_back(std::move(m));
        }
        return f;
    }();
    return f;
}

ZOVAHistoryModel benchHeader()
{
    ZOVAHistoryModel h;
    h.recordName = QStringLiteral("bench");
    h.recordType = QStringLiteral("V");
    h.historyRecordCount = QString::number(kReadings);
    return h;
}

QString rawPath()
{
    return QDir(QFileInfo(DB::databaseFilePath()).path()).filePath(QStringLiteral("raw.sqlite"));
}

// A fresh record store file with its tables.
void freshStore()
{
    BaseDao::closeSharedDatabase();
    QFile::remove(DB::databaseFilePath());
    ZOVADBManager::defaultManager().createAllTableNeeded();
}

sqlite3 *freshRaw()
{
    return openRawReadings(rawPath().toStdString());
}

double rawInsert(sqlite3 *db)
{
    const Fixture &f = fixture();
    QElapsedTimer timer;
    timer.start();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, kRawReadingInsert, -1, &stmt, nullptr);
    for (size_t i = 0; i < f.readings.size(); ++i) {
        const ZOVAHistoryDetailModel &m = f.readings[i];
        sqlite3_bind_int(stmt, 1, m.historyRecordID);
        sqlite3_bind_int(stmt, 2, m.recordNumble);
        sqlite3_bind_double(stmt, 3, double(m.value));
        sqlite3_bind_text(stmt, 4, f.names[i].data(), int(f.names[i].size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 5, f.times[i].data(), int(f.times[i].size()), SQLITE_STATIC);
        sqlite3_bind_int(stmt, 6, m.engineerID);
        sqlite3_bind_int(stmt, 7, m.engineerRecordID);
        sqlite3_bind_text(stmt, 8, "V", 1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 9, f.extras[i].data(), int(f.extras[i].size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 10, "DC", 2, SQLITE_STATIC);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return double(timer.nsecsElapsed()) / 1e9;
}

void BM_StoreSaveRecordingVsRawInsert(benchmark::State &state)
{
    fixture();
    double raw = 0, facade = 0;
    for (auto _ : state) {
        sqlite3 *db = freshRaw();
        raw = rawInsert(db);
        sqlite3_close(db);

        freshStore();
        const ZOVAHistoryModel header = benchHeader();
        QElapsedTimer timer;
        timer.start();
        const int32_t id = ZOVADBManager::defaultManager().addHistoryWithDetails(header, fixture().readings);
        facade = double(timer.nsecsElapsed()) / 1e9;
        if (id < 0)
            state.SkipWithError("store failed");
    }
    state.counters["raw_s"] = raw;
    state.counters["facade_s"] = facade;
    state.counters["ratio"] = facade / raw;
}
BENCHMARK(BM_StoreSaveRecordingVsRawInsert)->Iterations(1)->Unit(benchmark::kSecond);


} // namespace
