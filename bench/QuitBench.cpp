// The whole quit as a person meets it, from SIGTERM until the process is gone, in each case
// that once made it take longer than 2 s: nothing running, another program holding the
// store, behind a delete of millions of readings, during the renewal of a damaged store,
// while a long recording is being stored, and a step of the quit that never ends. The app built beside zova-bench is measured; where
// ZOVA_QUIT_BASELINE names another build's app it is measured on the same cases, in turn.
#include "BenchSupport.h"

#include "OutboxWriter.h"
#include "RecordingSave.h"
#include "ZOVADBManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <csignal>
#include <functional>

namespace {

constexpr int kRepeats = 3;
// Readings of the delete and the damaged store: seconds of work for the app.
constexpr int kDeleteReadings = 2000000;
constexpr int kDamagedReadings = 1000000;
constexpr int kRecordingReadings = 400000;

QString appBinary()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/zova");
}

bool exec(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A store file at `path` with its tables and `readings` readings of the recording `id`
// (with its header where `header`); made once and copied for each run.
bool makeStore(const QString &path, int readings, int32_t id, bool header)
{
    QFile::remove(path);
    QDir().mkpath(QFileInfo(path).path());
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK && exec(db, "PRAGMA journal_mode=WAL");
    for (const char *sql : ZOVADBManager::tableStatements())
        ok = ok && exec(db, sql);
    for (const char *sql : ZOVADBManager::indexStatements())
        ok = ok && exec(db, sql);
    sqlite3_stmt *insert = nullptr;
    ok = ok
         && sqlite3_prepare_v2(db,
                               "WITH RECURSIVE k(x) AS (VALUES(0) UNION ALL SELECT x+1 FROM k LIMIT ?2) INSERT INTO "
                               "tb_History_detail(recordNumble,value,valueName,recordTime,historyRecordID,engineerID,"
                               "engineerRecordID,valueUnit,valueExtra,valueType) SELECT x, x*0.001, 'long_'||x, "
                               "'2026-12-12 10:00:00', ?1, -1, -1, 'V', '0', 'DC' FROM k",
                               -1, &insert, nullptr)
                == SQLITE_OK;
    if (ok) {
        sqlite3_bind_int(insert, 1, id);
        sqlite3_bind_int(insert, 2, readings);
        ok = sqlite3_step(insert) == SQLITE_DONE;
    }
    sqlite3_finalize(insert);
    if (ok && header)
        ok = exec(db, qPrintable(QStringLiteral("INSERT INTO tb_History(historyRecordID,recordName,recordType) VALUES(%1,"
                                                "'long','V')")
                                     .arg(id)));
    ok = ok && exec(db, "PRAGMA wal_checkpoint(TRUNCATE)") && exec(db, "PRAGMA journal_mode=DELETE");
    sqlite3_close(db);
    return ok;
}

// The store made once per kind, copied into each run's home.
const QString &templateStore(const QString &kind, const std::function<bool(const QString &)> &make)
{
    static std::map<QString, QString> made;
    static QTemporaryDir folder;
    auto it = made.find(kind);
    if (it == made.end()) {
        const QString path = folder.filePath(kind + QStringLiteral(".sqlite"));
        it = made.emplace(kind, make(path) ? path : QString()).first;
    }
    return it->second;
}

bool copyStore(const QString &from, const QString &home)
{
    const QString to = home + QStringLiteral("/Documents/sample.sqlite");
    return !from.isEmpty() && QDir().mkpath(home + QStringLiteral("/Documents")) && QFile::copy(from, to);
}

// A recording of `readings` readings the last run kept in the outbox: this run stores it first.
bool keptRecording(const QString &home, int readings)
{
    RecordingSave save;
    save.header = benchRecordingHeader(QStringLiteral("kept"), readings);
    save.readings = benchReadings(readings);
    return !OutboxWriter::writeWhole(home + QStringLiteral("/Library/held-recordings"), save).isEmpty();
}

struct QuitCase
{
    const char *name;
    // Lays out the home before the app starts.
    std::function<bool(const QString &home)> prepare;
    // The log line after which the signal comes (the app being up when empty), and how long after.
    const char *after;
    int afterMs;
    // Another program holds the store from the start to the end.
    bool held = false;
    // A step of the quit never ends (bench/stuck, loaded into the app).
    bool stuck = false;
};

const std::vector<QuitCase> &cases()
{
    static const std::vector<QuitCase> list = {
        {"idle", [](const QString &) { return true; }, "", 300},
        {"held", [](const QString &home) { return keptRecording(home, 1000); }, "", 500, true},
        // The readings of a recording deleted before the last quit go as the writer opens, the
        // kept recording waiting behind them.
        {"behind_delete",
         [](const QString &home) {
             const QString store = templateStore(QStringLiteral("delete"), [](const QString &path) {
                 return makeStore(path, kDeleteReadings, 7, false);
             });
             QFile note(home + QStringLiteral("/Library/store-pending-deletes"));
             return copyStore(store, home) && QDir().mkpath(home + QStringLiteral("/Library"))
                    && note.open(QIODevice::WriteOnly) && note.write("7\n") == 2 && keptRecording(home, 1000);
         },
         "", 1000},
        // The whole-file check finds a page in the middle of the readings damaged and renews.
        {"renewal",
         [](const QString &home) {
             const QString store = templateStore(QStringLiteral("damaged"), [](const QString &path) {
                 return makeStore(path, kDamagedReadings, 3, true) && damageMiddlePage(path);
             });
             return copyStore(store, home);
         },
         "is damaged", 1000},
        // A long recording kept by the last run is being stored.
        {"long_recording", [](const QString &home) { return keptRecording(home, kRecordingReadings); }, "", 800},
        // A step that never ends: the thread pool's wait blocks for ten seconds.
        {"stuck_step", [](const QString &) { return true; }, "", 300, false, true},
    };
    return list;
}

// One quit of `binary` in a fresh home laid out by `c`: milliseconds from SIGTERM until the
// process was gone, or -1 when the run could not be made (`log` says why).
double quitOnce(const QString &binary, const QuitCase &c, QString *log)
{
    QTemporaryDir home;
    if (!c.prepare(home.path())) {
        *log = QStringLiteral("the home could not be laid out");
        return -1;
    }
    sqlite3 *other = nullptr;
    if (c.held) {
        QDir().mkpath(home.filePath(QStringLiteral("Documents")));
        sqlite3_open(QFile::encodeName(home.filePath(QStringLiteral("Documents/sample.sqlite"))).constData(), &other);
        for (const char *sql : ZOVADBManager::tableStatements())
            exec(other, sql);
        exec(other, "BEGIN IMMEDIATE");
    }
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZOVA_HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    if (c.stuck)
        env.insert(QStringLiteral("LD_PRELOAD"), QCoreApplication::applicationDirPath() + QStringLiteral("/libzova_quit_stuck.so"));
    app.setProcessEnvironment(env);
    app.start(binary, {QStringLiteral("--verbose")});
    QByteArray err;
    const auto waitFor = [&](const QByteArray &text, int limitMs) {
        QElapsedTimer t;
        t.start();
        while (!err.contains(text) && app.state() != QProcess::NotRunning && t.elapsed() < limitMs) {
            app.waitForReadyRead(20);
            err += app.readAllStandardError();
        }
        return err.contains(text);
    };
    double ms = -1;
    if (waitFor("No meter is configured", 60000) && (!*c.after || waitFor(c.after, 60000))) {
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < c.afterMs && app.state() != QProcess::NotRunning) {
            app.waitForReadyRead(20);
            err += app.readAllStandardError();
        }
        if (app.state() != QProcess::NotRunning) {
            QElapsedTimer timer;
            timer.start();
            ::kill(pid_t(app.processId()), SIGTERM);
            if (app.waitForFinished(60000))
                ms = double(timer.nsecsElapsed()) / 1e6;
        }
    }
    if (app.state() != QProcess::NotRunning) {
        app.kill();
        app.waitForFinished(10000);
    }
    err += app.readAllStandardError();
    if (ms < 0)
        *log = QString::fromLocal8Bit(err.right(3000));
    if (other) {
        exec(other, "ROLLBACK");
        sqlite3_close(other);
    }
    return ms;
}

// Counters NAME_ms (the median), _lo and _hi for the app built beside zova-bench, and
// NAME_base_ms ... for the baseline where ZOVA_QUIT_BASELINE names one; over_2s counts the
// quits of this build that took longer than 2 s.
void BM_QuitFromSignalToGone(benchmark::State &state)
{
    if (!QFileInfo(appBinary()).isExecutable()) {
        state.SkipWithError("the zova app was not built beside zova-bench");
        return;
    }
    const QString baseline = qEnvironmentVariable("ZOVA_QUIT_BASELINE");
    std::map<std::string, std::vector<double>> figures;
    int over = 0;
    QString failed;
    for (auto _ : state) {
        for (const QuitCase &c : cases()) {
            for (int i = 0; i < kRepeats; ++i) {
                QString log;
                const double ms = quitOnce(appBinary(), c, &log);
                if (ms < 0)
                    failed = QString::fromLatin1(c.name) + QStringLiteral(": ") + log;
                else
                    figures[std::string(c.name) + "_ms"].push_back(ms);
                over += ms > 2000 ? 1 : 0;
                if (!baseline.isEmpty()) {
                    const double base = quitOnce(baseline, c, &log);
                    if (base >= 0)
                        figures[std::string(c.name) + "_base_ms"].push_back(base);
                }
            }
        }
    }
    if (!failed.isEmpty())
        std::fprintf(stderr, "zova-bench: a quit could not be measured: %s\n", qPrintable(failed));
    for (const auto &[name, values] : figures)
        addSpreadCounters(state, name, values);
    state.counters["over_2s"] = over;
}
BENCHMARK(BM_QuitFromSignalToGone)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
