#pragma once

#include "FMDatabase.h"
#include "StoreTestAccess.h"
#include "ZOVADBManager.h"
#include "ZOVAHistoryDetailModel.h"
#include "ZOVAHistoryModel.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Five runs of the benchmark, reported as their median with its spread (standard deviation,
// coefficient of variation, least and most) instead of each run: one run of a store or a
// relink says little on a machine that is busy with other work. Registered with
// ->Apply(medianOfRepeats).
inline void medianOfRepeats(benchmark::internal::Benchmark *b)
{
    b->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); });
}

// The header of an automatic recording of `readings` volt readings, as the benchmarks store it.
inline ZOVAHistoryModel benchRecordingHeader(const QString &name, int readings)
{
    ZOVAHistoryModel h;
    h.recordName = name;
    h.recordMode = QStringLiteral("Auto");
    h.sampleRate = QStringLiteral("1");
    h.sampleSize = readings;
    h.recordDate = QStringLiteral("2026-12-12 08:00:00");
    h.recordType = QStringLiteral("V");
    return h;
}

// `count` volt readings of a recording to save, as the benchmarks save one.
inline std::vector<ZOVAHistoryDetailModel> benchReadings(int count)
{
    std::vector<ZOVAHistoryDetailModel> readings(static_cast<size_t>(count));
    for (size_t i = 0; i < readings.size(); ++i) {
        readings[i].value = float(i) * 0.01f;
        readings[i].valueName = QStringLiteral("save_%1").arg(i + 1);
        readings[i].recordTime = QStringLiteral("2026-12-12 11:00:00");
        readings[i].valueUnit = QStringLiteral("V");
        readings[i].valueExtra = QString::number(readings[i].value, 'f', 2);
        readings[i].engineerID = -1;
        readings[i].engineerRecordID = -1;
    }
    return readings;
}

// The median of repeated figures with their range, as the benchmark notes quote them.
struct Spread
{
    double median = 0;
    double low = 0;
    double high = 0;
};
inline Spread spreadOf(std::vector<double> figures)
{
    if (figures.empty())
        return {};
    std::sort(figures.begin(), figures.end());
    const size_t n = figures.size();
    const double median = n % 2 ? figures[n / 2] : (figures[n / 2 - 1] + figures[n / 2]) / 2;
    return {median, figures.front(), figures.back()};
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); 0 when it cannot be read.
inline long statusKB(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    }
    return 0;
}

// The machine's load over the last minute, given beside a figure; -1 when it cannot be read.
inline double machineLoad()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// The readings table laid out as the record store makes it, for the raw SQLite baselines.
inline constexpr const char *kRawReadingsTable =
    "CREATE TABLE IF NOT EXISTS tb_History_detail(historyDetailRecordID integer primary key,recordNumble "
    "integer,value float,valueName text,recordTime text,historyRecordID integer, engineerID integer, "
    "engineerRecordID integer,valueUnit text,valueExtra text,valueType text)";
inline constexpr const char *kRawReadingInsert =
    "INSERT INTO tb_History_detail (historyRecordID,recordNumble,value,valueName,recordTime,"
    "engineerID,engineerRecordID,valueUnit,valueExtra,valueType) VALUES (?,?,?,?,?,?,?,?,?,?)";

// A pragma's answer on the record store's own writer connection ("synchronous", "journal_mode"),
// so that a raw baseline is set up as the store is, whatever SQLite's build defaults are.
inline std::string storeSetting(const char *pragma)
{
    sqlite3 *store = StoreTestAccess::writer().database()->sqliteHandle();
    sqlite3_stmt *stmt = nullptr;
    std::string answer;
    if (store && sqlite3_prepare_v2(store, (std::string("PRAGMA ") + pragma).c_str(), -1, &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW)
        answer = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return answer;
}

// A new raw database at `path` (any old file and its log removed) set up as a user of SQLite
// would set up the store's file: opened without SQLite's per-call mutex (as the store opens its
// connections), in the store's journal mode and synchronous setting. It holds the readings
// table alone (Bare) or every table and index of the store (Store).
enum class RawLayout { Bare, Store };
inline sqlite3 *openRawStore(const std::string &path, RawLayout layout)
{
    const std::string journal = storeSetting("journal_mode");
    const std::string synchronous = storeSetting("synchronous");
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        std::remove((path + suffix).c_str());
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (!journal.empty())
        sqlite3_exec(db, ("PRAGMA journal_mode=" + journal).c_str(), nullptr, nullptr, nullptr);
    if (!synchronous.empty())
        sqlite3_exec(db, ("PRAGMA synchronous=" + synchronous).c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, kRawReadingsTable, nullptr, nullptr, nullptr);
    if (layout == RawLayout::Store) {
        for (const char *sql : ZOVADBManager::tableStatements())
            sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        for (const char *sql : ZOVADBManager::indexStatements())
            sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    }
    return db;
}

// Closes a raw database from openRawStore and removes its files.
inline void removeRawStore(sqlite3 *db, const std::string &path)
{
    sqlite3_close(db);
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        std::remove((path + suffix).c_str());
}

// Damage the whole-file check finds amid the readings: the page in the middle of the store
// file at `path` overwritten with filler.
inline bool damageMiddlePage(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const qint64 pages = file.size() / 4096;
    return file.seek((pages / 2) * 4096) && file.write(QByteArray(4096, char(0x5a))) == 4096;
}

// Work a benchmark runs in a fresh zova-bench process of its own ("zova-bench --child NAME
// ARGS..."), so a first load pays for its page faults as a new app would. The task writes
// its figures to standard output and answers the exit code. A task that paints gets a
// QApplication, the others a QCoreApplication.
using ChildTask = std::function<int(const QStringList &args)>;
struct ChildTaskEntry
{
    ChildTask task;
    bool gui = false;
};
inline std::map<QString, ChildTaskEntry> &childTasks()
{
    static std::map<QString, ChildTaskEntry> tasks;
    return tasks;
}
struct ChildTaskRegistration
{
    ChildTaskRegistration(const QString &name, ChildTask task, bool gui = false)
    {
        childTasks()[name] = ChildTaskEntry{std::move(task), gui};
    }
};

// Runs the named task in a fresh process and gives back what it printed; empty when the
// process failed. `environment` ("NAME=VALUE" entries) is added to this process's own.
QByteArray runChild(const QString &name, const QStringList &args, const QStringList &environment = {});

// Counters NAME (the median), NAME_lo and NAME_hi of repeated figures.
inline void addSpreadCounters(benchmark::State &state, const std::string &name, const std::vector<double> &v)
{
    const Spread s = spreadOf(v);
    state.counters[name] = s.median;
    state.counters[name + "_lo"] = s.low;
    state.counters[name + "_hi"] = s.high;
}

// Counts the paints a widget gets (installed as its event filter).
struct PaintCounter : QObject
{
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};
