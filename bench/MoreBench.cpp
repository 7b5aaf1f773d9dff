// The More tab's bulk export against the sqlite3 tool, in the same run.
//   zova-bench --benchmark_filter=MoreBulk
// BM_MoreBulkExportVsSqliteTool: a store of 100 recordings and 10 projects of 10 records,
//   10,000 readings each (2,000,000 readings), exported as the two CSVs (English times)
//   against the sqlite3 tool writing the same rows in the same order as CSV to two files,
//   by the export's own statements.
//   Counters export_s, sqlite3_s, ratio (target <= 1), added_MB (resident memory added
//   while exporting; target <= 64), readings. ZOVA_BENCH_BULK_READINGS=1000 makes a ten
//   times smaller store for a quick run.
#include "StoreService.h"
#include "BaseDao.h"
#include "BenchSupport.h"
#include "BulkCsvBuilder.h"
#include "DB.h"
#include "ZOVADBManager.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <fstream>

namespace {

double seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

int readingsPerOwner()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("ZOVA_BENCH_BULK_READINGS", &ok);
    return ok && n > 0 ? n : 10000;
}

// Inserts `count` readings for one owner in a single statement.
void insertReadings(int count, int historyID, int engineerID, int engineerRecordID)
{
    // Concatenated, not arg(): the statement holds printf patterns of its own.
    const QString sql = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i < ")
        + QString::number(count - 1)
        + QStringLiteral(") INSERT INTO tb_History_detail (historyRecordID,recordNumble,value,valueName,recordTime,"
                         "engineerID,engineerRecordID,valueUnit,valueExtra,valueType) SELECT ")
        + QString::number(historyID) + QStringLiteral(", i*10, (i % 1000) * 0.01, 'bench_' || (i+1), "
                                                      "printf('2026-12-12 %02d:%02d:%02d', (i/3600) % 24, (i/60) % 60, i % 60), ")
        + QString::number(engineerID) + QLatin1Char(',') + QString::number(engineerRecordID)
        + QStringLiteral(", 'V', printf('%.2f', (i % 1000) * 0.01), 'DCV' FROM n");
    if (!StoreService::instance().writer().database()->executeUpdate(sql))
        qWarning("bench: readings not stored");
}

void fillStore(int perOwner)
{
    StoreService::instance().closeConnections();
    QFile::remove(DB::databaseFilePath());
    ZOVADBManager &store = StoreService::instance().writer();
    store.createAllTableNeeded();
    // Recordings and projects interleaved, so neither CSV finds its rows in table order.
    for (int r = 0; r < 100; ++r) {
        ZOVAHistoryModel h = benchRecordingHeader(QStringLiteral("bench%1").arg(r + 1), perOwner);
        h.recordFunction = QStringLiteral("DCV");
        h.gps = QStringLiteral("Main St 1");
        insertReadings(perOwner, store.addHistoryWithDetails(h, {}), -1, -1);
        if (r % 10 != 0)
            continue;
        ZOVAEngineerModel e;
        e.engineerName = QStringLiteral("project%1").arg(r / 10 + 1);
        e.engineerIntroduction = QStringLiteral("bench, with a comma");
        e.engineerCreateTime = QStringLiteral("2026-12-12 08:00:00");
        e.engineerModifyTime = QStringLiteral("2026-12-12 18:00:00");
        const int32_t project = store.addEngineerWithModel(e);
        for (int k = 0; k < 10; ++k) {
            ZOVAEngineerRecordModel rec;
            rec.engineerID = project;
            rec.engineerRecordName = QStringLiteral("record%1").arg(k + 1);
            rec.engineerRecordNote = QStringLiteral("note");
            rec.engineerRecTime = QStringLiteral("2026-12-12 09:00:00");
            insertReadings(perOwner, -1, project, store.addEngineerRecordWithModel(rec));
        }
    }
}

double sqliteToolExport(const QString &dir)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (tool.isEmpty())
        return -1;
    const struct
    {
        const char *file;
        const char *sql;
    } exports[] = {
        {"/tool_history.csv", BulkCsvBuilder::kRecordingReadingsSql},
        {"/tool_project.csv", BulkCsvBuilder::kProjectReadingsSql},
    };
    QElapsedTimer t;
    t.start();
    for (const auto &e : exports) {
        QProcess p;
        p.setStandardOutputFile(dir + QLatin1String(e.file));
        p.start(tool, {QStringLiteral("-csv"), DB::databaseFilePath(), QString::fromLatin1(e.sql)});
        p.waitForFinished(-1);
        if (p.exitCode() != 0)
            return -1;
    }
    return seconds(t);
}

// args: folder (the store of $ZOVA_HOME): both CSVs in a process of their own, to be timed
// from outside against "sqlite3 -csv" of the same statements.
const ChildTaskRegistration bulkCsvTask(QStringLiteral("bulk-csv"), [](const QStringList &args) {
    if (args.isEmpty())
        return 1;
    BulkCsvBuilder builder(false, QLocale(QLocale::English, QLocale::UnitedStates));
    QFile history(args[0] + QStringLiteral("/vuz_hisoty.csv"));
    QFile projects(args[0] + QStringLiteral("/vuz_project.csv"));
    bool ok = false;
    StoreService::instance().readAndWait([&](ZOVADBManager &db) {
        ok = history.open(QIODevice::WriteOnly) && builder.writeRecordings(db, &history)
             && projects.open(QIODevice::WriteOnly) && builder.writeProjects(db, &projects);
    });
    return ok ? 0 : 1;
});

void BM_MoreBulkExportVsSqliteTool(benchmark::State &state)
{
    fillStore(readingsPerOwner());
    const QString dir = QFileInfo(DB::databaseFilePath()).path();
    double ours = 1e9, tool = 1e9, addedMB = 0;
    qint64 readings = 0;
    for (auto _ : state) {
        const double t = sqliteToolExport(dir);
        if (t < 0) {
            state.SkipWithError("the sqlite3 tool is not available");
            return;
        }
        tool = std::min(tool, t);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = statusKB("VmRSS");
        QElapsedTimer timer;
        timer.start();
        BulkCsvBuilder builder(false, QLocale(QLocale::English, QLocale::UnitedStates));
        QFile history(dir + QStringLiteral("/vuz_hisoty.csv"));
        QFile projects(dir + QStringLiteral("/vuz_project.csv"));
        bool ok = false;
        StoreService::instance().readAndWait([&](ZOVADBManager &db) {
            ok = history.open(QIODevice::WriteOnly) && builder.writeRecordings(db, &history)
                 && projects.open(QIODevice::WriteOnly) && builder.writeProjects(db, &projects);
        });
        history.close();
        projects.close();
        ours = std::min(ours, seconds(timer));
        addedMB = std::max(addedMB, double(statusKB("VmHWM") - before) / 1024.0);
        if (!ok)
            state.SkipWithError("bulk export failed");
        readings = builder.written();
    }
    state.counters["export_s"] = ours;
    state.counters["sqlite3_s"] = tool;
    state.counters["ratio"] = ours / tool;
    state.counters["added_MB"] = addedMB;
    state.counters["readings"] = double(readings);
}
BENCHMARK(BM_MoreBulkExportVsSqliteTool)->Iterations(2)->Unit(benchmark::kSecond)->Apply(medianOfRepeats);

} // namespace
