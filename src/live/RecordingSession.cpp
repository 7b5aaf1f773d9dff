/*
 * Turns the meter's latest readings into a stored recording, as a state machine driven by key
 * presses, timer ticks, a start notification and the store's answers. A recording is prepared by
 * dialogSave, or for a project record by engineerRecordHandedOver and then appear; a manual one
 * runs at once, an automatic one waits in Scheduled or WaitingForKey for startAutoRecord. Ticks
 * and manual keys lead to createDetailModel, which appends to the shared readings and their
 * outbox. At the end stop passes the result to the store, and settleAfterSave brings the session
 * back to Idle. Late callbacks are recognised by counters: m_generation for recordings, m_saves
 * with m_waitedOn for saves, m_handOvers for project records.
 */
#include "RecordingSession.h"

#include "AlertText.h"
#include "LiveLayout.h"
#include "LocationService.h"
#include "Logging.h"
#include "MeterClassifiers.h"
#include "ReadingNumber.h"
#include "RecordingLimits.h"
#include "RecordingSave.h"
#include "RecordingStore.h"
#include "ReverseGeocoder.h"
#include "StoreService.h"
#include "StoreHoldLog.h"
#include "TaskRunner.h"
#include "UserDefaults.h"
#include "ZOVADBManager.h"

#include <QCoreApplication>
#include <QLocale>

#include <cmath>
#include <memory>

namespace {
// The unit the current recording is in. It is held in the settings, where createDetailModel
// compares each automatic reading's unit with it.
const QString kLastUnit = QStringLiteral("Last_Unit");
const QString kUnitChange = QStringLiteral("unit_change");
const QString kDateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The C locale keeps the text the same whatever the user's language, so parseStart can read back
// what this wrote.
QString formatDate(const QDateTime &t, const QString &format)
{
    return QLocale::c().toString(t, format);
}

// A recording's start as local text, read once into a fixed offset from UTC: each reading
// measures from it, and a local date-time would look up the time zone for every one.
QDateTime parseStart(const QString &text)
{
    // Text that does not match the format stays an invalid date-time; createDetailModel then gives
    // the readings recordNumble 0.
    const QDateTime local = QLocale::c().toDateTime(text, kDateFormat);
    return local.isValid() ? local.toOffsetFromUtc(local.offsetFromUtc()) : local;
}

// A project record posted without its id is its project's newest one (ids rise with
// inserts). Asked on the store worker, where the store is.
int32_t recordIDIn(RecordingStore &store, ZOVADBManager &db, int32_t engineerID, int32_t posted)
{
    // Zero or a negative number counts as a missing id and costs a query for the project's
    // records.
    return posted > 0 ? posted : RecordingSave::newestRecordID(store.getEngineerRecordsByEngineerID(db, engineerID));
}
} // namespace

// The store, runner and timers fall back to the application's own when none is given. The other
// services may stay empty, so each use of them has to test for that first.
RecordingSession::RecordingSession(Services services, RecordingReadings *readings, QObject *parent)
    : QObject(parent), m_s(std::move(services)), m_readings(readings ? readings : &m_ownReadings)
{
    if (!m_s.store)
        m_s.store = &RecordingStore::database();
    if (!m_s.runner)
        m_s.runner = &TaskRunner::current();
    if (!m_s.timers)
        m_s.timers = &TimerService::qtTimers();
    // A recording stopped on the way out (the background sequence runs first) gets its share
    // of the quit to go into the store.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { m_s.store->awaitAtQuit(); });
    if (m_s.location) {
        connect(m_s.location, &LocationService::didUpdateToLocation, this, [this](const QGeoCoordinate &at) {
            // A fix that arrives when none is wanted, such as a second one already on its way when
            // updates were stopped, is ignored.
            if (!m_locating)
                return;
            // One fix is enough for an address.
            m_locating = false;
            m_s.location->stopUpdatingLocation();
            if (!m_s.geocoder)
                return;
            // The answer may come after the session is gone, so the callback holds a QPointer and
            // tests it instead of relying on this.
            m_s.geocoder->reverseGeocodeLocation(at, [self = QPointer<RecordingSession>(this)](
                                                         const QList<Placemark> &places, const QString &) {
                if (!self)
                    return;
                // Every place in order: the last one with a line wins. A late answer stays
                // for the next recording's header.
                for (const Placemark &place : places) {
                    if (!place.formattedAddressLines.isEmpty()) {
                        self->m_address = place.formattedAddressLines.first();
                        emit self->addressChanged(self->m_address);
                    }
                }
            });
        });
    }
}

RecordingSession::~RecordingSession()
{
    // The timer's callback captures this, so it must be cancelled before the object goes.
    stopSampling();
}

QString RecordingSession::setting(const QString &key) const
{
    // A missing key, a missing service and a stored empty text all read as empty here. Code that
    // must tell an absent setting from an empty one calls m_s.setting directly.
    return m_s.setting ? m_s.setting(key).value_or(QString()) : QString();
}

void RecordingSession::setSetting(const std::optional<QString> &value, const QString &key)
{
    if (m_s.setSetting)
        m_s.setSetting(value, key);
}

QDateTime RecordingSession::now() const
{
    return m_s.now ? m_s.now() : QDateTime::currentDateTime();
}

bool RecordingSession::isAutoRecord() const
{
    // Read afresh on each call, so a change of the setting reaches recordKey and createDetailModel
    // even while a recording runs.
    return UserDefaults::boolValueOfText(setting(QStringLiteral("auto_record")));
}

bool RecordingSession::samplingActive() const
{
    return m_autoRecordTimer != 0 && m_s.timers->isActive(m_autoRecordTimer);
}

QString RecordingSession::recordingName() const
{
    if (m_isEngineerRecord)
        return m_engineerRecord.engineerRecordName.value_or(QString());
    return m_header.recordName.value_or(QString());
}

// Emits changed even when the state stays the same. Directly connected slots run inside this call
// and read the getters, so callers set the recording flags before calling it.
void RecordingSession::setState(State state)
{
    m_state = state;
    emit changed();
}

// Lengths 1 to 8 pass. A character outside the basic plane, such as most emoji, takes two units,
// so five of them make 10 and are refused.
QString RecordingSession::nameProblem(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("Main_Msg_Not_Null");
    // UTF-16 units, as the name field counts them.
    if (name.size() > 8)
        return QStringLiteral("Warning_Title_Lenght");
    return {};
}

// ----------------------------------------------------------------------------- starting

void RecordingSession::recordKey(Key key, bool linked)
{
    if (!linked) {
        emit alertRequested(QStringLiteral("Warning_Cant_Record_No_bluetooth"), 0);
        return;
    }
    // The dialog and the loading view cover the keys; a key that still gets through waits.
    if (m_state == State::DialogOpen || m_state == State::Saving)
        return;
    // While recording, the key means two things: it ends an automatic recording, and it takes one
    // reading in a manual one.
    if (m_isRecording) {
        if (m_state == State::Scheduled || m_unitAlertUp)
            return;   // the keys are disabled until the start (or the alert's answer)
        if (isAutoRecord()) {
            stopSampling();
            stop();
        } else {
            // The signal follows whether or not a reading was taken; readingStored is the one that
            // tells of a stored reading.
            createDetailModel();
            emit manualReadingKey(key);
        }
        return;
    }
    // Both keys keep the unit-change prompt quiet while the dialog is up.
    m_changeUnitFlag = UserDefaults::boolValueOfText(setting(kUnitChange));
    // The old value has to be read before this write. The dialog's end and startAutoRecord put "1"
    // back only if the prompt was on before.
    setSetting(QStringLiteral("0"), kUnitChange);
    // An automatic recording is already prepared and waits for this key, so the dialog is skipped.
    if (m_savedName) {
        m_isRecording = true;
        startAutoRecord(linked);
        return;
    }
    // Asked for as the dialog opens: an address that arrives before dialogSave goes into that
    // recording's header.
    if (UserDefaults::boolValueOfText(setting(QStringLiteral("gps"))))
        startLocation();
    setState(State::DialogOpen);
    emit dialogOpened();
}

void RecordingSession::startLocation()
{
    if (!m_s.location)
        return;
    // Set before the updates start, so that a fix delivered during the call below is not ignored.
    m_locating = true;
    m_s.location->startUpdatingLocation();
}

void RecordingSession::computeRate()
{
    // The value is the time between two readings in seconds, not readings per second:
    // startSampling multiplies it by 1000 to get milliseconds.
    m_sampleRateFloat = RecordingLimits::rateOf(m_s.setting ? m_s.setting(QStringLiteral("sample_rate")) : std::nullopt);
}

void RecordingSession::tellOutOfRange()
{
    const RecordingLimits limits(m_s.setting);
    if (limits.replacements().isEmpty())
        return;
    // The recording still runs, on the values it can use.
    QStringList replaced;
    for (const RecordingLimits::Replacement &r : limits.replacements())
        replaced << QStringLiteral("%1=%2 (%3 used)").arg(r.key, AlertText::elided(r.written), r.used);
    qCWarning(lcLive).noquote() << "recording settings that cannot be used were replaced:" << replaced.join(QStringLiteral(", "));
    emit alertTextRequested(limits.outOfRangeMessage());
}

void RecordingSession::dialogSave(const QString &name)
{
    if (m_state != State::DialogOpen)
        return;
    const QString problem = nameProblem(name);
    // A refused name changes nothing. The state stays DialogOpen, so the name can be corrected and
    // saved again.
    if (!problem.isEmpty()) {
        emit alertRequested(problem, 0);
        return;
    }
    const bool automatic = isAutoRecord();
    const std::optional<ReadingRecord> last = m_s.lastReading ? m_s.lastReading() : std::nullopt;
    m_readings->clear();
    // A tick captured under the old number sees the difference and returns, and so does an answer
    // to an old unit alert.
    ++m_generation;
    m_lastRecordUnit.reset();
    emit chartsReset();

    ZOVAHistoryModel header;
    header.recordName = name;
    header.recordMode = automatic ? QStringLiteral("Auto") : QStringLiteral("Manual");
    const QDateTime start = now();
    header.recordDate = formatDate(start, kDateFormat);
    // Parsed from the header's text, not taken from start, so the milliseconds are dropped. With a
    // start at 10:00:05.700 readings count from 10:00:05.000, and one taken at that very moment
    // gets recordNumble 70.
    m_start = parseStart(*header.recordDate);
    const QString function = last ? last->dataFun.value_or(QString()) : QString();
    header.recordType = MeterClassifiers::getUnitTypeFrom(last ? function : QString());
    header.recordFunction = function;
    // Seeds the unit the first automatic reading is compared with. With nothing measured yet the
    // setting is passed as absent, and createDetailModel adopts the first unit it sees.
    if (last)
        setSetting(MeterClassifiers::getUnitFromUnitType(last->dataUnit.value_or(QString()), function), kLastUnit);
    else
        setSetting(std::nullopt, kLastUnit);
    header.gps = m_address;
    const RecordingLimits limits(m_s.setting);
    setRateAndSize(header, limits);
    m_header = header;
    // An address serves one recording; the next header has one only if another answer arrives.
    m_address.clear();
    resetCounters();

    if (!automatic) {
        m_isRecording = true;
        m_savedName = false;
        m_isEngineerRecord = false;
        setState(State::RecordingManual);
    } else {
        // Has to come before the limit, which divides by this rate. A recording time of 10 at a
        // rate of 3 gives 3.33, rounded up to 4.
        computeRate();
        // The creation limit rounds up; the start recomputes it and that one is used.
        m_sampleModelSize = limits.durationMode() ? int(std::ceil(float(limits.recordingTime()) / m_sampleRateFloat))
                                                  : limits.sampleSize();
        tellOutOfRange();
        armAutomaticStart(true);
    }
    if (m_changeUnitFlag)
        setSetting(QStringLiteral("1"), kUnitChange);
    emit dialogClosed();
}

void RecordingSession::dialogCancel()
{
    if (m_state != State::DialogOpen)
        return;
    m_isRecording = false;
    m_isEngineerRecord = false;
    if (m_changeUnitFlag)
        setSetting(QStringLiteral("1"), kUnitChange);
    setState(State::Idle);
    emit dialogClosed();
}

void RecordingSession::scheduleStart(const QString &startMode)
{
    const QString startRecord = setting(QStringLiteral("start_record"));
    qint64 seconds = 0;
    if (startMode == QLatin1String("TIMER")) {
        // In TIMER mode start_record is a delay in seconds: "30" sets the start half a minute from
        // now.
        seconds = ReadingNumber::leadingInt(startRecord);
    } else {
        // In the other mode start_record is a clock time, hours and minutes parted by a space.
        // With "07 30" at 22:15 the call gets 22, 15, 7, 30, and its result is taken as seconds. A
        // missing or unreadable part counts as 0.
        const QStringList target = startRecord.split(u' ');
        const QStringList current = formatDate(now(), QStringLiteral("HH mm")).split(u' ');
        seconds = LiveLayout::howLongBetweenTwoTimes(current.value(0).toInt(), current.value(1).toInt(),
                                                     target.value(0).toInt(), target.value(1).toInt());
    }
    // Never two pending starts.
    if (m_s.cancelStart)
        m_s.cancelStart();
    if (m_s.scheduleStart)
        m_s.scheduleStart(now().addSecs(seconds));
}

void RecordingSession::startNotification(bool linked)
{
    // A notification that still fires after a discard or a stop finds another state and starts
    // nothing.
    if (m_state != State::Scheduled)
        return;
    startAutoRecord(linked);
}

void RecordingSession::startAutoRecord(bool linked)
{
    const std::optional<ReadingRecord> last = m_s.lastReading ? m_s.lastReading() : std::nullopt;
    // Taken again because the meter may have been switched to another function between the
    // preparation and the start.
    m_header.recordType = MeterClassifiers::getUnitTypeFrom(last ? last->dataFun.value_or(QString()) : QString());
    if (m_changeUnitFlag)
        setSetting(QStringLiteral("1"), kUnitChange);
    if (!linked) {
        emit alertRequested(QStringLiteral("Warning_Cant_Record_No_bluetooth"), 0);
        emit changed();
        return;
    }
    m_savedName = false;
    m_isRecording = true;
    m_countDown = 0;
    // Replaces the limit worked out at creation. The duration and size settings are read now,
    // while the rate is the one computeRate took when the recording was prepared.
    m_sampleModelSize = startLimit();
    setState(State::RecordingAuto);
    if (m_timerUserLess)
        return;
    startSampling();
}

void RecordingSession::startSampling()
{
    stopSampling();
    // With a usable rate of 0.5, ticks come every 500 ms in both modes. With a rate of 3, the
    // count mode ticks every 3000 ms, while the duration mode ticks every second and timeRecord
    // picks the ticks that take a reading.
    const float rate = RecordingLimits::usableRate(m_sampleRateFloat);
    // Below a whole second the duration mode samples on the interval as the count mode
    // does: its per-second tick cannot divide by a zero whole interval.
    const bool perSecond = RecordingLimits(m_s.setting).durationMode() && rate >= 1.0f;
    // Worked out in 64 bits from a bounded rate: never faster than the rate asks.
    const int interval = perSecond ? 1000 : int(std::max<qint64>(1, std::llround(double(rate) * 1000.0)));
    const quint64 generation = m_generation;
    auto tick = [this, perSecond, generation] {
        if (generation != m_generation)
            return;
        if (perSecond)
            timeRecord();
        else
            createDetailModel();
    };
    // The id must be stored before the immediate tick below. That tick can already reach the limit
    // or a unit change, and stopSampling can cancel only a timer whose id it has.
    m_autoRecordTimer = m_s.timers->repeating(interval, tick);
    tick();   // the first reading at once
}

// Does nothing when no timer is set, so starts, stops and discards can call it without asking
// first.
void RecordingSession::stopSampling()
{
    if (m_autoRecordTimer) {
        m_s.timers->cancel(m_autoRecordTimer);
        m_autoRecordTimer = 0;
    }
}

// ----------------------------------------------------------------------------- sampling

void RecordingSession::timeRecord()
{
    // With a recording time of 10 and a rate of 3, the ticks at counts 0, 3, 6 and 9 take a
    // reading. From count 11 on, each tick calls createDetailModel, whose limit check can then end
    // the recording.
    const int duration = RecordingLimits(m_s.setting).recordingTime();
    // Fractions are cut, so 2.5 counts as 2, and the lower bound of 1 keeps the remainder below
    // from dividing by zero.
    const int whole = std::max(1, int(m_sampleRateFloat));
    if (m_countDown > duration) {
        createDetailModel();
    } else if (m_countDown % whole == 0) {
        createDetailModel();
        ++m_countDown;
    } else {
        ++m_countDown;
    }
}

// Keeps one result only: a change of either the meter's unit or its function classifies anew and
// replaces it.
QString RecordingSession::unitOf(const QString &meterUnit, const QString &function)
{
    if (!m_unitSeen || m_unitSeen->meterUnit != meterUnit || m_unitSeen->function != function)
        m_unitSeen = UnitSeen{meterUnit, function, MeterClassifiers::getUnitFromUnitType(meterUnit, function)};
    return m_unitSeen->unit;
}

// Takes one reading, or none. The checks run in order: limit, missing reading, implausible
// voltage, changed unit. Only a reading that passes them all is appended and moves the counters,
// so a skipped one does not use up the limit.
void RecordingSession::createDetailModel()
{
    const std::optional<ReadingRecord> last = m_s.lastReading ? m_s.lastReading() : std::nullopt;
    const QString function = last ? last->dataFun.value_or(QString()) : QString();
    const QString type = MeterClassifiers::getUnitTypeFrom(function);
    const QString kind = MeterClassifiers::getACDCKindFromUnit(function);
    const bool automatic = isAutoRecord();
    // True while exactly one reading is stored, so the second manual reading sets the type from
    // the function now selected. It must stay ahead of the mixed-unit check further down, whose
    // "N" has the last word.
    if (!automatic && m_readings->size() == 1)
        m_header.recordType = type;
    // Tested before a reading is taken: with a limit of 5, indexes 0 to 4 are stored and the sixth
    // call ends the recording. It also stands before the missing-reading test, so a meter gone
    // silent does not keep a full recording open.
    if (automatic && m_autoRecordCurrentIndex >= m_sampleModelSize) {
        limitStop();
        return;
    }
    if (!last)
        return;   // nothing measured yet: no reading
    const QString text = last->dataValue.value_or(QString());
    float value = 0.0f;
    // An over-range display gives no usable number, so the signed OverRange value stands for it.
    // The displayed text itself is kept in valueExtra.
    if (const int sign = ReadingNumber::overRangeSign(text)) {
        value = sign * ReadingNumber::OverRange;
    } else {
        value = ReadingNumber::leadingFloat(text);
        // AC voltages count from -2000 up to but not including 2000: -2000 is stored, 2000 is
        // skipped.
        if (kind == QLatin1String("AC") && type == QLatin1String("V") && (value >= 2000.0f || value < -2000.0f))
            return;
    }
    const QString unit = unitOf(last->dataUnit.value_or(QString()), function);
    if (automatic && m_isRecording && unit != setting(kLastUnit)) {
        // Nothing is stored yet, so there is nothing to mix: the new unit is adopted, this tick
        // gives no reading, and the next tick in the same unit stores the first one.
        if (m_readings->empty()) {
            setSetting(unit, kLastUnit);
            return;
        }
        stopSampling();
        // Set before the alert is requested, because a directly connected slot could answer it
        // inside the signal and unitAlertAnswered looks at both fields.
        m_unitAlertUp = true;
        m_unitAlertGeneration = m_generation;
        emit alertRequested(QStringLiteral("Warning_swtich_unit"), 3062);
        emit changed();
        return;
    }
    // Written only when it changes: every write is flushed to disk.
    if (!m_s.setting || m_s.setting(kLastUnit) != unit)
        setSetting(unit, kLastUnit);
    if (!automatic) {
        // A manual recording goes on across a unit change, and its type becomes "N" to mark mixed
        // units. Volts followed by ohms is enough.
        if (m_lastRecordUnit && *m_lastRecordUnit != unit)
            m_header.recordType = QStringLiteral("N");
        m_lastRecordUnit = unit;
    }
    ZOVAHistoryDetailModel reading;
    reading.value = value;
    // Readings are numbered from 1: in a recording named Test the first is Test_1, the second
    // Test_2.
    reading.valueName = recordingName() + QLatin1Char('_') + QString::number(m_currentRecordID + 1);
    const QDateTime at = now();
    // Ten readings a second share a second's text.
    const qint64 second = at.toSecsSinceEpoch();
    if (second != m_timeTextSecond || m_timeText.isEmpty()) {
        m_timeText = formatDate(at, kDateFormat);
        m_timeTextSecond = second;
    }
    reading.recordTime = m_timeText;
    // Hundredths of a second since the start: a reading 2.35 seconds in gets 235.
    reading.recordNumble = m_start.isValid() ? int(m_start.msecsTo(at) / 10) : 0;
    reading.valueExtra = text;
    reading.valueType = function;
    reading.valueUnit = unit;
    // A recording goes into the store from the outbox, where each reading goes as it comes.
    if (m_readings->empty())
        m_readings->begin(StoreService::keptSavesFolder(), outboxHeader());
    m_readings->push_back(std::move(reading));
    // Sent with each reading because the type may have changed just now, and the outbox should
    // describe the readings it holds.
    m_readings->setHeader(outboxHeader());
    ++m_currentRecordID;
    ++m_autoRecordCurrentIndex;
    // The local reading has been moved from, so the signal passes the stored one. The counters are
    // already raised, so a slot sees this reading included.
    emit readingStored(m_readings->back(), kind, int(m_readings->size()));
}

void RecordingSession::limitStop()
{
    stopSampling();
    m_currentRecordID = 0;
    m_savedName = false;
    m_countDown = 0;
    // Keeps a start that slips in before the save's confirmation from sampling; the
    // confirmation, or an empty stop, clears it.
    m_timerUserLess = true;
    stop();
}

// ----------------------------------------------------------------------------- stopping

void RecordingSession::cancelNotification()
{
    if (m_isRecording && m_s.cancelStart)
        m_s.cancelStart();
}

void RecordingSession::saveDataEmergency()
{
    if (m_isRecording)
        stop();
}

void RecordingSession::removeEmptyEngineerRecord()
{
    if (!m_isEngineerRecord || !m_readings->empty())
        return;
    // The ids are copied for the worker: the members belong to the main thread and may change
    // before the job runs.
    const int32_t engineerID = m_engineerRecord.engineerID;
    const int32_t posted = m_engineerRecord.engineerRecordID;
    RecordingStore *store = m_s.store;
    m_s.runner->run(
        [store, engineerID, posted](ZOVADBManager &db) {
            const int32_t recordID = recordIDIn(*store, db, engineerID, posted);
            if (!store->delEngineerRecordWithEngineerRecordID(db, recordID))
                qCWarning(lcLive) << "the empty project record" << recordID << "was not removed";
            // Counted from what the store still lists after the removal, so the project's count
            // holds even if the record could not be removed.
            const auto remaining = store->getEngineerRecordsByEngineerID(db, engineerID);
            store->modifyEngineerRecordCount(db, engineerID, QString::number(remaining.size()));
        },
        this, [] {});
}

void RecordingSession::resetCounters()
{
    m_currentRecordID = 0;
    m_autoRecordCurrentIndex = 0;
}

void RecordingSession::stop()
{
    if (!m_isRecording)
        return;
    m_lastRecordUnit.reset();
    stopSampling();
    m_unitAlertUp = false;
    setSetting(QString(), kLastUnit);
    // Cleared before any signal goes out, so a slot that calls stop again returns at the first
    // test.
    m_isRecording = false;
    m_savedName = false;
    // A scheduled start that is stopped ends here too, since it counts as recording but has no
    // readings. Its notification then finds the state Idle.
    if (m_readings->empty()) {
        // Must run before m_isEngineerRecord is cleared, as it acts only on a project record.
        removeEmptyEngineerRecord();
        m_isEngineerRecord = false;
        m_timerUserLess = false;
        resetCounters();
        setState(State::Idle);
        emit stoppedEmpty();
        return;
    }
    ZOVAHistoryModel header = m_header;
    if (!header.sampleRate || header.sampleRate->isEmpty())
        header.sampleRate = QStringLiteral("1");
    header.historyRecordCount = QString::number(m_readings->size());
    // Gives the save its owners; the header is then replaced by the copy that has the reading
    // count and the default rate.
    RecordingSave finished = outboxHeader();
    finished.header = header;
    auto readings = std::make_shared<std::vector<ZOVAHistoryDetailModel>>();
    // Where the outbox could not take all of it, the save carries its file's key.
    const QString outboxFile = m_readings->finish(finished, readings.get(), &finished.outboxKey);
    // The number must be in m_waitedOn before the save is handed over, because storeFinished tells
    // by it whether the screen still waits for this answer.
    const quint64 save = ++m_saves;
    m_waitedOn = save;
    setState(State::Saving);
    emit savingStarted();
    watchForHeldStore(save);
    // The one way a recording goes into the store: from the outbox, which keeps it until the
    // store has it (or, where the outbox could not be written, from memory).
    if (outboxFile.isEmpty())
        finished.readings = std::move(*readings);
    m_s.store->saveRecording(outboxFile, std::move(finished), this,
                             [this, save](bool stored) { storeFinished(save, stored); });
}

RecordingSave RecordingSession::outboxHeader() const
{
    RecordingSave save;
    save.project = m_isEngineerRecord;
    if (m_isEngineerRecord) {
        save.engineerID = m_engineerRecord.engineerID;
        save.engineerRecordID = m_engineerRecord.engineerRecordID;
    }
    // A project record's too: should its project go before the save, History lists the
    // recording under the record's own name, start, type and mode.
    save.header = m_header;
    return save;
}

void RecordingSession::watchForHeldStore(quint64 save)
{
    // The first function tells whether this save is still being waited for; the second runs when
    // the store is held, logs the first cause that applies and lets the window go.
    StoreService::instance().watchForHeldStore(
        this, [this, save] { return m_waitedOn == save && m_state == State::Saving; },
        [this] {
            if (StoreService::instance().renewing())
                qCInfo(lcLive) << "the damaged record store is being renewed; the recording is kept in the outbox and "
                                  "saved once the renewal ends";
            else if (StoreService::instance().keptSavesAhead())
                qCInfo(lcLive) << "recordings kept from the last run are being saved first; this one is saved right "
                                  "after them";
            else if (StoreService::instance().checkHoldsStore())
                qCInfo(lcLive) << "the record store is being checked by this app; the recording is saved as soon as "
                                  "the check gives way";
            else if (StoreService::instance().ownExportHoldsStore())
                qCInfo(lcLive) << "the record store is busy with an export of this app; the recording is saved once "
                                  "it ends";
            else
                StoreHoldLog::held(QStringLiteral("the record store is in use by another program; the recording is "
                                                  "saved once it is free"));
            // With no save waited for, the later answer takes the other path in storeFinished and
            // leaves the user's next recording alone.
            m_waitedOn = 0;
            settleAfterSave();
            emit saveWaiting();
        });
}

// Shared by a save that was answered and one that was let go. The readings can be cleared here
// because the save no longer draws on them: it has the outbox file or its own copy.
void RecordingSession::settleAfterSave()
{
    m_isEngineerRecord = false;
    m_timerUserLess = false;
    m_engineerNeedRecord = false;
    resetCounters();
    m_readings->clear();
    setState(State::Idle);
    emit lastReadingForgotten();
}

void RecordingSession::storeFinished(quint64 save, bool ok)
{
    // Worked out once for both paths below; a failed save starts no backup.
    const bool backup = ok && UserDefaults::boolValueOfText(setting(QStringLiteral("iCouldOn"))) && m_s.cloudBackup;
    // Suppose save 4 was let go and the user has since stopped a recording as save 5: the answer
    // to 4 does not match and must not settle the session.
    if (save != m_waitedOn) {
        // The window was let go meanwhile; what the user does now is left alone.
        emit waitedSaveFinished(ok);
        if (backup)
            m_s.cloudBackup();
        return;
    }
    m_waitedOn = 0;
    settleAfterSave();
    emit saveFinished(ok);
    if (backup)
        m_s.cloudBackup();
}

void RecordingSession::discard()
{
    if (m_state == State::Saving)
        return;   // the store job has the recording now
    // Has to come before the flag and the readings are cleared, since it tests both. After the
    // clearing, a project record that had readings would look empty.
    removeEmptyEngineerRecord();
    if (m_s.cancelStart)
        m_s.cancelStart();
    setSetting(QString(), kLastUnit);
    // Also forgets the last unit, so the next single-unit manual recording is not "N".
    m_lastRecordUnit.reset();
    stopSampling();
    m_unitAlertUp = false;
    m_isEngineerRecord = false;
    m_engineerNeedRecord = false;
    m_isRecording = false;
    m_savedName = false;
    resetCounters();
    m_readings->clear();
    // Makes ticks and alert answers of the discarded recording stale.
    ++m_generation;
    setState(State::Idle);
    emit discarded();
}

// Discards the recording the alert was raised for. If that one was stopped meanwhile, for example
// by a lost link, m_unitAlertUp is already false and the answer has no effect on what followed.
void RecordingSession::unitAlertAnswered()
{
    // Only while its recording is still the current, unsaved one.
    const bool current = m_unitAlertUp && m_unitAlertGeneration == m_generation && m_state == State::RecordingAuto;
    m_unitAlertUp = false;
    if (current)
        discard();
}

// ----------------------------------------------------------------------------- project records

void RecordingSession::engineerRecordHandedOver(const ZOVAEngineerRecordModel &record)
{
    m_isEngineerRecord = true;
    // The recording is only marked as pending here; appear prepares it.
    m_engineerNeedRecord = true;
    m_engineerRecord = record;
    const std::optional<ReadingRecord> last = m_s.lastReading ? m_s.lastReading() : std::nullopt;
    const QString function = last ? last->dataFun.value_or(QString()) : QString();
    m_engineerRecord.engineerRecordFunction = function;
    // The store learns the function on its worker; a record without its id gets it there.
    RecordingStore *store = m_s.store;
    const int32_t engineerID = record.engineerID;
    const int32_t posted = record.engineerRecordID;
    // If a second record is handed over before the worker answers for the first, the first answer
    // carries 1 while m_handOvers is 2, so its id does not overwrite the newer record's.
    const quint64 handOver = ++m_handOvers;
    TaskRunner::call<int32_t>(
        *m_s.runner, this,
        [store, engineerID, posted, function](ZOVADBManager &db) {
            const int32_t recordID = recordIDIn(*store, db, engineerID, posted);
            store->modifyEnineerRecordFunction(db, function, recordID);
            return recordID;
        },
        [this, handOver](int32_t recordID) {
            if (handOver == m_handOvers)
                m_engineerRecord.engineerRecordID = recordID;
        });
    m_readings->clear();
    emit chartsReset();
    emit changed();
}

void RecordingSession::appear()
{
    if (!(m_isEngineerRecord && m_engineerNeedRecord) || m_state == State::Saving)
        return;
    ++m_generation;
    stopSampling();
    // Readings count from the project record's own time, not from the moment the screen appears.
    m_start = parseStart(m_engineerRecord.engineerRecTime.value_or(QString()));
    m_lastRecordUnit.reset();
    const std::optional<ReadingRecord> last = m_s.lastReading ? m_s.lastReading() : std::nullopt;
    m_header = recordHeader(last);
    if (last)
        setSetting(MeterClassifiers::getUnitFromUnitType(last->dataUnit.value_or(QString()),
                                                         last->dataFun.value_or(QString())),
                   kLastUnit);
    else
        setSetting(std::nullopt, kLastUnit);
    // Must precede startLimit, which uses the rate computed here.
    computeRate();
    emit chartsReset();
    if (!isAutoRecord()) {
        m_isRecording = true;
        setState(State::RecordingManual);
        return;
    }
    m_sampleModelSize = startLimit();
    tellOutOfRange();
    armAutomaticStart(false);
}

// Name, date and address come from the project record, while type and function come from the
// meter's latest reading. Without a reading the function is empty.
ZOVAHistoryModel RecordingSession::recordHeader(const std::optional<ReadingRecord> &last) const
{
    ZOVAHistoryModel header;
    header.recordName = m_engineerRecord.engineerRecordName;
    header.recordMode = isAutoRecord() ? QStringLiteral("Auto") : QStringLiteral("Manual");
    header.recordDate = m_engineerRecord.engineerRecTime;
    const QString function = last ? last->dataFun.value_or(QString()) : QString();
    header.recordType = MeterClassifiers::getUnitTypeFrom(function);
    header.recordFunction = function;
    header.gps = m_engineerRecord.engineerRecGPS;
    setRateAndSize(header, RecordingLimits(m_s.setting));
    return header;
}

void RecordingSession::setRateAndSize(ZOVAHistoryModel &header, const RecordingLimits &limits) const
{
    // Asked of the service directly, because an absent rate is written as a single space and
    // setting() would make it look like an empty one.
    const std::optional<QString> rate = m_s.setting ? m_s.setting(QStringLiteral("sample_rate")) : std::nullopt;
    header.sampleRate = rate ? limits.sampleRateText() : QStringLiteral(" ");
    header.sampleSize = limits.sampleSize();
}

int RecordingSession::startLimit() const
{
    const RecordingLimits limits(m_s.setting);
    return RecordingLimits::limitFor(limits.durationMode(), limits.recordingTime(), limits.sampleSize(),
                                     m_sampleRateFloat);
}

void RecordingSession::armAutomaticStart(bool freeRecording)
{
    // An absent or unknown start mode starts on the record key.
    const QString startMode = setting(QStringLiteral("START_RECORD_MODE"));
    if (startMode == QLatin1String("TIMER") || startMode == QLatin1String("ALARM")) {
        // A scheduled start counts as recording already, so the record key does not open the
        // dialog again and stop or saveDataEmergency can end the wait.
        m_isRecording = true;
        // A project record passes false and keeps its flag, which later decides the owners written
        // by outboxHeader.
        if (freeRecording)
            m_isEngineerRecord = false;
        scheduleStart(startMode);
        setState(State::Scheduled);
    } else {
        // The opposite pair of flags: not recording, but prepared. It sends the next recordKey
        // past the dialog straight to startAutoRecord.
        m_isRecording = false;
        m_savedName = true;
        setState(State::WaitingForKey);
    }
}
