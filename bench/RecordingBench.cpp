// Recording: 24 h at one reading per 0.1 s (864,000 samples) through the live screen on
// virtual time, then its save against a raw prepared-insert loop of the same rows into the
// store's own readings table with its indexes, in a database set up as the store's file is.
//   zova-bench --benchmark_filter=Recording
// Counters: samples; first_us / last_us (microseconds per sample over the first and the last
// tenth) and tenth_ratio (last / first; target <= 1.5); bytes_per_reading (resident memory
// held per reading while recording: flat, the readings are in the outbox); raw_s / save_s and
// save_ratio (save from the outbox / raw; target <= 1.5).
#include "StoreTestAccess.h"
#include "StoreService.h"
#include "BenchSupport.h"
#include "DB.h"
#include "MainScreen.h"
#include "MainViewController.h"
#include "ManualTimerService.h"
#include "OutboxReader.h"
#include "RecordingOutbox.h"
#include "RecordingSession.h"
#include "UserDefaults.h"
#include "ZOVADBManager.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include <fstream>
#include <string>

namespace {

constexpr qint64 kDayMs = 24LL * 3600 * 1000;

struct RawRows
{
    std::vector<std::string> names, times, extras, units, types;
    std::vector<float> values;
    std::vector<int> numbles;
};

double rawInsert(const RawRows &rows)
{
    const QString path = QDir(QFileInfo(DB::databaseFilePath()).path()).filePath(QStringLiteral("raw-recording.sqlite"));
    // The store's own tables and indexes, set up as the store is.
    sqlite3 *db = openRawStore(path.toStdString(), RawLayout::Store);
    QElapsedTimer timer;
    timer.start();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, kRawReadingInsert, -1, &stmt, nullptr);
    auto text = [&](int i, const std::string &s) { sqlite3_bind_text(stmt, i, s.data(), int(s.size()), SQLITE_STATIC); };
    for (size_t i = 0; i < rows.names.size(); ++i) {
        sqlite3_bind_int(stmt, 1, 1);
        sqlite3_bind_int(stmt, 2, rows.numbles[i]);
        sqlite3_bind_double(stmt, 3, double(rows.values[i]));
        text(4, rows.names[i]);
        text(5, rows.times[i]);
        sqlite3_bind_int(stmt, 6, -1);
        sqlite3_bind_int(stmt, 7, -1);
        text(8, rows.units[i]);
        text(9, rows.extras[i]);
        text(10, rows.types[i]);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    removeRawStore(db, path.toStdString());
    return seconds;
}

void BM_Recording24hAtATenthOfASecond(benchmark::State &state)
{
    StoreTestAccess::writer().createAllTableNeeded();
    UserDefaults &d = UserDefaults::standardUserDefaults();
    d.setString(QStringLiteral("auto_record"), QStringLiteral("1"));
    d.setString(QStringLiteral("START_RECORD_MODE"), QStringLiteral("MANUAL"));
    d.setString(QStringLiteral("sample_rate"), QStringLiteral("1/10"));
    d.setString(QStringLiteral("RECORDING_TIMER_MODE"), QStringLiteral("OFF"));
    d.setString(QStringLiteral("sample_size"), QString::number(kDayMs / 100));   // 864,000
    d.setString(QStringLiteral("iCouldOn"), QStringLiteral("0"));

    double first = 0, last = 0, bytesPerReading = 0, save = 0, raw = 0;
    size_t samples = 0;
    for (auto _ : state) {
        MainScreen::setHeight(568);
        MainViewController::setAnimationsEnabled(false);
        ManualTimerService timers;
        MainViewController screen(timers);
        screen.loadViewIfNeeded();
        const QDateTime start(QDate(2026, 6, 1), QTime(0, 0));
        screen.setClock([&] { return start.addMSecs(timers.now()); });
        screen.bluetoothConnect = true;
        ReadingRecord reading;
        reading.dataValue = QStringLiteral("12.345");
        reading.dataUnit = QStringLiteral("V");
        reading.dataFun = QStringLiteral("VDC");
        screen.readingModel().dataInfoDictionary = reading;

        RecordingSession &recording = screen.recording();
        recording.recordKey(RecordingSession::Key::Portrait, true);
        screen._addRecordNameTextField->setText(QStringLiteral("Day"));
        screen.addViewSaveButtonAction();
        const long before = statusKB("VmRSS");
        recording.recordKey(RecordingSession::Key::Portrait, true);   // the first sample at once

        // Ten tenths of the day (samples at 0 ... 86,399.9 s), stopping short of the limit's tick.
        const qint64 tenth = kDayMs / 10;
        for (int i = 0; i < 10; ++i) {
            QElapsedTimer timer;
            timer.start();
            timers.advance(i == 9 ? tenth - 50 : tenth);
            const double us = double(timer.nsecsElapsed()) / 1e3 / double(tenth / 100);
            if (i == 0)
                first = us;
            if (i == 9)
                last = us;
        }
        samples = screen.detailDataArray.size();
        bytesPerReading = double(statusKB("VmRSS") - before) * 1024.0 / double(samples);

        // The same rows for the raw insert, read from the outbox the recording is written to.
        RawRows rows;
        const QStringList outbox = RecordingOutbox::files();
        if (outbox.size() != 1) {
            state.SkipWithError("the recording in progress is not in the outbox");
            return;
        }
        auto reader = OutboxReader::open(outbox.front());
        std::vector<ZOVAHistoryDetailModel> batch;
        while (reader && reader->next(batch)) {
            for (const ZOVAHistoryDetailModel &m : batch) {
                rows.names.push_back(m.valueName->toStdString());
                rows.times.push_back(m.recordTime->toStdString());
                rows.extras.push_back(m.valueExtra->toStdString());
                rows.units.push_back(m.valueUnit->toStdString());
                rows.types.push_back(m.valueType->toStdString());
                rows.values.push_back(m.value);
                rows.numbles.push_back(m.recordNumble);
            }
        }
        raw = rawInsert(rows);

        QElapsedTimer timer;
        timer.start();
        timers.advance(100);   // the limit's tick: stop and save
        while (recording.state() == RecordingSession::State::Saving)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        save = double(timer.nsecsElapsed()) / 1e9;
    }
    state.counters["samples"] = double(samples);
    state.counters["first_us"] = first;
    state.counters["last_us"] = last;
    state.counters["tenth_ratio"] = last / first;
    state.counters["bytes_per_reading"] = bytesPerReading;
    state.counters["raw_s"] = raw;
    state.counters["save_s"] = save;
    state.counters["save_ratio"] = save / raw;
    if (samples != 864000)
        state.SkipWithError(QStringLiteral("the recording took %1 samples").arg(samples).toStdString().c_str());
    if (StoreTestAccess::writer().getAllHistory().empty())
        state.SkipWithError("the recording was not stored");
}
BENCHMARK(BM_Recording24hAtATenthOfASecond)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
