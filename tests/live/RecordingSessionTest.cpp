/*
 * Checks how a recording session moves between its states, what it takes as a reading and what
 * reaches the store, with its surroundings replaced by a fixture. A test writes settings, gets
 * past the name dialog with begin() or with recordKey() and dialogSave(), and lands in manual
 * recording, in waiting for the key or in a scheduled start. From there a key press or a timer
 * tick, moved on by advance(), takes the reading held in f.last. A stop hands the readings to
 * f.store, the outcome lands in f.saves and the session is Idle again. Settings and f.last are
 * read while the session runs, so the place where a test changes them is part of the test.
 */
#include "RecordingTestSupport.h"

#include <QLocale>
#include <QSet>

#include <gtest/gtest.h>

using State = RecordingSession::State;
using Key = RecordingSession::Key;

TEST(RecordingSessionTest, RecordKeyOpensTheDialogOnlyWithALink)
{
    for (Key key : {Key::Portrait, Key::Landscape}) {
        SCOPED_TRACE(int(key));
        SessionFixture f;
        // Starts at "1" so that both changes show: "0" while the dialog is open and "1" again
        // after the cancel.
        f.settings["unit_change"] = "1";
        f.session->recordKey(key, false);
        EXPECT_EQ(f.alerts, QStringList{"Warning_Cant_Record_No_bluetooth/0"});
        EXPECT_EQ(f.session->state(), State::Idle);
        EXPECT_EQ(f.settings["unit_change"], "1");

        f.session->recordKey(key, true);
        EXPECT_EQ(f.session->state(), State::DialogOpen);
        // Both keys keep the unit prompt quiet while the dialog is up.
        EXPECT_EQ(f.settings["unit_change"], "0");
        f.session->recordKey(key, true);   // covered by the dialog: nothing
        EXPECT_EQ(f.session->state(), State::DialogOpen);
        f.session->dialogCancel();
        EXPECT_EQ(f.session->state(), State::Idle);
        EXPECT_FALSE(f.session->isRecording());
        EXPECT_EQ(f.settings["unit_change"], "1");
    }
}

// The length is counted in UTF-16 units, as QString does. The Chinese characters used here take
// one unit each, so eight fit, while an emoji takes a surrogate pair, so four fill the name.
// Blanks are not trimmed away.
TEST(RecordingSessionTest, NameNeedsOneToEightUtf16Units)
{
    struct Case { QString name; QString problem; };
    const Case cases[] = {
        {"", "Main_Msg_Not_Null"},
        {"12345678", ""},
        {"123456789", "Warning_Title_Lenght"},
        {"        ", ""},   // blanks are a name
        {QString::fromUtf8("温度温度温度温度"), ""},
        {QString::fromUtf8("😀😀😀😀"), ""},                      // 8 units
        {QString::fromUtf8("😀😀😀😀a"), "Warning_Title_Lenght"}, // 9 units
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The rule is checked by itself and again through the dialog, so the two cannot drift
        // apart.
        EXPECT_EQ(RecordingSession::nameProblem(c.name), c.problem);
        SessionFixture f;
        f.session->recordKey(Key::Portrait, true);
        f.session->dialogSave(c.name);
        if (c.problem.isEmpty()) {
            EXPECT_TRUE(f.alerts.isEmpty());
            EXPECT_EQ(f.session->historyModel().recordName, c.name);
        } else {
            EXPECT_EQ(f.alerts, QStringList{c.problem + "/0"});
            // A refused name leaves the dialog open for another try; nothing has started yet.
            EXPECT_EQ(f.session->state(), State::DialogOpen);
        }
    }
}

TEST(RecordingSessionTest, DialogSaveStartsByMode)
{
    struct Case
    {
        const char *what;
        bool automatic;
        std::optional<QString> startMode;
        QString startRecord;
        State state;
        // True for a scheduled start too, although no reading has been taken. A session waiting
        // for the key is the other way round: not recording, but with its name saved.
        bool recording;
        bool savedName;
        qint64 startsAfter;   // -1: no scheduled start
    };
    // Clock times are compared by the minute, with the current time at 09:30:15. "10 5" is 35
    // minutes on, so 2100 s, not 2085. "9 30" is the running minute, so 0. "9 29" has passed and
    // means tomorrow, 23 h 59 min or 86340 s later.
    const Case cases[] = {
        {"manual", false, QString("TIMER"), "45", State::RecordingManual, true, false, -1},
        {"on the key", true, QString("MANUAL"), "", State::WaitingForKey, false, true, -1},
        {"no start mode", true, std::nullopt, "", State::WaitingForKey, false, true, -1},
        {"unknown start mode", true, QString("LATER"), "", State::WaitingForKey, false, true, -1},
        {"after a delay", true, QString("TIMER"), "45", State::Scheduled, true, false, 45},
        {"at a clock time", true, QString("ALARM"), "10 5", State::Scheduled, true, false, 2100},
        {"same minute", true, QString("ALARM"), "9 30", State::Scheduled, true, false, 0},
        {"earlier today means tomorrow", true, QString("ALARM"), "9 29", State::Scheduled, true, false,
         23 * 3600 + 59 * 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SessionFixture f;
        f.settings["auto_record"] = c.automatic ? "1" : "0";
        // Without a value the setting is left out altogether, which is a different case from an
        // unknown word. Both end up waiting for the key.
        if (c.startMode)
            f.settings["START_RECORD_MODE"] = *c.startMode;
        f.settings["start_record"] = c.startRecord;
        f.settings["sample_size"] = "12";
        f.begin("Pump");
        EXPECT_EQ(f.session->state(), c.state);
        EXPECT_EQ(f.session->isRecording(), c.recording);
        EXPECT_EQ(f.session->savedName(), c.savedName);
        if (c.startsAfter < 0) {
            EXPECT_TRUE(f.scheduled.empty());
        } else {
            ASSERT_EQ(f.scheduled.size(), 1u);
            EXPECT_EQ(f.start.secsTo(f.scheduled[0]), c.startsAfter);
        }
        const ZOVAHistoryModel &h = f.session->historyModel();
        EXPECT_EQ(h.recordMode, c.automatic ? "Auto" : "Manual");
        EXPECT_EQ(h.recordDate, "2026-05-06 09:30:15");
        EXPECT_EQ(h.recordType, "V");
        EXPECT_EQ(h.recordFunction, "VDC");
        EXPECT_EQ(h.sampleRate, " ");   // absent setting
        EXPECT_EQ(h.sampleSize, 12);
        // The unit at the moment of the save is remembered in the settings. UnitChangeAtATick
        // shows it moving to a new unit as long as there are no readings, and being cleared by a
        // discard.
        EXPECT_EQ(f.settings["Last_Unit"], "V");
    }
}

TEST(RecordingSessionTest, ScheduledStartRunsOnlyFromItsNotification)
{
    SessionFixture f;
    // The arguments are the start mode, the sample rate in seconds and the sample size.
    f.automatic("TIMER", "1", "5");
    f.settings["start_record"] = "30";
    f.session->startNotification(true);   // nothing scheduled: ignored
    EXPECT_EQ(f.session->state(), State::Idle);
    f.begin();
    ASSERT_EQ(f.session->state(), State::Scheduled);
    f.session->recordKey(Key::Portrait, true);   // the keys wait for the start
    EXPECT_TRUE(f.readings().empty());

    // The notification arrives without a link: the user is told, but the session stays scheduled,
    // so a later notification can still start it.
    f.session->startNotification(false);
    EXPECT_EQ(f.alerts, QStringList{"Warning_Cant_Record_No_bluetooth/0"});
    EXPECT_EQ(f.session->state(), State::Scheduled);

    f.session->startNotification(true);
    EXPECT_EQ(f.session->state(), State::RecordingAuto);
    EXPECT_EQ(f.readings().size(), 1u);   // the first reading at once
    f.session->startNotification(true);   // a second delivery starts no second timer
    f.advance(1000);
    // One reading at the start and one after a second. A second timer would have made it three.
    EXPECT_EQ(f.readings().size(), 2u);
}

// Three ways to give up a start that has not come yet. None may leave a scheduled notification, a
// stored recording or a save message behind, since no reading was taken.
TEST(RecordingSessionTest, ScheduledRecordingEndsWithoutStoring)
{
    enum Ending { CancelButton, LinkLost, Background };
    for (Ending ending : {CancelButton, LinkLost, Background}) {
        SCOPED_TRACE(int(ending));
        SessionFixture f;
        f.automatic("TIMER");
        f.settings["start_record"] = "30";
        f.begin();
        ASSERT_EQ(f.scheduled.size(), 1u);
        if (ending == CancelButton) {
            // discard() takes back the scheduled start by itself; the other two paths call
            // cancelNotification() first.
            f.session->discard();
        } else {
            // The link-lost handler and the background sequence both cancel, then stop.
            f.session->cancelNotification();
            if (ending == LinkLost)
                f.session->stop();
            else
                f.session->saveDataEmergency();
        }
        EXPECT_EQ(f.session->state(), State::Idle);
        EXPECT_FALSE(f.session->isRecording());
        EXPECT_TRUE(f.scheduled.empty());
        EXPECT_TRUE(f.saves.isEmpty());
        EXPECT_TRUE(f.store.stored.empty());
        EXPECT_EQ(f.settings["Last_Unit"], "");
        // A minute is well past the 30 s start, so a timer left running would show up as readings.
        f.advance(60000);
        EXPECT_TRUE(f.readings().empty());
    }
}

// The first reading is taken at the key press and the others a second apart, so a limit of 3 is
// filled 2 s after the key. The 10 s that follow must add nothing.
TEST(RecordingSessionTest, CountModeStoresUpToTheLimit)
{
    SessionFixture f;
    f.automatic("MANUAL", "1", "3");
    f.begin("Run");
    ASSERT_EQ(f.session->state(), State::WaitingForKey);
    f.advance(5000);   // waiting: nothing sampled
    EXPECT_TRUE(f.readings().empty());
    f.session->recordKey(Key::Portrait, true);
    EXPECT_EQ(f.session->state(), State::RecordingAuto);
    f.advance(10000);
    ASSERT_EQ(f.saves, QList<bool>{true});
    EXPECT_EQ(f.session->state(), State::Idle);
    EXPECT_FALSE(f.session->timerUserLess());
    ASSERT_EQ(f.store.stored.size(), 1u);
    const auto &rows = f.store.stored[0];
    ASSERT_EQ(rows.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].valueName, QString("Run_%1").arg(i + 1));
        // recordNumble counts hundredths of a second from the save of the dialog: 5 s give 500,
        // and each further second adds 100. The clock text below agrees, 09:30:15 plus 5 s.
        EXPECT_EQ(rows[i].recordNumble, 500 + i * 100);   // the key came 5 s after the save
        EXPECT_EQ(rows[i].value, 1.5f);
        EXPECT_EQ(rows[i].valueExtra, "1.5");
        EXPECT_EQ(rows[i].valueUnit, "V");
        EXPECT_EQ(rows[i].valueType, "VDC");
    }
    EXPECT_EQ(rows[0].recordTime, "2026-05-06 09:30:20");
    EXPECT_EQ(f.store.headers[0].historyRecordCount, "3");
    EXPECT_EQ(f.store.headers[0].sampleRate, "1");
    EXPECT_FALSE(f.last.has_value());   // the last reading is forgotten after a save
}

TEST(RecordingSessionTest, DurationModeSamplesWithinTheDuration)
{
    // The limit is the time divided by the interval, plus one for the reading at the start: 60 /
    // 0.5 + 1 = 121, 10 / 2 + 1 = 6. A rate that is no positive number counts as 1 s, so "1/0"
    // over 3 s gives 4. The time "nan" becomes 60 s, and 60 / 2 + 1 = 31.
    struct Case { QString rate; QString time; int limit; size_t stored; };
    const Case cases[] = {
        {"1/2", "60", 121, 121},   // below a second: on the interval timer, no division by zero
        {"2", "10", 6, 6},         // whole seconds: every second tick samples
        {"0", "5", 6, 6},          // not a positive interval: 1 s
        {"1/0", "3", 4, 4},
        {"abc", "2", 3, 3},
        {"2", "nan", 31, 31},      // a time that is no number: the default minute, not one reading
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate.toStdString() + " " + c.time.toStdString());
        SessionFixture f;
        // A sample size of 999 matches none of the limits, so using it in the duration mode by
        // mistake would show.
        f.automatic("MANUAL", c.rate, "999");
        f.settings["RECORDING_TIMER_MODE"] = "TIMER";
        f.settings["recording_time"] = c.time;
        f.begin();
        f.session->recordKey(Key::Portrait, true);
        EXPECT_EQ(f.session->sampleModelSize(), c.limit);
        // Longer than the longest case, 60 s, so each recording has ended by its own limit.
        f.advance(200000);
        ASSERT_EQ(f.saves, QList<bool>{true});
        ASSERT_EQ(f.store.stored.size(), 1u);
        EXPECT_EQ(f.store.stored[0].size(), c.stored);
    }
}

// The limit seen after the dialog is provisional. The start reads the settings again, so a change
// made between the save and the key press takes effect.
TEST(RecordingSessionTest, LimitIsWorkedOutAgainAtTheStart)
{
    SessionFixture f;
    f.automatic("MANUAL", "3", "3");
    f.settings["RECORDING_TIMER_MODE"] = "TIMER";
    f.settings["recording_time"] = "9";
    f.begin();
    EXPECT_EQ(f.session->sampleModelSize(), 3);   // rounded up at creation
    f.session->recordKey(Key::Portrait, true);
    EXPECT_EQ(f.session->sampleModelSize(), 4);   // 9 / 3 + 1 at the start

    SessionFixture g;
    g.automatic("MANUAL", "1", "3");
    g.begin();
    // Changed after the dialog was saved with 3; the recording must run to 5.
    g.settings["sample_size"] = "5";
    g.session->recordKey(Key::Portrait, true);
    g.advance(20000);
    ASSERT_EQ(g.store.stored.size(), 1u);
    EXPECT_EQ(g.store.stored[0].size(), 5u);
}

// In AC volts a reading is kept from -2000 up to, but not including, 2000, and dropped outside
// that. The number is compared as the meter shows it, so 2500 mV is dropped as well. DC and
// current have no such bounds. Over range and values that are no finite number are stored as
// 100000 or -100000, and the AC bounds do not drop those.
TEST(RecordingSessionTest, ReadingValuesAndTheAcVoltBounds)
{
    struct Case { QString value; QString unit; QString function; std::optional<float> stored; };
    const Case cases[] = {
        {"1.5", "V", "VDC", 1.5f},
        {"1999.9", "V", "VAC", 1999.9f},
        {"2000", "V", "VAC", std::nullopt},
        {"-2000", "V", "VAC", -2000.0f},
        {"-2000.1", "V", "VAC", std::nullopt},
        {"2500", "mV", "mVAC", std::nullopt},   // every voltage function is "V"
        {"2500", "V", "VDC", 2500.0f},
        {"2500", "mA", "mAAC", 2500.0f},
        {" OL ", "V", "VAC", 100000.0f},
        {"-OL", "V", "VDC", -100000.0f},
        {"0L.", "V", "VDC", 100000.0f},
        {"12abc", "V", "VDC", 12.0f},
        {"nan", "V", "VDC", 100000.0f},     // never a plausible 0 V
        {"-inf", "V", "VAC", -100000.0f},   // over range is never dropped as a stray AC value
        {"inf", "mA", "mAAC", 100000.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toStdString() + " " + c.function.toStdString());
        SessionFixture f;
        f.begin();
        // Set after begin(), so the mA cases differ in unit from the start of the recording. A
        // manual recording takes them all the same.
        f.last = meterReading(c.value, c.unit, c.function);
        f.session->recordKey(Key::Portrait, true);
        if (!c.stored) {
            EXPECT_TRUE(f.readings().empty());
            // A dropped reading uses up no number, so the names of the rows stay without gaps.
            EXPECT_EQ(f.session->currentRecordID(), 0);
            continue;
        }
        ASSERT_EQ(f.readings().size(), 1u);
        EXPECT_FLOAT_EQ(f.readings()[0].value, *c.stored);
        // The text is kept as the meter sent it, blanks included, next to the number worked out
        // from it.
        EXPECT_EQ(f.readings()[0].valueExtra, c.value);
        EXPECT_EQ(f.session->currentRecordID(), 1);
    }
}

TEST(RecordingSessionTest, NoLastReadingTakesNoSample)
{
    SessionFixture f;
    f.last.reset();
    f.begin();
    f.session->recordKey(Key::Portrait, true);
    EXPECT_TRUE(f.readings().empty());
    f.session->stop();
    EXPECT_TRUE(f.saves.isEmpty());   // nothing taken: nothing stored, no confirmation

    SessionFixture g;
    g.automatic("MANUAL");
    g.begin();
    g.last.reset();
    g.session->recordKey(Key::Portrait, true);
    g.advance(5000);
    EXPECT_TRUE(g.readings().empty());
    // An automatic recording without a reading to take goes on running instead of ending empty.
    EXPECT_EQ(g.session->state(), State::RecordingAuto);
}

TEST(RecordingSessionTest, UnitChangeAtATick)
{
    // With readings: the alert stops sampling and any answer discards.
    SessionFixture f;
    f.automatic("MANUAL", "1", "10");
    f.begin();
    f.session->recordKey(Key::Portrait, true);
    f.advance(1000);
    // One reading at the key press and one at the first tick.
    ASSERT_EQ(f.readings().size(), 2u);
    f.last = meterReading("3.3", "mV", "mVDC");
    f.advance(1000);
    EXPECT_EQ(f.alerts, QStringList{"Warning_swtich_unit/3062"});
    // Sampling has stopped, yet the state stays RecordingAuto until the alert is answered. Code
    // that needs to know whether readings still come has to ask samplingActive(), not state().
    EXPECT_FALSE(f.session->samplingActive());
    EXPECT_EQ(f.readings().size(), 2u);
    f.session->recordKey(Key::Portrait, true);   // keys wait for the answer
    EXPECT_EQ(f.session->state(), State::RecordingAuto);
    f.session->unitAlertAnswered();
    EXPECT_EQ(f.session->state(), State::Idle);
    EXPECT_TRUE(f.store.stored.empty());
    EXPECT_TRUE(f.readings().empty());
    EXPECT_EQ(f.settings["Last_Unit"], "");

    // Without readings: the new unit is taken as the recording's, no reading this tick.
    SessionFixture g;
    g.automatic("MANUAL", "1", "10");
    g.begin();
    g.last = meterReading("3.3", "mV", "mVDC");
    // The unit changed between the dialog and the key, so the first tick meets a new unit with no
    // reading to protect. It costs that one reading, and the next tick samples as usual.
    g.session->recordKey(Key::Portrait, true);
    EXPECT_TRUE(g.readings().empty());
    EXPECT_EQ(g.settings["Last_Unit"], "mV");
    g.advance(1000);
    EXPECT_EQ(g.readings().size(), 1u);
    EXPECT_TRUE(g.alerts.isEmpty());
}

// A manual recording may mix units. It is typed by its unit while the readings agree and becomes
// "N" with the first one that differs.
TEST(RecordingSessionTest, ManualRecordingTypeFollowsItsUnits)
{
    SessionFixture f;
    f.begin();
    f.session->recordKey(Key::Portrait, true);
    f.session->recordKey(Key::Portrait, true);
    EXPECT_EQ(f.session->historyModel().recordType, "V");
    f.last = meterReading("0.2", "A", "AAC");
    f.session->recordKey(Key::Portrait, true);
    EXPECT_EQ(f.session->historyModel().recordType, "N");
    // This reading has the same unit as the one before it, but the type stays "N": it tells about
    // the whole recording, not about the last two readings.
    f.session->recordKey(Key::Portrait, true);
    EXPECT_EQ(f.session->historyModel().recordType, "N");

    // After a discard the next one-unit recording is typed by its unit, not "N" (the
    // discard forgets the last unit as the stop does).
    f.session->discard();
    f.last = meterReading("1.0", "V", "VDC");
    f.begin("Next");
    f.session->recordKey(Key::Portrait, true);
    f.session->recordKey(Key::Portrait, true);
    f.session->stop();
    ASSERT_EQ(f.store.headers.size(), 1u);
    EXPECT_EQ(f.store.headers[0].recordType, "V");
    EXPECT_EQ(f.store.headers[0].recordMode, "Manual");
}

TEST(RecordingSessionTest, ZeroSampleSizeTakesOneReadingAndLaterRecordingsWork)
{
    SessionFixture f;
    f.automatic("MANUAL", "1", "0");
    f.begin();
    f.session->recordKey(Key::Portrait, true);
    // Never an empty stop: the one reading is taken and stored at the next tick.
    EXPECT_EQ(f.readings().size(), 1u);
    // The limit of 1 is already full after the key press, but the save comes with the next tick,
    // not with the reading itself.
    f.advance(1000);
    EXPECT_EQ(f.session->state(), State::Idle);
    EXPECT_FALSE(f.session->timerUserLess());
    ASSERT_EQ(f.saves, QList<bool>{true});
    EXPECT_EQ(f.store.stored[0].size(), 1u);
    f.store.stored.clear();

    f.last = meterReading("1.5", "V", "VDC");   // a save forgets the last reading
    // A second recording with another size shows that no timer and no count of the first one is
    // left over.
    f.settings["sample_size"] = "2";
    f.begin();
    f.session->recordKey(Key::Portrait, true);
    f.advance(5000);
    ASSERT_EQ(f.store.stored.size(), 1u);
    EXPECT_EQ(f.store.stored[0].size(), 2u);
}

TEST(RecordingSessionTest, SaveOutcomeAndCloudBackup)
{
    // The backup needs both a store that took the recording and the cloud setting at "1". In the
    // third case the setting is on, but the failed write leaves nothing to back up.
    struct Case { bool fail; QString cloud; QList<bool> saves; int backups; };
    const Case cases[] = {{false, "1", {true}, 1}, {false, "0", {true}, 0}, {true, "1", {false}, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fail);
        SessionFixture f;
        f.store.failWrites = c.fail;
        f.settings["iCouldOn"] = c.cloud;
        f.begin();
        f.session->recordKey(Key::Portrait, true);
        f.session->stop();
        EXPECT_EQ(f.saves, c.saves);
        EXPECT_EQ(f.backups, c.backups);
        EXPECT_EQ(f.session->state(), State::Idle);
        // The session lets go of its readings after a failed save too, so the next recording
        // starts empty.
        EXPECT_TRUE(f.readings().empty());
    }
}

TEST(RecordingSessionTest, UnitAlertAnsweredAfterTheSaveBeganChangesNothing)
{
    SessionFixture f;
    // Holds back the store's work until release(), which keeps the session in Saving long enough
    // to send it late calls.
    f.runner.hold = true;
    f.automatic("MANUAL", "1", "10");
    f.begin();
    f.session->recordKey(Key::Portrait, true);
    f.advance(1000);
    f.last = meterReading("9", "A", "AAC");
    // This tick meets the new unit and raises the alert instead of taking a reading, so two
    // readings remain.
    f.advance(1000);
    ASSERT_TRUE(f.session->unitAlertUp());
    // The link drops while the alert is up: the recording is stopped and handed to the store.
    f.session->cancelNotification();
    f.session->saveDataEmergency();
    ASSERT_EQ(f.session->state(), State::Saving);
    // Answering the alert normally discards the recording. Once the state is Saving, neither that
    // nor discard() may touch it, or readings already handed over would be lost.
    f.session->unitAlertAnswered();
    f.session->discard();
    EXPECT_EQ(f.session->state(), State::Saving);
    f.runner.release();
    ASSERT_EQ(f.store.stored.size(), 1u);
    EXPECT_EQ(f.store.stored[0].size(), 2u);
    EXPECT_EQ(f.saves, QList<bool>{true});
    EXPECT_EQ(f.session->state(), State::Idle);
}

TEST(RecordingSessionTest, ProjectRecordHandOver)
{
    struct Case { int32_t postedID; std::vector<int32_t> projectIDs; int32_t used; };
    // A record that comes with an ID keeps it, here 7. With ID 0 the highest one in the store is
    // used: 9 out of 3, 9 and 5, which is neither the first nor the last.
    const Case cases[] = {{7, {3, 9}, 7}, {0, {3, 9, 5}, 9}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.used);
        SessionFixture f;
        for (int32_t id : c.projectIDs) {
            ZOVAEngineerRecordModel r;
            r.engineerRecordID = id;
            f.store.projectRecords.push_back(r);
        }
        ZOVAEngineerRecordModel record;
        record.engineerRecordName = "Pump";
        record.engineerID = 4;
        record.engineerRecordID = c.postedID;
        record.engineerRecTime = "2026-05-06 09:30:00";
        f.session->engineerRecordHandedOver(record);
        EXPECT_TRUE(f.session->isEngineerRecord());
        EXPECT_TRUE(f.session->engineerNeedRecord());
        ASSERT_EQ(f.store.functions.size(), 1u);
        EXPECT_EQ(f.store.functions[0], std::make_pair(c.used, QString("VDC")));

        // The record already has its name, so appear() starts the recording without the dialog.
        f.session->appear();
        ASSERT_EQ(f.session->state(), State::RecordingManual);
        f.session->recordKey(Key::Portrait, true);
        f.advance(2000);
        f.session->recordKey(Key::Portrait, true);
        f.session->stop();
        ASSERT_EQ(f.store.projectSaves.size(), 1u);
        EXPECT_EQ(f.store.projectSaves[0], std::make_pair(int32_t(4), c.used));
        // The readings are stored under the project and its record. No history header is written
        // beside them.
        EXPECT_TRUE(f.store.headers.empty());
        ASSERT_EQ(f.store.stored[0].size(), 2u);
        EXPECT_EQ(f.store.stored[0][0].valueName, "Pump_1");
        // The count starts at the record's own time, 09:30:00, not at the hand-over 15 s later.
        // The second reading comes 2 s after the first, hence 1700.
        EXPECT_EQ(f.store.stored[0][0].recordNumble, 1500);   // from the record's time
        EXPECT_EQ(f.store.stored[0][1].recordNumble, 1700);
        EXPECT_FALSE(f.session->isEngineerRecord());
    }
}

TEST(RecordingSessionTest, ScheduledProjectRecordArmsOnceAndEmptyStopRemovesIt)
{
    SessionFixture f;
    f.automatic("TIMER");
    f.settings["start_record"] = "60";
    ZOVAEngineerRecordModel other;
    other.engineerRecordID = 2;
    // Another record of the project, there so that the recount after the removal has something to
    // find.
    f.store.projectRecords = {other};
    ZOVAEngineerRecordModel record;
    record.engineerRecordName = "Fan";
    record.engineerID = 4;
    record.engineerRecordID = 8;
    f.session->engineerRecordHandedOver(record);
    f.session->appear();
    f.session->appear();   // a second appearance arms again
    EXPECT_EQ(f.session->state(), State::Scheduled);
    // The second appearance replaces the first start, so a single notification stays pending.
    EXPECT_EQ(f.scheduled.size(), 1u);
    f.session->cancelNotification();
    f.session->saveDataEmergency();
    EXPECT_EQ(f.session->state(), State::Idle);
    // The record was created for a recording that took no reading, so its row 8 is deleted and
    // project 4 is counted anew, with the one other record left.
    EXPECT_EQ(f.store.deleted, std::vector<int32_t>{8});
    ASSERT_EQ(f.store.recounts.size(), 1u);
    EXPECT_EQ(f.store.recounts[0], std::make_pair(int32_t(4), QString("1")));
    EXPECT_TRUE(f.scheduled.empty());
    EXPECT_FALSE(f.session->isEngineerRecord());

    // A discarded project record that holds readings keeps its row.
    SessionFixture g;
    g.session->engineerRecordHandedOver(record);
    g.session->appear();
    g.session->recordKey(Key::Portrait, true);
    g.session->discard();
    // The readings are dropped by the discard, but the row stays, unlike after the empty stop
    // above.
    EXPECT_TRUE(g.store.deleted.empty());
    EXPECT_TRUE(g.store.stored.empty());
}

// Whatever the settings file holds, a recording samples no faster than its (bounded) rate,
// takes at least one reading, stops at a limit an int holds, and tells when it had to
// replace a value.
TEST(RecordingSessionTest, OutOfRangeSettingsGiveASaneRecordingAndAreTold)
{
    struct Case
    {
        const char *mode, *rate, *size, *time;
        qint64 intervalMs;   // between the first two readings
        // In the duration mode this is the bounded time over the bounded interval, rounded down,
        // plus one: 86400 / 1 + 1 = 86401, a time of -5 counts as 0 and gives 1, and 60 / 3600
        // gives 0 + 1 = 1.
        int limit;
        // Whether an alert names a replaced value. A setting the mode does not use is not
        // reported, as with the size "abc" under TIMER.
        bool told;
    };
    const Case cases[] = {
        {"OFF", "1/2", "5", "0", 500, 5, false},
        {"OFF", "3000000", "3", "0", 3600000, 3, true},        // once overflowed to 1 ms
        {"OFF", "2147484", "3", "0", 3600000, 3, true},
        {"OFF", "1/1000", "3", "0", 100, 3, true},             // the settings screen's fastest
        {"OFF", "0", "3", "0", 1000, 3, true},
        {"OFF", "1", "0", "0", 1000, 1, true},
        {"OFF", "1", "-7", "0", 1000, 1, true},
        {"OFF", "1", "abc", "0", 1000, 5, true},               // no number: the default
        {"OFF", "1", "3000000000", "0", 1000, 1000000, true},  // once negative: an empty stop
        {"OFF", "1", "99999999999999999999999", "0", 1000, 1000000, true},
        {"TIMER", "1", "abc", "10", 1000, 11, false},          // the size is not used here
        {"TIMER", "1", "5", "99999999999", 1000, 86401, true},
        {"TIMER", "1/10", "5", "-5", 100, 1, true},
        // Past a float: the longest interval, so a minute holds one reading.
        {"TIMER", "99999999999999999999999999999999999999999", "5", "60", 3600000, 1, true},
        {"TIMER", "1", "5", "1e400", 1000, 86401, true},      // past a double: the longest time
        {"TIMER", "1", "5", "nan", 1000, 61, true},           // no number: the default minute, told
        {"OFF", "1", "1e400", "0", 1000, 1000000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3 %4").arg(c.mode, c.rate, c.size, c.time).toStdString());
        SessionFixture f;
        f.automatic("MANUAL", c.rate, c.size);
        f.settings["RECORDING_TIMER_MODE"] = c.mode;
        f.settings["recording_time"] = c.time;
        f.begin();
        // Told when the dialog is saved, before the first reading, and in a single alert.
        EXPECT_EQ(f.alertTexts.size(), c.told ? 1 : 0) << f.alertTexts.join(' ').toStdString();
        f.session->recordKey(Key::Portrait, true);
        EXPECT_EQ(f.session->sampleModelSize(), c.limit);
        EXPECT_EQ(f.session->state(), State::RecordingAuto);
        ASSERT_EQ(f.readings().size(), 1u);
        f.advance(c.intervalMs - 1);
        // One millisecond short of the interval there is still one item in total, whether it is a
        // reading in memory or a recording already stored.
        EXPECT_EQ(f.readings().size() + f.store.stored.size(), 1u);
        f.advance(1);
        // With a limit of 1 the second tick stores the recording instead of taking another
        // reading.
        if (c.limit == 1) {
            ASSERT_EQ(f.saves, QList<bool>{true});
            EXPECT_EQ(f.store.stored[0].size(), 1u);
        } else {
            EXPECT_EQ(f.readings().size(), 2u);
        }
    }
}

TEST(RecordingSessionTest, StoredHeaderCarriesTheValuesUsed)
{
    // The header has to describe the recording that was made. A replaced setting is therefore
    // stored as the value used, "3600" for "1e400", while a usable one keeps its spelling, "1/2"
    // and not "0.5".
    struct Case { const char *rate, *size; QString storedRate; int32_t storedSize; };
    const Case cases[] = {
        {"1/2", "5", "1/2", 5},          // as written when used unchanged
        {"3000000", "3", "3600", 3},
        {"1", "-4", "1", 1},
        {"1e400", "5", "3600", 5},
        {"nan", "abc", "1", 5},          // no number: the defaults
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        SessionFixture f;
        f.automatic("MANUAL", c.rate, c.size);
        f.begin();
        f.session->recordKey(Key::Portrait, true);
        // In an automatic recording the second press stops and saves; in a manual one it would
        // take another reading.
        f.session->recordKey(Key::Portrait, true);   // stop at once
        ASSERT_EQ(f.store.headers.size(), 1u);
        EXPECT_EQ(f.store.headers[0].sampleRate, c.storedRate);
        EXPECT_EQ(f.store.headers[0].sampleSize, c.storedSize);
    }
}

// At ten readings a second each row carries the second it was taken in, across the seconds
// a recording spans, and its own name.
TEST(RecordingSessionTest, EachRowCarriesTheSecondItWasTakenIn)
{
    SessionFixture f;
    f.automatic("MANUAL", "1/10", "35");
    f.begin("Fast");
    f.session->recordKey(Key::Portrait, true);
    f.advance(10000);
    ASSERT_EQ(f.store.stored.size(), 1u);
    const auto &rows = f.store.stored[0];
    ASSERT_EQ(rows.size(), 35u);
    const QDateTime start = QLocale::c().toDateTime(f.store.headers[0].recordDate.value_or(QString()), "yyyy-MM-dd HH:mm:ss");
    ASSERT_TRUE(start.isValid());
    QSet<QString> seconds;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].valueName, QStringLiteral("Fast_%1").arg(i + 1));
        // Hundredths times 10 are milliseconds. Added to the header's date they give the moment of
        // the reading, and the row's text must be that moment cut to the second.
        const QDateTime taken = start.addMSecs(qint64(rows[i].recordNumble) * 10);
        EXPECT_EQ(rows[i].recordTime, QLocale::c().toString(taken, "yyyy-MM-dd HH:mm:ss"));
        seconds.insert(rows[i].recordTime.value_or(QString()));
    }
    // 35 readings 100 ms apart span 3.4 s, which touches at least four different seconds. One time
    // repeated in all rows would leave a single entry in the set.
    EXPECT_GE(seconds.size(), 4);
}
