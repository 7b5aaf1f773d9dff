// Records automatic recordings of `count` readings (first argument, one per 0.1 s of
// virtual time) and saves each through the live screen's recording rules and the store's
// worker, printing "saving" when a save starts and "stored" when it is confirmed, until it
// is killed.
#include "StoreService.h"
#include "ManualTimerService.h"
#include "RecordingSession.h"
#include "ZOVADBManager.h"

#include <QCoreApplication>
#include <cstdio>
#include <map>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 200000;
    if (!StoreService::instance().writer().createAllTableNeeded())
        return 2;
    ManualTimerService timers;
    const QDateTime start(QDate(2026, 5, 6), QTime(8, 0));
    std::map<QString, QString> settings{{"auto_record", "1"},       {"START_RECORD_MODE", "MANUAL"},
                                        {"sample_rate", "1/10"},    {"sample_size", QString::number(count)},
                                        {"RECORDING_TIMER_MODE", "OFF"}};
    ReadingRecord reading;
    reading.dataValue = QStringLiteral("12.345");
    reading.dataUnit = QStringLiteral("V");
    reading.dataFun = QStringLiteral("VDC");

    RecordingSession::Services s;
    s.timers = &timers;
    s.now = [&] { return start.addMSecs(timers.now()); };
    s.setting = [&](const QString &key) -> std::optional<QString> {
        auto it = settings.find(key);
        return it == settings.end() ? std::nullopt : std::optional<QString>(it->second);
    };
    s.setSetting = [&](const std::optional<QString> &value, const QString &key) {
        if (value)
            settings[key] = *value;
        else
            settings.erase(key);
    };
    s.lastReading = [&] { return std::optional<ReadingRecord>(reading); };
    RecordingSession session(std::move(s));
    QObject::connect(&session, &RecordingSession::savingStarted, [] {
        std::printf("saving\n");
        std::fflush(stdout);
    });
    QObject::connect(&session, &RecordingSession::saveFinished, [](bool ok) {
        std::printf(ok ? "stored\n" : "failed\n");
        std::fflush(stdout);
    });
    for (int n = 0;; ++n) {
        session.recordKey(RecordingSession::Key::Portrait, true);
        session.dialogSave(QStringLiteral("crash%1").arg(n));
        session.recordKey(RecordingSession::Key::Portrait, true);
        // Every sample, then the limit's stop hands the recording to the store.
        timers.advance(qint64(count + 1) * 100);
        while (session.state() == RecordingSession::State::Saving)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
}
