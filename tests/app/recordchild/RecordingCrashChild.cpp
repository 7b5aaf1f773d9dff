// Records automatic recordings in real time, one after another, until it is killed: a meter
// that sends a new value 20 times a second, sampled every 0.1 s through the live screen's
// recording rules, each recording stopped by its limit and saved through the store service,
// as the app saves it. Arguments: the readings of each recording, the prefix of their names,
// and the recording (counted from 0) during which the meter stays silent (none: -1).
// Prints, flushed at once:
//   started <name>          the recording runs (its first reading comes with the meter's)
//   reading <name> <n>      its n-th reading was taken
//   saving <name> <n>       it stopped with n readings and went to the store
//   stored|held <name>      the store's answer
#include "RecordingSession.h"
#include "StoreService.h"
#include "ZOVADBManager.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <map>

namespace {

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = args.value(1, QStringLiteral("30")).toInt();
    const QString prefix = args.value(2, QStringLiteral("crash"));
    const int silentRecording = args.value(3, QStringLiteral("-1")).toInt();
    bool tables = false;
    StoreService::instance().writeAndWait([&tables](ZOVADBManager &db) { tables = db.createAllTableNeeded(); });
    if (!tables)
        return 2;

    std::map<QString, QString> settings{{"auto_record", "1"},       {"START_RECORD_MODE", "MANUAL"},
                                        {"sample_rate", "1/10"},    {"sample_size", QString::number(count)},
                                        {"RECORDING_TIMER_MODE", "OFF"}};
    int recording = 0;
    int taken = 0;
    int meterValue = 0;
    QTimer meter;
    meter.setInterval(50);
    QObject::connect(&meter, &QTimer::timeout, [&meterValue] { ++meterValue; });
    meter.start();

    RecordingSession::Services s;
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
    s.lastReading = [&]() -> std::optional<ReadingRecord> {
        if (recording == silentRecording)
            return std::nullopt;
        ReadingRecord reading;
        reading.dataValue = QStringLiteral("12.%1").arg(meterValue % 1000, 3, 10, QLatin1Char('0'));
        reading.dataUnit = QStringLiteral("V");
        reading.dataFun = QStringLiteral("VDC");
        return reading;
    };
    RecordingSession session(std::move(s));
    const auto name = [&] { return QStringLiteral("%1-%2").arg(prefix).arg(recording); };
    const auto start = [&] {
        taken = 0;
        session.recordKey(RecordingSession::Key::Portrait, true);
        session.dialogSave(name());
        session.recordKey(RecordingSession::Key::Portrait, true);
        say(QStringLiteral("started %1").arg(name()));
    };
    QObject::connect(&session, &RecordingSession::readingStored,
                     [&](const ZOVAHistoryDetailModel &, const QString &, int n) {
                         taken = n;
                         say(QStringLiteral("reading %1 %2").arg(name()).arg(n));
                     });
    QObject::connect(&session, &RecordingSession::savingStarted, [&] {
        say(QStringLiteral("saving %1 %2").arg(name()).arg(taken));
    });
    QObject::connect(&session, &RecordingSession::saveFinished, [&](bool ok) {
        say(QStringLiteral("%1 %2").arg(ok ? QStringLiteral("stored") : QStringLiteral("held"), name()));
        ++recording;
        QTimer::singleShot(0, start);
    });
    QTimer::singleShot(0, start);
    return QCoreApplication::exec();
}
