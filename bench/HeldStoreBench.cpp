// History on a store another program holds, at a real start: the app starts as `zova` does
// (the check before the window, the live screen built and shown, its presets asked), then
// History is opened at once and its first recording tapped, timed as the person waits: until
// its first rows show, until the whole list shows, and until the recording's readings are in
// the viewer. Each start is a fresh process; the other program (this process) holds the store
// with BEGIN EXCLUSIVE from before the start until the start's figures are in. Set against the
// same start on the store nobody holds, interleaved.
#include "AppStart.h"
#include "BenchSupport.h"

#include "Alert.h"
#include "AppDelegate.h"
#include "DB.h"
#include "HistoryListModel.h"
#include "MainViewController.h"
#include "StoreService.h"
#include "ZOVAHistoryController.h"
#include "ZOVAHistoryDetailController.h"
#include "ZOVAHistoryDetailModel.h"
#include "ZovaResources.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>

namespace {

constexpr int kRecordings = 60;  // more than History's first screen: both of its reads
constexpr int kReadings = 20000; // in the recording tapped


// Milliseconds until `done`, or -1 after `timeoutMs`.
double msUntil(const QElapsedTimer &clock, const std::function<bool()> &done, int timeoutMs)
{
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

template <typename Screen>
Screen *shown()
{
    for (QWidget *w : QApplication::allWidgets())
        if (auto *screen = qobject_cast<Screen *>(w); screen && screen->isVisible())
            return screen;
    return nullptr;
}

// The store a user of some weeks has: recordings, the first of them long; closed whole.
const ChildTaskRegistration heldStoreSeed(QStringLiteral("held-store-seed"), [](const QStringList &) {
    ZOVADBManager &store = StoreTestAccess::writer();
    if (!store.createAllTableNeeded())
        return 1;
    for (int r = 0; r < kRecordings; ++r) {
        const int count = r == 0 ? kReadings : 10;
        std::vector<ZOVAHistoryDetailModel> readings(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            ZOVAHistoryDetailModel &m = readings[size_t(i)];
            m.value = float(i % 1000) * 0.01f;
            m.recordNumble = i * 10;
            m.recordTime = QStringLiteral("2026-12-12 08:00:00");
            m.valueName = QStringLiteral("held_%1").arg(i + 1);
            m.valueExtra = QString::number(double(m.value), 'f', 2);
            m.valueUnit = QStringLiteral("V");
            m.valueType = QStringLiteral("DC");
        }
        ZOVAHistoryModel h = benchRecordingHeader(QStringLiteral("held%1").arg(r + 1), count);
        h.historyRecordCount = QString::number(count);
        if (store.addHistoryWithDetails(h, readings) <= 0)
            return 2;
    }
    if (!StoreService::instance().shutdown())
        return 3;
    std::fputs("seeded\n", stdout);
    return 0;
});

// Starts the app as main() does, opens History from the live screen and taps its first row.
// Prints "first_ms", "whole_ms" and "open_ms" (from History's opening).
const ChildTaskRegistration heldStoreStart(
    QStringLiteral("held-store-start"),
    [](const QStringList &) {
        AppDelegate delegate;
        launchAsMain(delegate);
        auto *live = qobject_cast<MainViewController *>(delegate.viewController());
        if (!live)
            return 1;
        // The window is up and the live screen has asked for its presets.
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        live->historyButtonAction();
        ZOVAHistoryController *history = nullptr;
        const auto rows = [&history] {
            history = history ? history : shown<ZOVAHistoryController>();
            return history ? history->model()->rowCount() : 0;
        };
        const double first = msUntil(clock, [&] { return rows() > 0; }, 60000);
        const double whole = msUntil(clock, [&] { return rows() == kRecordings && !history->isLoading(); }, 60000);
        if (first < 0 || whole < 0)
            return 2;
        history->tableViewDidSelectRow(0);
        const double open = msUntil(clock, [] {
            auto *viewer = shown<ZOVAHistoryDetailController>();
            return viewer && viewer->readings() && !viewer->isWaiting();
        }, 60000);
        if (open < 0)
            return 3;
        QTextStream out(stdout);
        out << "first_ms " << first << "\nwhole_ms " << whole << "\nopen_ms " << (open - whole) << '\n';
        out.flush();
        // What a quit does, so the process ends as the app's would.
        StoreService::instance().shutdown();
        return 0;
    },
    true);

void HeldStoreHistory(benchmark::State &state)
{
    const int rounds =
        qEnvironmentVariableIsSet("ZOVA_BENCH_HELD_ROUNDS") ? std::max(1, qEnvironmentVariableIntValue("ZOVA_BENCH_HELD_ROUNDS")) : 3;
    std::map<std::string, std::vector<double>> figures;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            for (const bool held : {true, false}) {
                QTemporaryDir home;
                const QStringList env{QStringLiteral("ZOVA_HOME=") + home.path()};
                if (!runChild(QStringLiteral("held-store-seed"), {}, env).contains("seeded")) {
                    state.SkipWithError("the store could not be made");
                    return;
                }
                sqlite3 *other = nullptr;
                const QByteArray path = QFile::encodeName(QDir(home.path()).filePath(QStringLiteral("Documents/sample.sqlite")));
                if (held
                    && (sqlite3_open(path.constData(), &other) != SQLITE_OK
                        || sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)) {
                    sqlite3_close(other);
                    state.SkipWithError("the store could not be held");
                    return;
                }
                const QByteArray output = runChild(QStringLiteral("held-store-start"), {}, env);
                if (other) {
                    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
                    sqlite3_close(other);
                }
                bool complete = false;
                for (const QByteArray &line : output.split('\n')) {
                    const QList<QByteArray> f = line.split(' ');
                    if (f.size() != 2)
                        continue;
                    figures[(held ? "held_" : "free_") + f[0].toStdString()].push_back(f[1].toDouble());
                    complete = true;
                }
                if (!complete) {
                    state.SkipWithError("the app's start did not finish");
                    return;
                }
            }
        }
    }
    for (const auto &[name, values] : figures)
        addSpreadCounters(state, name, values);
}
BENCHMARK(HeldStoreHistory)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
