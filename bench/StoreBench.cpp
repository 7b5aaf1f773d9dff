// Record store: one recording of 1,000,000 readings stored through the facade, against the
// raw SQLite loop doing the same work in the same run, into a bare readings table and into
// tables with the app's own indexes (the first load in a fresh process:
// BrowseBench.cpp's BM_BrowseFirstLoadVsRawStep; large stores: LargeStoreBench.cpp).
//   zova-bench --benchmark_filter='StoreSave|StoreHistoryList|StoreQuit'
// (StoreQuit runs the app, build/bin/zova, beside zova-bench.)
// Arguments: 0 a free recording, 1 a project record's readings. The best of three of each.
// Every raw database is set up as a user of SQLite would set up the store's file: in the
// store's journal mode (the write-ahead log) and synchronous setting, opened without SQLite's
// per-call mutex as the store's connections are (openRawStore in BenchSupport.h).
// Counters: raw_s (bare table), raw_indexed_s (same indexes as the app's), facade_s
// (seconds); ratio_bare (facade / raw_s; the target is <= 1.5), ratio_indexed (facade /
// raw_indexed_s; the target is <= 1.1), index_cost (raw_indexed_s / raw_s).
// StoreSaveRecordingVsRawGroupInsert: the same with the raw loop inserting 50 readings to a
//   statement, as the app does (raw50_s, raw50_indexed_s and the same ratios).
// StoreHistoryListVsRawStep: the History list (its first 10,000 headers, oldest first) of
//   a store of 20,000 recordings through the facade, against the same SELECT stepped in raw
//   SQLite reading every column (ratio_raw; the target is <= 1.5), the list built through
//   a column map per row as it was (row_maps_ms, ratio_row_maps), the list of a
//   21-recording store (small_ms), and the list as the History screen holds it (screen_ms,
//   ratio_screen: HistoryHeaderList, texts kept as stored).
// StoreHistoryListOnReader: the same list asked of the store service as the History screen
//   asks it (its HistoryHeaderList; a snapshot reader; answered on the main thread), from a reader opened for it
//   (cold_ms) and from one already open (warm_ms, ratio_warm = warm_ms / raw_ms); then with
//   another program holding the store (BEGIN IMMEDIATE) and three saves waiting behind it:
//   held_cold_ms and held_warm_ms (a read waits for the saves asked before it at most
//   StoreService::ReadWaitsForWritesMs, here 2,000 ms, then answers from its snapshot).
// StoreHistoryScreenOnReader/0..1: the History screen's own read (ZOVAHistoryController::load)
//   asked of the store service on a warm snapshot reader and answered on the main thread, for
//   All (0: 10,000 headers) and the V filter (1: its headers and reading counts), against the
//   same statements stepped in raw SQLite on a connection of its own reading every column
//   (opened as the store's readers are, without SQLite's per-call mutex). Eleven interleaved pairs: raw_ms and reader_ms are medians, ratio is the median of the
//   pairs' ratios with ratio_low and ratio_high its range (the target is <= 1.5); work_ratio
//   is the median of the read's own time on the reader's thread against raw (what the
//   thread hops and a busy machine's scheduling add is the difference): wake_ms from the ask
//   until the reader runs the read, back_ms from its end until the answer is on this thread
//   (ZOVA_BENCH_PAIRS=1 prints each pair's parts).
#include "StoreTestAccess.h"
#include "StoreService.h"
#include "BaseDao.h"
#include "OutboxReader.h"
#include "OutboxWriter.h"
#include "RecordingOutbox.h"
#include "BenchSupport.h"
#include "DB.h"
#include "ZOVADBManager.h"
#include "ZOVAHistoryController.h"
#include "ZOVAHistoryDAO.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSocketNotifier>
#include <QThread>
#include <QThreadPool>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <optional>
#include <functional>
#include <map>
#include <string>

namespace {

constexpr int kReadings = 1000000;

struct Fixture
{
    std::vector<ZOVAHistoryDetailModel> readings;
    // The same texts as UTF-8, for the raw loop.
    std::vector<std::string> names, times, extras;
};

// Reading `i` of the fixture.
ZOVAHistoryDetailModel benchReading(int i)
{
    ZOVAHistoryDetailModel m;
    m.value = float(i % 1000) * 0.01f;
    m.recordNumble = i * 10;
    m.recordTime = QStringLiteral("2026-12-12 %1:%2:%3")
                       .arg((i / 36000) % 24, 2, 10, QLatin1Char('0'))
                       .arg((i / 600) % 60, 2, 10, QLatin1Char('0'))
                       .arg((i / 10) % 60, 2, 10, QLatin1Char('0'));
    m.valueName = QStringLiteral("bench_%1").arg(i + 1);
    m.valueExtra = QString::number(double(m.value), 'f', 2);
    m.valueUnit = QStringLiteral("V");
    m.valueType = QStringLiteral("DC");
    m.historyRecordID = 1;
    m.engineerID = -1;
    m.engineerRecordID = -1;
    return m;
}

const Fixture &fixture()
{
    static const Fixture f = [] {
        Fixture f;
        f.readings.reserve(kReadings);
        for (int i = 0; i < kReadings; ++i) {
            ZOVAHistoryDetailModel m = benchReading(i);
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

// The recording of 1,000 readings a quit finds waiting for the store.
RecordingSave waitingSave()
{
    RecordingSave save;
    save.header = benchHeader();
    for (int i = 0; i < 1000; ++i)
        save.readings.push_back(benchReading(i));
    return save;
}

QString rawPath()
{
    return QDir(QFileInfo(DB::databaseFilePath()).path()).filePath(QStringLiteral("raw.sqlite"));
}

// A fresh record store file with its tables.
void freshStore()
{
    StoreService::instance().closeConnections();
    QFile::remove(DB::databaseFilePath());
    StoreTestAccess::writer().createAllTableNeeded();
}

// A new raw database set up as the store is (journal mode, synchronous setting, no per-call
// mutex): the readings table alone, or every table and index as the app makes them.
sqlite3 *freshRaw(bool indexed)
{
    return openRawStore(rawPath().toStdString(), indexed ? RawLayout::Store : RawLayout::Bare);
}

// The owner ids a reading is stored with: a free recording's or a project record's.
struct Owner
{
    int32_t historyRecordID, engineerID, engineerRecordID;
};

// The app stores its readings this many to a statement.
constexpr int kGroupRows = 50;

// The fixture inserted `rows` readings to a statement (the count divides the fixture's).
double rawInsert(sqlite3 *db, const Owner &owner, int rows)
{
    const Fixture &f = fixture();
    std::string sql = kRawReadingInsert;
    for (int r = 1; r < rows; ++r)
        sql += ",(?,?,?,?,?,?,?,?,?,?)";
    QElapsedTimer timer;
    timer.start();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    for (size_t i = 0; i < f.readings.size(); i += size_t(rows)) {
        for (int r = 0; r < rows; ++r) {
            const size_t at = i + size_t(r);
            const ZOVAHistoryDetailModel &m = f.readings[at];
            const int p = r * 10;
            sqlite3_bind_int(stmt, p + 1, owner.historyRecordID);
            sqlite3_bind_int(stmt, p + 2, m.recordNumble);
            sqlite3_bind_double(stmt, p + 3, double(m.value));
            sqlite3_bind_text(stmt, p + 4, f.names[at].data(), int(f.names[at].size()), SQLITE_STATIC);
            sqlite3_bind_text(stmt, p + 5, f.times[at].data(), int(f.times[at].size()), SQLITE_STATIC);
            sqlite3_bind_int(stmt, p + 6, owner.engineerID);
            sqlite3_bind_int(stmt, p + 7, owner.engineerRecordID);
            sqlite3_bind_text(stmt, p + 8, "V", 1, SQLITE_STATIC);
            sqlite3_bind_text(stmt, p + 9, f.extras[at].data(), int(f.extras[at].size()), SQLITE_STATIC);
            sqlite3_bind_text(stmt, p + 10, "DC", 2, SQLITE_STATIC);
        }
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return double(timer.nsecsElapsed()) / 1e9;
}

double rawRun(bool indexed, const Owner &owner, int rows)
{
    sqlite3 *db = freshRaw(indexed);
    const double s = rawInsert(db, owner, rows);
    removeRawStore(db, rawPath().toStdString());
    return s;
}

// Stores the fixture through the facade into a fresh store as the app does; 0 on failure.
double facadeRun(bool project)
{
    freshStore();
    ZOVADBManager &store = StoreTestAccess::writer();
    if (!project) {
        const ZOVAHistoryModel header = benchHeader();
        QElapsedTimer timer;
        timer.start();
        const int32_t id = store.addHistoryWithDetails(header, fixture().readings);
        return id > 0 ? double(timer.nsecsElapsed()) / 1e9 : 0;
    }
    ZOVAEngineerModel p;
    p.engineerName = QStringLiteral("bench");
    ZOVAEngineerRecordModel r;
    r.engineerID = store.addEngineerWithModel(p);
    r.engineerRecordName = QStringLiteral("bench");
    const int32_t record = store.addEngineerRecordWithModel(r);
    QElapsedTimer timer;
    timer.start();
    const bool ok = store.addEngineerRecordDetails(r.engineerID, record, fixture().readings);
    return ok ? double(timer.nsecsElapsed()) / 1e9 : 0;
}

// The save through the facade against the raw loop inserting `rows` readings to a
// statement; the raw counters are named after `raw` ("raw_s", "raw_indexed_s").
void saveAgainstRaw(benchmark::State &state, int rows, const std::string &raw)
{
    fixture();
    const bool project = state.range(0) == 1;
    // Ids as the facade gives the first recording or project record of a fresh store.
    const Owner owner = project ? Owner{-1, 1, 1} : Owner{1, -1, -1};
    double bare = 1e9, indexed = 1e9, facade = 1e9;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            bare = std::min(bare, rawRun(false, owner, rows));
            indexed = std::min(indexed, rawRun(true, owner, rows));
            const double s = facadeRun(project);
            if (s == 0) {
                state.SkipWithError("store failed");
                return;
            }
            facade = std::min(facade, s);
        }
    }
    state.SetLabel(project ? "project record" : "recording");
    state.counters[raw + "_s"] = bare;
    state.counters[raw + "_indexed_s"] = indexed;
    state.counters["facade_s"] = facade;
    state.counters["ratio_bare"] = facade / bare;
    state.counters["ratio_indexed"] = facade / indexed;
    state.counters["index_cost"] = indexed / bare;
}

void BM_StoreSaveRecordingVsRawInsert(benchmark::State &state)
{
    saveAgainstRaw(state, 1, "raw");
}
BENCHMARK(BM_StoreSaveRecordingVsRawInsert)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->Apply(medianOfRepeats);

// The same save against raw inserts of 50 readings to a statement, as the app makes them.
void BM_StoreSaveRecordingVsRawGroupInsert(benchmark::State &state)
{
    saveAgainstRaw(state, kGroupRows, "raw50");
}
BENCHMARK(BM_StoreSaveRecordingVsRawGroupInsert)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->Apply(medianOfRepeats);

// A finished recording of the fixture's readings saved as the app saves it: from its outbox
// file through the store service, against the save of the same readings from memory (how
// a recording was saved before the outbox) and the raw loop of 50 readings to a statement
// into the app's tables. Seven interleaved repeats; medians with their spread.
//   outbox_s, memory_s, raw50_indexed_s; ratio_memory (outbox / memory; the target is
//   <= 1.1) and ratio_raw50 (outbox / raw50_indexed), each with _lo and _hi.
void BM_StoreSaveFromOutbox(benchmark::State &state)
{
    const Fixture &f = fixture();
    RecordingSave header;
    header.header = benchHeader();
    const QString folder = QDir(QFileInfo(DB::databaseFilePath()).path()).filePath(QStringLiteral("outbox-bench"));
    QDir(folder).removeRecursively();
    auto writer = OutboxWriter::create(folder, header);
    for (const ZOVAHistoryDetailModel &reading : f.readings)
        writer->append(reading);
    if (!writer || !writer->finish(header)) {
        state.SkipWithError("the outbox file could not be written");
        return;
    }
    const QString original = writer->path();
    writer.reset();
    std::vector<double> outbox, memory, raw;
    for (auto _ : state) {
        for (int i = 0; i < 7; ++i) {
            raw.push_back(rawRun(true, Owner{1, -1, -1}, kGroupRows));
            memory.push_back(facadeRun(false));
            freshStore();
            const QString copy = RecordingOutbox::folder() + QStringLiteral("/bench-%1.zrec").arg(i);
            QDir().mkpath(RecordingOutbox::folder());
            QFile::copy(original, copy);
            std::optional<StoreService::SaveAnswer> answer;
            QObject asker;
            QElapsedTimer timer;
            timer.start();
            StoreService::instance().saveRecording(copy, &asker, [&](StoreService::SaveAnswer a) { answer = a; });
            while (!answer)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            outbox.push_back(double(timer.nsecsElapsed()) / 1e9);
            if (*answer != StoreService::SaveAnswer::Stored) {
                state.SkipWithError("the save was not stored");
                return;
            }
        }
    }
    QDir(folder).removeRecursively();
    std::vector<double> ratios, rawRatios;
    for (size_t i = 0; i < outbox.size(); ++i) {
        ratios.push_back(outbox[i] / memory[i]);
        rawRatios.push_back(outbox[i] / raw[i]);
    }
    addSpreadCounters(state, "outbox_s", outbox);
    addSpreadCounters(state, "memory_s", memory);
    addSpreadCounters(state, "raw50_indexed_s", raw);
    addSpreadCounters(state, "ratio_memory", ratios);
    addSpreadCounters(state, "ratio_raw50", rawRatios);
}
BENCHMARK(BM_StoreSaveFromOutbox)->Iterations(1)->Unit(benchmark::kSecond);

// Reading back a kept file whose readings were renamed many times over (more renames than
// are held at once), against the same file without renames: the time grows with the file.
//   renames, read_s, plain_s, per_rename_us
void BM_OutboxReadWithManyRenames(benchmark::State &state)
{
    const qint64 renames = state.range(0);
    const QString folder = QDir(QFileInfo(DB::databaseFilePath()).path()).filePath(QStringLiteral("outbox-renames"));
    QDir(folder).removeRecursively();
    RecordingSave header;
    header.header = benchHeader();
    const auto written = [&](qint64 count) {
        auto writer = OutboxWriter::create(folder, header);
        if (!writer)
            return QString();
        constexpr int kReadings = 200000;
        ZOVAHistoryDetailModel reading;
        reading.valueName = QStringLiteral("V");
        reading.recordTime = QStringLiteral("2026-01-01 00:00:00");
        qint64 done = 0;
        for (int i = 0; i < kReadings; ++i) {
            reading.recordNumble = i + 1;
            writer->append(reading);
            if ((i + 1) % 1000 == 0) {
                writer->flush(false);
                // Renames spread over every reading written so far.
                for (qint64 k = 0; k < count / (kReadings / 1000); ++k, ++done)
                    writer->rename(quint64((done * 7919) % (i + 1)), QStringLiteral("renamed %1").arg(done));
            }
        }
        return writer->finish(header) ? writer->path() : QString();
    };
    const QString many = written(renames);
    const QString plain = written(0);
    if (many.isEmpty() || plain.isEmpty()) {
        state.SkipWithError("the outbox files could not be written");
        return;
    }
    const auto readAll = [](const QString &path) {
        QElapsedTimer timer;
        timer.start();
        auto reader = OutboxReader::open(path);
        std::vector<OutboxReader::RawReading> batch;
        quint64 n = 0;
        while (reader && reader->nextRaw(batch))
            n += batch.size();
        benchmark::DoNotOptimize(n);
        return double(timer.nsecsElapsed()) / 1e9;
    };
    double read = 0, without = 0;
    for (auto _ : state) {
        read = readAll(many);
        without = readAll(plain);
    }
    QDir(folder).removeRecursively();
    state.counters["renames"] = double(renames);
    state.counters["read_s"] = read;
    state.counters["plain_s"] = without;
    state.counters["per_rename_us"] = renames > 0 ? (read - without) * 1e6 / double(renames) : 0;
}
BENCHMARK(BM_OutboxReadWithManyRenames)->Arg(100000)->Arg(400000)->Iterations(1)->Unit(benchmark::kSecond);

// The app binary built beside zova-bench.
QString appBinary()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/zova");
}

// Milliseconds on the clock the app's log lines are stamped with ("%{time boot}").
double bootClockMs()
{
    return double(QDeadlineTimer::current().deadline());
}

// One whole quit of the app as a person meets it: `zova` started on this home's store,
// SIGTERM once it is up (as closing the window, through the event loop), until the process
// has ended. With `held`, another program holds the store and the recording the last run
// kept waits for it. What the app logged says where the time went.
struct AppQuit
{
    double exitMs = 0;     // from the quit request until the process ended
    double closedMs = -1;  // from the quit request until the store was closed; -1 if not logged
    bool backgroundLate = false; // the quit went on without the pool's background work
    bool ok = false;
    QString log;
};
AppQuit quitWholeApp(bool held)
{
    AppQuit result;
    freshStore();
    StoreService::instance().closeConnections();
    QDir(RecordingOutbox::folder()).removeRecursively();
    sqlite3 *other = nullptr;
    if (held) {
        if (OutboxWriter::writeWhole(RecordingOutbox::folder(), waitingSave()).isEmpty()) {
            result.log = QStringLiteral("the kept recording could not be written to the outbox");
            return result;
        }
        sqlite3_open_v2(QFile::encodeName(DB::databaseFilePath()).constData(), &other, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    }
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("zova.store.debug=true"));
    env.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{time boot} %{category}: %{message}"));
    app.setProcessEnvironment(env);
    app.start(appBinary(), {QStringLiteral("--verbose")});
    // Up: its start-up checks told that no meter is configured; then half a second for the
    // window and the event loop (and, held, for the kept recording to meet the lock).
    QElapsedTimer up;
    up.start();
    QByteArray err;
    while (!err.contains("No meter is configured") && app.state() != QProcess::NotRunning && up.elapsed() < 60000) {
        app.waitForReadyRead(100);
        err += app.readAllStandardError();
    }
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500 && app.state() != QProcess::NotRunning) {
        app.waitForReadyRead(50);
        err += app.readAllStandardError();
    }
    if (app.state() == QProcess::NotRunning || !err.contains("No meter is configured")) {
        app.kill();
        app.waitForFinished(5000);
        result.log = QString::fromLocal8Bit(err + app.readAllStandardError());
    } else {
        const double sentAt = bootClockMs();
        err += "quit requested at " + QByteArray::number(sentAt / 1000.0, 'f', 3) + '\n';
        QElapsedTimer timer;
        timer.start();
        ::kill(pid_t(app.processId()), SIGTERM);
        const bool ended = app.waitForFinished(60000);
        result.exitMs = double(timer.nsecsElapsed()) / 1e6;
        err += app.readAllStandardError();
        result.log = QString::fromLocal8Bit(err);
        result.ok = ended && app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0;
        for (const QByteArray &line : err.split('\n')) {
            if (line.contains("the record store was closed") || line.contains("could not be closed whole at quit"))
                result.closedMs = line.trimmed().split(' ').value(0).toDouble() * 1000.0 - sentAt;
            if (line.contains("work in the background had not ended"))
                result.backgroundLate = true;
        }
    }
    if (other) {
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        result.ok = result.ok && RecordingOutbox::files().size() == 1;
    }
    QDir(RecordingOutbox::folder()).removeRecursively();
    return result;
}

// A process that opens the store as the app does and quits as the app's main() does once its
// event loop is asked to: "save" on its input asks the store for a recording of 1,000 readings
// (answered "asked"), "quit" ends the loop. It prints when its store was closed ("closed MS",
// on the clock of bootClockMs). The store of $ZOVA_HOME.
const ChildTaskRegistration storeQuitTask(QStringLiteral("store-quit"), [](const QStringList &) {
    if (!StoreTestAccess::writer().database()->sqliteHandle())
        return 1;
    QObject asker;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray line;
    QObject::connect(&input, &QSocketNotifier::activated, &asker, [&] {
        char c = 0;
        while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
            line += c;
        if (line == "save") {
            StoreService::instance().saveRecording(waitingSave(), &asker, {});
            std::printf("asked\n");
            std::fflush(stdout);
        } else if (line == "quit" || c == 0) {
            QCoreApplication::quit();
        }
        line.clear();
    });
    std::printf("open\n");
    std::fflush(stdout);
    QCoreApplication::exec();
    // The app's own way out, in its order (src/app/main.cpp).
    QThreadPool::globalInstance()->waitForDone(2000 - StoreService::QuitMs);
    StoreService::instance().shutdown();
    std::printf("closed %.3f\n", bootClockMs());
    std::fflush(stdout);
    return 0;
});

// The same quit in the child process above: the store held after it opened it, a save asked,
// and 300 ms later the quit; from the quit request until the process ended.
AppQuit quitChild()
{
    AppQuit result;
    freshStore();
    StoreService::instance().closeConnections();
    QDir(RecordingOutbox::folder()).removeRecursively();
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QStringLiteral("store-quit")});
    const auto waitLine = [&](const QByteArray &what) {
        QElapsedTimer t;
        t.start();
        while (!child.canReadLine() && t.elapsed() < 60000 && child.state() != QProcess::NotRunning)
            child.waitForReadyRead(100);
        const QByteArray got = child.readLine().trimmed();
        result.log += QString::fromLatin1(got) + QLatin1Char('\n');
        return got.startsWith(what);
    };
    sqlite3 *other = nullptr;
    if (waitLine("open")) {
        sqlite3_open(QFile::encodeName(DB::databaseFilePath()).constData(), &other);
        sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        child.write("save\n");
        if (waitLine("asked")) {
            QThread::msleep(300);
            const double sentAt = bootClockMs();
            QElapsedTimer timer;
            timer.start();
            child.write("quit\n");
            const bool ended = child.waitForFinished(60000);
            result.exitMs = double(timer.nsecsElapsed()) / 1e6;
            const QByteArray closed = child.readAll().trimmed();
            if (closed.startsWith("closed "))
                result.closedMs = closed.mid(7).toDouble() - sentAt;
            result.ok = ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
                        && RecordingOutbox::files().size() == 1;
        }
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished(5000);
    }
    QDir(RecordingOutbox::folder()).removeRecursively();
    return result;
}

// Quitting while another program holds the store (BEGIN IMMEDIATE) and a save waits for it,
// as the person quitting waits for it: from the quit request until the process has ended.
// Five interleaved repeats of each way:
//   quit_ms: the app (zova beside zova-bench) started on the held store, the recording its last
//     run kept waiting, SIGTERM once it is up; closed_ms until it logged its store closed,
//     after_close_ms what the process took after that; idle_quit_ms the app with nothing held.
//   child_quit_ms: a process opening the store as the app does, held after it opened it, a save
//     asked and the quit 300 ms later, out through the app's own steps; child_closed_ms until
//     its shutdown() returned, child_after_close_ms the rest.
//   shutdown_ms: StoreService::shutdown() alone in this process under the same hold.
// Each the median with _lo and _hi (the target is about StoreService::QuitMs); background_late:
// quits that went on without the background work; kept: quits after which the recording was
// in the outbox for the next start.
void BM_StoreQuitWithHeldStore(benchmark::State &state)
{
    if (!QFileInfo(appBinary()).isExecutable()) {
        state.SkipWithError("the zova app was not built beside zova-bench");
        return;
    }
    // Each counter's figures, by its name.
    std::map<std::string, std::vector<double>> figures;
    int kept = 0, late = 0, failures = 0;
    QString failed;
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i) {
            freshStore();
            QDir(RecordingOutbox::folder()).removeRecursively();
            sqlite3 *other = nullptr;
            sqlite3_open(QFile::encodeName(DB::databaseFilePath()).constData(), &other);
            sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            QObject asker;
            StoreService::instance().saveRecording(waitingSave(), &asker, {});
            QElapsedTimer wait;
            wait.start();
            while (wait.elapsed() < 300)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QElapsedTimer timer;
            timer.start();
            StoreService::instance().shutdown();
            figures["shutdown_ms"].push_back(double(timer.nsecsElapsed()) / 1e6);
            kept += RecordingOutbox::files().size() == 1 ? 1 : 0;
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(other);

            const AppQuit c = quitChild();
            if (!c.ok) {
                ++failures;
                failed = c.log;
            }
            if (c.ok && c.closedMs >= 0) {
                figures["child_quit_ms"].push_back(c.exitMs);
                figures["child_closed_ms"].push_back(c.closedMs);
                figures["child_after_close_ms"].push_back(c.exitMs - c.closedMs);
            }
            for (const bool held : {true, false}) {
                const AppQuit q = quitWholeApp(held);
                if (!q.ok) {
                    ++failures;
                    failed = q.log;
                    continue;
                }
                if (!held) {
                    figures["idle_quit_ms"].push_back(q.exitMs);
                    continue;
                }
                figures["quit_ms"].push_back(q.exitMs);
                if (q.closedMs >= 0) {
                    figures["closed_ms"].push_back(q.closedMs);
                    figures["after_close_ms"].push_back(q.exitMs - q.closedMs);
                }
                late += q.backgroundLate ? 1 : 0;
                if (qEnvironmentVariableIsSet("ZOVA_BENCH_QUIT_LOG"))
                    std::fprintf(stderr, "%s\nquit %.1f ms, closed %.1f ms after the request\n", qPrintable(q.log), q.exitMs,
                                 q.closedMs);
            }
        }
    }
    StoreService::instance().closeConnections();
    QDir(RecordingOutbox::folder()).removeRecursively();
    for (const auto &[name, values] : figures)
        addSpreadCounters(state, name, values);
    state.counters["background_late"] = late;
    state.counters["kept"] = kept;
    if (failures > 0) {
        const std::string why = "a quit of the app failed or lost the waiting recording: " + failed.right(2000).toStdString();
        state.SkipWithError(why.c_str());
    }
    else if (kept != int(figures["shutdown_ms"].size()))
        state.SkipWithError("a recording was not in the outbox after the quit");
}
BENCHMARK(BM_StoreQuitWithHeldStore)->Iterations(1)->Unit(benchmark::kMillisecond);

// The best of five runs of `work`, in seconds. What a run keeps goes before the next one,
// outside the timing: the lists are handed on, not freed, on the store thread.
template<typename Kept>
double bestOfFive(const std::function<Kept()> &work)
{
    double best = 1e9;
    Kept kept{};
    for (int i = 0; i < 5; ++i) {
        kept = Kept{};
        QElapsedTimer timer;
        timer.start();
        kept = work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e9);
    }
    benchmark::DoNotOptimize(kept);
    return best;
}

// A fresh store of `count` recording headers as the app writes them (no readings).
bool historyStore(int count)
{
    freshStore();
    return StoreTestAccess::writer().database()->executeUpdate(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) INSERT INTO "
                       "tb_History(recordName,recordMode,sampleRate,sampleSize,recordDate,gps,recordType,"
                       "recordFunction,recordCount) SELECT 'Recording '||i,'Auto','1',5,printf('2026-12-%02d "
                       "%02d:%02d:00',1+i%28,(i/60)%24,i%60),'Main Street '||(i%50),char(86+i%3),'DC','1000' FROM n")
            .arg(count));
}

// Milliseconds to step `sql` (bound to `type` when given, then the first page) to its end
// on `db`, every column read.
double rawStepMs(sqlite3 *db, const char *sql, const char *type, size_t &rows)
{
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    int index = 0;
    if (type)
        sqlite3_bind_text(stmt, ++index, type, -1, SQLITE_STATIC);
    if (sqlite3_bind_parameter_count(stmt) > index) {
        sqlite3_bind_int(stmt, ++index, 0);
        sqlite3_bind_int(stmt, ++index, BaseDao::kPageSize);
    }
    int64_t sum = 0;
    rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            sum += sqlite3_column_type(stmt, c) == SQLITE_TEXT ? sqlite3_column_bytes(stmt, c)
                                                               : sqlite3_column_int64(stmt, c);
    }
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(sum);
    return double(timer.nsecsElapsed()) / 1e6;
}

// The list's SELECT stepped on a connection of its own, every column read (without SQLite's
// per-call mutex, as the store's readers open theirs).
double rawHistorySteps(size_t &rows)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(DB::databaseFilePath()).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                    nullptr);
    sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    const double s = bestOfFive<int>([&] {
        rawStepMs(db, "select * from tb_History limit ?,?", nullptr, rows);
        return 0;
    });
    sqlite3_close(db);
    return s;
}

void BM_StoreHistoryListVsRawStep(benchmark::State &state)
{
    ZOVADBManager &store = StoreTestAccess::writer();
    double facade = 0, raw = 0, rowMaps = 0, small = 0, screen = 0;
    size_t listed = 0, rawRows = 0, screenListed = 0;
    for (auto _ : state) {
        if (!historyStore(21)) {
            state.SkipWithError("could not build the store");
            return;
        }
        using List = std::vector<ZOVAHistoryModel>;
        small = bestOfFive<List>([&] { return store.getAllHistory(); });
        if (!historyStore(20000)) {
            state.SkipWithError("could not build the store");
            return;
        }
        facade = bestOfFive<List>([&] {
            List list = store.getAllHistory();
            listed = list.size();
            return list;
        });
        rowMaps = bestOfFive<List>([&] {
            const FMRows rows = StoreTestAccess::writer().historyDAO().queryByConfitionCurrentPagePageSize(
                QStringLiteral("select * from tb_History"), 0, BaseDao::kPageSize);
            List list;
            for (const QVariantMap &row : rows)
                list.push_back(ZOVAHistoryDAO::modelFromRow(row));
            return list;
        });
        screen = bestOfFive<HistoryHeaderList>([&] {
            HistoryHeaderList list = store.getHistoryHeaderList(std::nullopt, BaseDao::kPageSize);
            screenListed = list.size();
            return list;
        });
        raw = rawHistorySteps(rawRows);
    }
    StoreService::instance().closeConnections();
    if (listed != size_t(BaseDao::kPageSize) || rawRows != listed || screenListed != listed)
        state.SkipWithError("the list lost headers");
    state.counters["list_ms"] = facade * 1e3;
    state.counters["raw_ms"] = raw * 1e3;
    state.counters["row_maps_ms"] = rowMaps * 1e3;
    state.counters["small_ms"] = small * 1e3;
    state.counters["ratio_raw"] = facade / raw;
    state.counters["ratio_row_maps"] = rowMaps / raw;
    state.counters["screen_ms"] = screen * 1e3;
    state.counters["ratio_screen"] = screen / raw;
}
BENCHMARK(BM_StoreHistoryListVsRawStep)->Iterations(1)->Unit(benchmark::kMillisecond);

// Milliseconds until the History list asked of the store service is answered on this
// thread; `listed` gets its length (0 when it failed or took over a minute).
double historyOnReader(size_t &listed)
{
    QObject asker;
    bool answered = false;
    listed = 0;
    QElapsedTimer timer;
    timer.start();
    StoreService::instance().read<size_t>(
        &asker, [](ZOVADBManager &db) { return db.getHistoryHeaderList(std::nullopt, BaseDao::kPageSize).size(); },
        [&](size_t n) {
            listed = n;
            answered = true;
        },
        [&](const QString &) { answered = true; });
    while (!answered && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return double(timer.nsecsElapsed()) / 1e6;
}

void BM_StoreHistoryListOnReader(benchmark::State &state)
{
    StoreService &service = StoreService::instance();
    double cold = 1e9, warm = 1e9, heldCold = 0, heldWarm = 0, raw = 0;
    size_t listed = 0, rawRows = 0;
    bool whole = true;
    for (auto _ : state) {
        if (!historyStore(20000)) {
            state.SkipWithError("could not build the store");
            return;
        }
        raw = rawHistorySteps(rawRows) * 1e3;
        for (int i = 0; i < 5; ++i) {
            service.closeConnections();
            cold = std::min(cold, historyOnReader(listed));
            whole = whole && listed == rawRows;
            warm = std::min(warm, historyOnReader(listed));
            whole = whole && listed == rawRows;
        }
        sqlite3 *other = nullptr;
        sqlite3_open(QFile::encodeName(DB::databaseFilePath()).constData(), &other);
        sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        service.closeConnections();
        for (int i = 0; i < 3; ++i)
            service.write(nullptr, [](ZOVADBManager &db) { db.addHistoryWithDetails(benchHeader(), {}); }, {});
        heldCold = historyOnReader(listed);
        whole = whole && listed == rawRows;
        heldWarm = historyOnReader(listed);
        whole = whole && listed == rawRows;
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        service.waitForPendingWork();
    }
    service.closeConnections();
    if (!whole)
        state.SkipWithError("a list lost headers or failed");
    state.counters["raw_ms"] = raw;
    state.counters["cold_ms"] = cold;
    state.counters["warm_ms"] = warm;
    state.counters["ratio_warm"] = warm / raw;
    state.counters["held_cold_ms"] = heldCold;
    state.counters["held_warm_ms"] = heldWarm;
}
BENCHMARK(BM_StoreHistoryListOnReader)->Iterations(1)->Unit(benchmark::kMillisecond);

// Milliseconds until the screen's read for `filter` is answered on this thread; `kept` holds
// the answer (as the screen keeps it) so that freeing the previous one is not timed.
// `workMs` gets the part spent in the read itself on the reader's thread.
// The parts of one screen read, in milliseconds: from the ask until the reader runs it, the
// read itself, and from its end until the answer is on the asking thread.
struct ScreenReadParts
{
    double wake = 0, work = 0, back = 0;
};

double screenReadMs(HistoryListState::Filter filter, ZOVAHistoryController::Loaded &kept, bool &ok, ScreenReadParts &parts)
{
    QObject asker;
    bool answered = false;
    double ms = 0;
    ZOVAHistoryController::Loaded fresh;
    QElapsedTimer timer;
    std::atomic<qint64> begun{0}, ended{0};
    timer.start();
    StoreService::instance().read<ZOVAHistoryController::Loaded>(
        &asker, [filter, &timer, &begun, &ended](ZOVADBManager &db) {
            begun = timer.nsecsElapsed();
            ZOVAHistoryController::Loaded loaded = ZOVAHistoryController::load(db, filter);
            ended = timer.nsecsElapsed();
            return loaded;
        },
        [&](ZOVAHistoryController::Loaded loaded) {
            ms = double(timer.nsecsElapsed()) / 1e6;
            fresh = std::move(loaded);
            answered = true;
        },
        [&](const QString &) {
            ok = false;
            answered = true;
        });
    // Waiting as the app's event loop waits, not spinning beside the reader.
    while (!answered && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    ok = ok && answered;
    kept = std::move(fresh);
    parts.wake = double(begun.load()) / 1e6;
    parts.work = double(ended.load() - begun.load()) / 1e6;
    parts.back = ms - double(ended.load()) / 1e6;
    return ms;
}

void BM_StoreHistoryScreenOnReader(benchmark::State &state)
{
    const bool all = state.range(0) == 0;
    const HistoryListState::Filter filter = all ? HistoryListState::All : HistoryListState::Volt;
    // The statements the list runs for the filter, as ZOVAHistoryDAO words them.
    const char *const headersSql = all ? "select * from tb_History limit ?,?"
                                       : "select * from tb_History where recordType = ? limit ?,?";
    const char *const countsSql =
        "select historyRecordID as id, case when trim(recordCount) <> '' and trim(recordCount) not glob "
        "'*[^0-9]*' then cast(trim(recordCount) as integer) else (select count(*) from tb_History_detail d where "
        "d.historyRecordID = h.historyRecordID and d.historyRecordID <> -1) end as n from tb_History h where "
        "recordType = ?";
    std::vector<double> raws, readers, ratios, workRatios, wakes, backs;
    bool ok = true, same = true;
    for (auto _ : state) {
        if (!historyStore(20000)) {
            state.SkipWithError("could not build the store");
            return;
        }
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(DB::databaseFilePath()).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                    nullptr);
        ZOVAHistoryController::Loaded kept;
        size_t rows = 0, counted = 0;
        // Warm: the reader open, both sides' pages cached.
        ScreenReadParts parts;
        rawStepMs(db, headersSql, all ? nullptr : "V", rows);
        screenReadMs(filter, kept, ok, parts);
        for (int i = 0; i < 11; ++i) {
            double raw = 0, reader = 0;
            const auto rawSide = [&] {
                raw = rawStepMs(db, headersSql, all ? nullptr : "V", rows);
                if (!all)
                    raw += rawStepMs(db, countsSql, "V", counted);
            };
            if (i % 2 == 0)
                rawSide();
            reader = screenReadMs(filter, kept, ok, parts);
            if (i % 2 == 1)
                rawSide();
            same = same && kept.headers.size() == rows && (all || (kept.counts && size_t(kept.counts->size()) == counted));
            raws.push_back(raw);
            readers.push_back(reader);
            ratios.push_back(reader / raw);
            workRatios.push_back(parts.work / raw);
            if (qEnvironmentVariableIsSet("ZOVA_BENCH_PAIRS"))
                std::fprintf(stderr, "raw %.2f wake %.2f work %.2f back %.2f\n", raw, parts.wake, parts.work, parts.back);
            wakes.push_back(parts.wake);
            backs.push_back(parts.back);
        }
        sqlite3_close(db);
    }
    StoreService::instance().closeConnections();
    if (!ok || !same)
        state.SkipWithError("the screen's read failed or differed from the raw rows");
    const Spread ratio = spreadOf(ratios);
    state.counters["raw_ms"] = spreadOf(raws).median;
    state.counters["reader_ms"] = spreadOf(readers).median;
    state.counters["ratio"] = ratio.median;
    state.counters["ratio_low"] = ratio.low;
    state.counters["ratio_high"] = ratio.high;
    state.counters["work_ratio"] = spreadOf(workRatios).median;
    state.counters["wake_ms"] = spreadOf(wakes).median;
    state.counters["back_ms"] = spreadOf(backs).median;
}
BENCHMARK(BM_StoreHistoryScreenOnReader)->DenseRange(0, 1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
