#pragma once

#include "ZOVAHistoryModel.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QEvent>
#include <QObject>
#include <QString>
#include <QStringList>

#include <algorithm>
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

// The readings table laid out as the record store makes it, for the raw SQLite baselines.
inline constexpr const char *kRawReadingsTable =
    "CREATE TABLE IF NOT EXISTS tb_History_detail(historyDetailRecordID integer primary key,recordNumble "
    "integer,value float,valueName text,recordTime text,historyRecordID integer, engineerID integer, "
    "engineerRecordID integer,valueUnit text,valueExtra text,valueType text)";
inline constexpr const char *kRawReadingInsert =
    "INSERT INTO tb_History_detail (historyRecordID,recordNumble,value,valueName,recordTime,"
    "engineerID,engineerRecordID,valueUnit,valueExtra,valueType) VALUES (?,?,?,?,?,?,?,?,?,?)";

// A new raw database at `path` (any old file removed) holding the readings table.
inline sqlite3 *openRawReadings(const std::string &path)
{
    std::remove(path.c_str());
    sqlite3 *db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, kRawReadingsTable, nullptr, nullptr, nullptr);
    return db;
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
