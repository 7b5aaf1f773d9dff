#pragma once

#include "ReadingRecord.h"
#include "RecordingReadings.h"
#include "RecordingSave.h"
#include "TimerService.h"
#include "ZOVAEngineerRecordModel.h"
#include "ZOVAHistoryDetailModel.h"
#include "ZOVAHistoryModel.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class LocationService;
class RecordingLimits;
class RecordingStore;
class ReverseGeocoder;
class TaskRunner;

// The live screen's recording: the add-record dialog's rules, every way a recording starts
// (at once, on the record key, after a delay, at a clock time), sampling, stopping, storing,
// discarding and the hand-over of a project record. No widgets: the screen calls the inputs
// below and follows the signals. Everything runs on the main thread except the store's
// work (saves, the hand-over's function, removing an empty project record), which runs on
// the runner and reports back queued: the main thread never waits for the store.
class RecordingSession : public QObject
{
    Q_OBJECT
public:
    enum class State { Idle, DialogOpen, WaitingForKey, Scheduled, RecordingAuto, RecordingManual, Saving };
    enum class Key { Portrait, Landscape };

    struct Services
    {
        TimerService *timers = nullptr;
        std::function<QDateTime()> now;
        std::function<std::optional<QString>(const QString &key)> setting;
        std::function<void(const std::optional<QString> &value, const QString &key)> setSetting;
        RecordingStore *store = nullptr;
        TaskRunner *runner = nullptr;
        std::function<void(const QDateTime &fireDate)> scheduleStart;   // local notification "tolv"
        std::function<void()> cancelStart;
        std::function<std::optional<ReadingRecord>()> lastReading;
        std::function<void()> cloudBackup;                               // runs when "iCouldOn" is on
        LocationService *location = nullptr;                             // none: no address
        ReverseGeocoder *geocoder = nullptr;
    };

    static const QString kUnitAlertTitle;

    // `readings` is where the recording's readings live (the screen's, so its renaming sees
    // them); none: the session keeps its own.
    RecordingSession(Services services, RecordingReadings *readings = nullptr, QObject *parent = nullptr);
    ~RecordingSession() override;

    // ---- Inputs.
    void recordKey(Key key, bool linked);
    // The localisation key of the name's problem; empty when the name is good.
    static QString nameProblem(const QString &name);
    void dialogSave(const QString &name);
    void dialogCancel();
    // "Notification_Start_Auto_Record": acts only while a start is scheduled.
    void startNotification(bool linked);
    // A stop with storing (Save buttons, the reading intake's unit change, the limit).
    void stop();
    // "Notification_Save_Data", link lost: a running recording is stopped and stored.
    void saveDataEmergency();
    // "Notification_Cancel": the scheduled start is cancelled while recording.
    void cancelNotification();
    // Cancel buttons.
    void discard();
    // Any answer to the unit-change alert.
    void unitAlertAnswered();
    void engineerRecordHandedOver(const ZOVAEngineerRecordModel &record);
    // The screen appears: a pending project record starts.
    void appear();
    // The sampling tick of either mode (the timers call these).
    void createDetailModel();
    void timeRecord();

    // ---- State.
    State state() const { return m_state; }
    bool isRecording() const { return m_isRecording; }
    bool savedName() const { return m_savedName; }
    bool isEngineerRecord() const { return m_isEngineerRecord; }
    bool engineerNeedRecord() const { return m_engineerNeedRecord; }
    bool isAutoRecord() const;
    bool changeUnitFlag() const { return m_changeUnitFlag; }
    bool timerUserLess() const { return m_timerUserLess; }
    bool samplingActive() const;
    bool unitAlertUp() const { return m_unitAlertUp; }
    const ZOVAHistoryModel &historyModel() const { return m_header; }
    const ZOVAEngineerRecordModel &engineerRecordModel() const { return m_engineerRecord; }
    RecordingReadings &detailDataArray() { return *m_readings; }
    const RecordingReadings &detailDataArray() const { return *m_readings; }
    int currentRecordID() const { return m_currentRecordID; }
    int autoRecordCurrentIndex() const { return m_autoRecordCurrentIndex; }
    float sampleRateFloat() const { return m_sampleRateFloat; }
    int sampleModelSize() const { return m_sampleModelSize; }
    int countDown() const { return m_countDown; }
    std::optional<QString> lastRecordUnit() const { return m_lastRecordUnit; }
    QString addressLine() const { return m_address; }
    // The name shown while recording: the header's, or the project record's.
    QString recordingName() const;

signals:
    void changed();
    void alertRequested(const QString &messageKey, int tag);
    // An alert whose text is already put together (it names values).
    void alertTextRequested(const QString &message);
    void dialogOpened();
    void dialogClosed();
    void chartsReset();
    // One reading stored: n readings now, the coupling kind of its function.
    void readingStored(const ZOVAHistoryDetailModel &reading, const QString &kind, int count);
    void savingStarted();
    // The store's answer; ok false means the store did not take it: it is held by the store
    // service and saved as soon as the store takes it (or at the next start).
    void saveFinished(bool ok);
    // Another program holds the store, or the store is being renewed: the window is let go
    // while the save waits in the outbox.
    void saveWaiting();
    // A save the window was let go from ended (stored, or held as for saveFinished(false)).
    void waitedSaveFinished(bool stored);
    void discarded();
    // The recording ended without a save (nothing was taken).
    void stoppedEmpty();
    void addressChanged(const QString &line);
    void lastReadingForgotten();
    // Manual record key: the rename key is shown.
    void manualReadingKey(Key key);

private:
    QString setting(const QString &key) const;
    void setSetting(const std::optional<QString> &value, const QString &key);
    QDateTime now() const;
    void setState(State state);
    void startAutoRecord(bool linked);
    void startSampling();
    void stopSampling();
    void limitStop();
    void scheduleStart(const QString &startMode);
    void armAutomaticStart(bool freeRecording);
    int startLimit() const;
    void computeRate();
    // Settings that had to be brought into range are named in the log and an alert.
    void tellOutOfRange();
    void removeEmptyEngineerRecord();
    void resetCounters();
    void storeFinished(quint64 save, bool ok);
    void settleAfterSave();
    void watchForHeldStore(quint64 save);
    void startLocation();
    // What the outbox keeps of the recording: its owners and header (no readings).
    RecordingSave outboxHeader() const;
    // A project record's recording as History would list it (its name, start, mode, type).
    ZOVAHistoryModel recordHeader(const std::optional<ReadingRecord> &last) const;
    // The sampling a header tells: the rate and size the recording uses.
    void setRateAndSize(ZOVAHistoryModel &header, const RecordingLimits &limits) const;

    Services m_s;
    RecordingReadings m_ownReadings;
    RecordingReadings *m_readings;
    State m_state = State::Idle;
    bool m_isRecording = false;
    bool m_savedName = false;
    bool m_isEngineerRecord = false;
    bool m_engineerNeedRecord = false;
    bool m_changeUnitFlag = false;
    bool m_timerUserLess = false;
    bool m_unitAlertUp = false;
    quint64 m_generation = 0;          // one per recording; the unit alert belongs to one
    quint64 m_unitAlertGeneration = 0;
    quint64 m_handOvers = 0;           // an id answered for an earlier hand-over is dropped
    quint64 m_saves = 0;               // one per save handed to the store
    quint64 m_waitedOn = 0;            // the save the window waits for (0: none)
    ZOVAHistoryModel m_header;
    ZOVAEngineerRecordModel m_engineerRecord;
    QDateTime m_start;                 // parsed once: every reading counts from it
    int m_currentRecordID = 0;
    int m_autoRecordCurrentIndex = 0;
    float m_sampleRateFloat = 0.0f;
    int m_sampleModelSize = 0;
    int m_countDown = 0;
    TimerService::Id m_autoRecordTimer = 0;
    std::optional<QString> m_lastRecordUnit;
    // The last meter unit and function classified, and what they gave: a meter sends the same
    // pair reading after reading.
    struct UnitSeen
    {
        QString meterUnit, function, unit;
    };
    std::optional<UnitSeen> m_unitSeen;
    // The local time text of the second the last reading was taken in.
    QString m_timeText;
    qint64 m_timeTextSecond = 0;
    QString unitOf(const QString &meterUnit, const QString &function);
    QString m_address;
    bool m_locating = false;
};
