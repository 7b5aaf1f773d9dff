/*
 * Lets tests drive a RecordingSession on virtual time, with recorded calls in place of a real
 * store and, by default, no worker threads. SessionFixture hands the session callbacks and
 * pointers that lead back to its own members, so a test changes the settings map or the time and
 * then reads what the session did from plain lists. Saves pass from the fake store into the task
 * runner, which runs them at once or keeps them until released. The fixture has to stay at one
 * address while the session lives.
 */
#pragma once

#include "ManualTimerService.h"
#include "ReadingTestSupport.h"
#include "RecordingSession.h"
#include "OutboxReader.h"
#include "RecordingStore.h"
#include "FMDatabase.h"
#include "TaskRunner.h"
#include "ZOVADBManager.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>

#include <map>
#include <memory>
#include <utility>
#include <vector>

// A store that keeps what it is given, and fails on request. A recording reaches it the
// way it reaches the app's store: from its outbox file (or its bytes where the outbox could
// not be written), read back by the outbox's own reader, as a task of `runner`.
struct FakeRecordingStore : RecordingStore
{
    // The result travels through a shared flag: the job sets it as its last step and the
    // completion passes it to answered. Any early return leaves it false, so the save is reported
    // as failed.
    void saveRecording(const QString &outboxFile, RecordingSave inMemory, QObject *context,
                       std::function<void(bool)> answered) override
    {
        auto ok = std::make_shared<bool>(false);
        runner->run(
            [this, outboxFile, inMemory = std::move(inMemory), ok](ZOVADBManager &) {
                // Checked when the job runs, not when it is queued, so a test may still set it
                // while a save is held. Returning here leaves the outbox file on disk and records
                // nothing.
                if (failWrites)
                    return;
                RecordingSave save = inMemory;
                if (!outboxFile.isEmpty()) {
                    auto reader = OutboxReader::open(outboxFile);
                    if (!reader)
                        return;
                    // The header read from the file replaces the in-memory save, and the readings
                    // are added to it batch by batch. The in-memory copy is used only when no file
                    // was named.
                    save = reader->header();
                    std::vector<ZOVAHistoryDetailModel> batch;
                    while (reader->next(batch))
                        save.readings.insert(save.readings.end(), batch.begin(), batch.end());
                    reader.reset();
                    QFile::remove(outboxFile);
                }
                // A record ID above 0 is stored as it is; otherwise the newest ID among
                // projectRecords is taken. With engineerID 4 and record ID 0, the pair is 4 and
                // that newest ID.
                if (save.project)
                    projectSaves.push_back({save.engineerID, save.engineerRecordID > 0
                                                                 ? save.engineerRecordID
                                                                 : RecordingSave::newestRecordID(projectRecords)});
                else
                    headers.push_back(save.header);
                // Filled for both kinds of save, while headers and projectSaves take one kind
                // each. After a project save and then a plain one, headers[0] belongs to
                // stored[1].
                stored.push_back(save.readings);
                *ok = true;
            },
            context, [ok, answered] { answered(*ok); });
    }
    bool delEngineerRecordWithEngineerRecordID(ZOVADBManager &, int32_t id) override
    {
        deleted.push_back(id);
        return true;
    }
    std::vector<ZOVAEngineerRecordModel> getEngineerRecordsByEngineerID(ZOVADBManager &, int32_t) override
    {
        return projectRecords;
    }
    bool modifyEngineerRecordCount(ZOVADBManager &, int32_t engineerID, const std::optional<QString> &count) override
    {
        recounts.push_back({engineerID, count.value_or(QString())});
        return true;
    }
    bool modifyEnineerRecordFunction(ZOVADBManager &, const std::optional<QString> &function, int32_t id) override
    {
        functions.push_back({id, function.value_or(QString())});
        return true;
    }

    TaskRunner *runner = nullptr;
    bool failWrites = false;
    std::vector<ZOVAHistoryModel> headers;
    std::vector<std::vector<ZOVAHistoryDetailModel>> stored;
    std::vector<std::pair<int32_t, int32_t>> projectSaves;
    std::vector<int32_t> deleted;
    std::vector<std::pair<int32_t, QString>> recounts;
    std::vector<std::pair<int32_t, QString>> functions;
    std::vector<ZOVAEngineerRecordModel> projectRecords;
};

// Runs jobs inline, or holds them until release() (a save still running). The jobs are
// handed a store on no file: the fake store answers for them.
struct HeldTaskRunner : TaskRunner
{
    static ZOVADBManager &noFile()
    {
        static ZOVADBManager store(std::make_shared<FMDatabase>(QString()));
        return store;
    }
    // Without hold, the job and its completion both finish before run returns. The context object
    // is not looked at, so whatever a held completion refers to must still exist at release().
    void run(Work job, QObject *, std::function<void()> completion) override
    {
        if (!hold) {
            job(noFile());
            completion();
            return;
        }
        held.emplace_back(std::move(job), std::move(completion));
    }
    void release()
    {
        // The list is taken out first, so a job or completion that queues more work does not
        // disturb the loop. While hold is true, that new work waits for the next release().
        auto jobs = std::move(held);
        held.clear();
        for (auto &[job, completion] : jobs) {
            job(noFile());
            completion();
        }
    }
    bool hold = false;
    std::vector<std::pair<Work, std::function<void()>>> held;
};

// A session on virtual time, a settings map, a fake store and inline jobs.
struct SessionFixture
{
    explicit SessionFixture(RecordingStore *useStore = nullptr, TaskRunner *useRunner = nullptr)
    {
        session = std::make_unique<RecordingSession>(services(useStore, useRunner));
        QObject::connect(session.get(), &RecordingSession::alertRequested,
                         [this](const QString &key, int tag) { alerts << QStringLiteral("%1/%2").arg(key).arg(tag); });
        QObject::connect(session.get(), &RecordingSession::alertTextRequested,
                         [this](const QString &message) { alertTexts << message; });
        QObject::connect(session.get(), &RecordingSession::saveFinished,
                         [this](bool ok) { saves << ok; });
        QObject::connect(session.get(), &RecordingSession::lastReadingForgotten, [this] { last.reset(); });
    }

    // Virtual time, the settings map, the fake store (or the given one) and the held jobs.
    RecordingSession::Services services(RecordingStore *useStore = nullptr, TaskRunner *useRunner = nullptr)
    {
        RecordingSession::Services s;
        s.timers = &timers;
        // The wall clock is start plus virtual time: when timers.now() is 1500 it reads
        // 09:30:16.500.
        s.now = [this] { return start.addMSecs(timers.now()); };
        s.setting = [this](const QString &key) -> std::optional<QString> {
            auto it = settings.find(key);
            return it == settings.end() ? std::nullopt : std::optional<QString>(it->second);
        };
        s.setSetting = [this](const std::optional<QString> &value, const QString &key) {
            if (value)
                settings[key] = *value;
            else
                settings.erase(key);
        };
        s.store = useStore ? useStore : &store;
        s.runner = useRunner ? useRunner : &runner;
        // This sets the runner of the fixture's own store only. A fake store passed in by the test
        // has to get its runner from the test.
        store.runner = s.runner;
        s.scheduleStart = [this](const QDateTime &fire) { scheduled.push_back(fire); };
        s.cancelStart = [this] {
            // Every call is counted, even with nothing scheduled, and only the oldest entry goes:
            // two scheduled starts leave one after a cancel.
            ++cancels;
            if (!scheduled.empty())
                scheduled.erase(scheduled.begin());
        };
        s.lastReading = [this] { return last; };
        s.cloudBackup = [this] { ++backups; };
        return s;
    }

    // Automatic mode with a start mode and a limit by count.
    void automatic(const QString &startMode, const QString &rate = "1", const QString &size = "3")
    {
        settings["auto_record"] = "1";
        settings["START_RECORD_MODE"] = startMode;
        settings["sample_rate"] = rate;
        settings["sample_size"] = size;
        settings["RECORDING_TIMER_MODE"] = "OFF";
    }
    // A recording through the dialog.
    void begin(const QString &name = "Run")
    {
        session->recordKey(RecordingSession::Key::Portrait, true);
        session->dialogSave(name);
    }
    void advance(qint64 ms) { timers.advance(ms); }
    RecordingReadings &readings() { return session->detailDataArray(); }

    QDateTime start{QDate(2026, 5, 6), QTime(9, 30, 15)};
    ManualTimerService timers;
    std::map<QString, QString> settings;
    FakeRecordingStore store;
    HeldTaskRunner runner;
    std::optional<ReadingRecord> last = meterReading("1.5", "V", "VDC");
    std::vector<QDateTime> scheduled;
    int cancels = 0;
    int backups = 0;
    QStringList alerts;
    QStringList alertTexts;   // alerts whose text the session put together
    QList<bool> saves;
    // Declared last so that it is destroyed first, while the timers, store and runner it points to
    // still exist.
    std::unique_ptr<RecordingSession> session;
};
