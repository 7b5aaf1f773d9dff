/*
 * Exercises the model behind the recording settings without any widget. Tests seed the shared
 * UserDefaults store with setSetting, build a model from the rate and size lists, and compare
 * label texts, wheel contents and stored strings. load() is what fills missing keys and the
 * labels; open() returns the wheels of one set, and select(wheel, rows) reports a turn of that
 * wheel along with the rows of every wheel in the set. The store and the language driver outlive a
 * model, so a new model sees what an earlier one stored.
 */
#include "RecordingSettingsModel.h"
#include "SettingsTestSupport.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {
// Thirteen rates, one more than the 12 rows the sample rate wheel shows, so "240" at index 12 is a
// listed value that the wheel cannot reach.
const QStringList kRates = {"1/10", "1/5", "1/2", "1", "2", "3", "5", "10", "15", "30", "60", "120", "240"};
const QStringList kSizes = {"5", "10", "20", "50", "100"};

// Builds the rows a wheel is expected to hold, counting from 0 to count - 1: numbered("%1 hr", 24)
// runs from "0 hr" to "23 hr".
QStringList numbered(const QString &format, int count)
{
    QStringList rows;
    for (int i = 0; i < count; ++i)
        rows << format.arg(i);
    return rows;
}
} // namespace

TEST(RecordingSettingsModelTest, FirstLoadWritesSwitchesAndDefaultsAndShowsThem)
{
    RecordingSettingsModel model(kRates, kSizes);
    model.load();
    // Numbers and modes are compared as strings, because that is how they are stored; only the two
    // switches below are read as booleans.
    const std::pair<const char *, const char *> defaults[] = {
        {"Alarm_min", "DC 0 V"}, {"Alarm_max", "DC 999 V"}, {"ZOVA_ALARM_ON", "1"}, {"RECORDING_TIMER_MODE", "OFF"},
        {"reporting_interval", "2"}, {"sample_rate", "1"}, {"sample_size", "5"}, {"recording_time", "0"},
        {"START_RECORD_MODE", "TIMER"}, {"start_record", "0"}};
    for (auto [key, value] : defaults)
        EXPECT_EQ(setting(key), value) << key;
    EXPECT_EQ(UserDefaults::standardUserDefaults().boolean("auto_record"), false);
    EXPECT_EQ(UserDefaults::standardUserDefaults().boolean("voice_reporting"), false);
    const auto &l = model.labels();
    EXPECT_EQ(l.reportInterval, "2s");
    EXPECT_EQ(l.sampleRate, "1s");
    EXPECT_EQ(l.sampleSize, "5");
    // The default mode is TIMER, where "start_record" is a count of seconds, so the stored "0"
    // reads as 0min 0s.
    EXPECT_EQ(l.startRecord, L("Setting_TIMER") + ":0min 0s");
    EXPECT_EQ(l.recordTime, L("Setting_OFF"));
    // The sample size can be chosen only while the record timer is OFF, which is its default.
    EXPECT_TRUE(l.sampleSizeEnabled);
}

TEST(RecordingSettingsModelTest, StoredValuesKeptAndShownInTheFormTheWheelsGive)
{
    // The form of `start` depends on `mode`: "hour minute" for ALARM, total seconds for TIMER, not
    // used for MANUAL. `time` is total seconds and counts only when `timer` is TIMER.
    struct Case { QString mode, start, timer, time; QString startLabel, timeLabel; bool sizeEnabled; };
    // 125 s is 2min 5s and 3599 s is 59min 59s. "730" has no space, so it yields no hour and
    // minute, and the label falls back to the mode's name alone. In the last row both numbers are
    // present, yet neither shows, because MANUAL and OFF have no time.
    const Case cases[] = {
        {"ALARM", "7 30", "TIMER", "125", L("Setting_ALARM") + ":7hr 30min", L("Setting_TIMER") + ":2min 5s", false},
        {"ALARM", "730", "OFF", "0", L("Setting_ALARM"), L("Setting_OFF"), true},
        {"TIMER", "3599", "OFF", "0", L("Setting_TIMER") + ":59min 59s", L("Setting_OFF"), true},
        {"MANUAL", "12", "OFF", "9", L("Setting_MANUAL"), L("Setting_OFF"), true},
    };
    // Every pass overwrites all four keys, so no case depends on the one before it.
    for (const Case &c : cases) {
        setSetting("START_RECORD_MODE", c.mode);
        setSetting("start_record", c.start);
        setSetting("RECORDING_TIMER_MODE", c.timer);
        setSetting("recording_time", c.time);
        RecordingSettingsModel model(kRates, kSizes);
        model.load();
        EXPECT_EQ(setting("start_record"), c.start); // a present value is never replaced
        EXPECT_EQ(model.labels().startRecord, c.startLabel);
        EXPECT_EQ(model.labels().recordTime, c.timeLabel);
        EXPECT_EQ(model.labels().sampleSizeEnabled, c.sizeEnabled);
    }
}

TEST(RecordingSettingsModelTest, WheelSetsOpenOnStoredValuesAndClampWhatDoesNotFit)
{
    // `set` is the number given to open(). `selected` and `counts` have one entry per wheel: the
    // row it opens on and how many rows it has.
    struct Case { int set; std::vector<std::pair<const char *, const char *>> store; QList<int> selected; QList<int> counts; };
    // A value that is not among the rows opens on row 0, as interval "7" does. Times clamp
    // instead: "30 75" becomes hour 23 and minute 59, and 7200 s is 120 minutes, which clamps to
    // row 59 with 0 seconds left over. An ALARM time with one word, "12", opens on 0 and 0. MANUAL
    // and OFF leave a single row on the other two wheels.
    const std::vector<Case> cases = {
        {1, {{"reporting_interval", "8"}}, {0, 3}, {2, 5}},
        {1, {{"reporting_interval", "7"}}, {0, 0}, {2, 5}},
        {2, {{"sample_rate", "120"}}, {11}, {12}},
        {2, {{"sample_rate", "240"}}, {0}, {12}}, // beyond the 12 rows shown
        {3, {{"sample_size", "100"}}, {4}, {5}},
        {4, {{"START_RECORD_MODE", "ALARM"}, {"start_record", "7 30"}}, {0, 7, 30}, {3, 24, 60}},
        {4, {{"START_RECORD_MODE", "ALARM"}, {"start_record", "30 75"}}, {0, 23, 59}, {3, 24, 60}},
        {4, {{"START_RECORD_MODE", "ALARM"}, {"start_record", "12"}}, {0, 0, 0}, {3, 24, 60}},
        {4, {{"START_RECORD_MODE", "TIMER"}, {"start_record", "125"}}, {1, 2, 5}, {3, 60, 60}},
        {4, {{"START_RECORD_MODE", "TIMER"}, {"start_record", "7200"}}, {1, 59, 0}, {3, 60, 60}},
        {4, {{"START_RECORD_MODE", "MANUAL"}}, {2, 0, 0}, {3, 1, 1}},
        {5, {{"RECORDING_TIMER_MODE", "TIMER"}, {"recording_time", "3599"}}, {0, 59, 59}, {2, 60, 60}},
        {5, {{"RECORDING_TIMER_MODE", "OFF"}}, {1, 0, 0}, {2, 1, 1}},
    };
    for (const Case &c : cases) {
        // Keys of earlier cases stay in the store. The MANUAL case therefore still finds
        // "start_record" at 7200 and the OFF case "recording_time" at 3599, and both must open on
        // row 0 all the same.
        for (auto [k, v] : c.store)
            setSetting(k, v);
        RecordingSettingsModel model(kRates, kSizes);
        // There is no load() before this: open() takes the rows from the store itself.
        const WheelSet w = model.open(c.set);
        EXPECT_EQ(w.selected, c.selected) << "set " << c.set << " " << c.store[0].second;
        QList<int> counts;
        for (const auto &r : w.rows)
            counts << int(r.size());
        EXPECT_EQ(counts, c.counts) << "set " << c.set;
    }
}

TEST(RecordingSettingsModelTest, ShortSampleRateListShowsWhatItHas)
{
    // With fewer than 12 rates the wheel has just as many rows as the list, each with "s" added
    // for display; the stored value stays the bare "5".
    RecordingSettingsModel model({"1", "2", "5"}, kSizes);
    setSetting("sample_rate", "5");
    const WheelSet w = model.open(RecordingSettingsModel::SampleRate);
    EXPECT_EQ(w.rows, QList<QStringList>({{"1s", "2s", "5s"}}));
    EXPECT_EQ(w.selected, QList<int>({2}));
    model.select(0, {7}); // no such row: nothing stored
    EXPECT_EQ(setting("sample_rate"), "5");
}

TEST(RecordingSettingsModelTest, SimpleSetsStoreOnEachMoveAndAutoChangesNothing)
{
    RecordingSettingsModel model(kRates, kSizes);
    model.load();
    model.open(RecordingSettingsModel::ReportInterval);
    // Wheel 1 moved to row 4 while wheel 0 stands on row 0, "Custom", so the interval of row 4 is
    // stored at once.
    model.select(1, {0, 4});
    EXPECT_EQ(setting("reporting_interval"), "10");
    EXPECT_EQ(model.labels().reportInterval, "10s");
    // Row 1 of wheel 0 is the automatic choice. Neither choosing it nor turning wheel 1 under it
    // may touch the stored "10".
    model.select(0, {1, 4});
    model.select(1, {1, 1});
    EXPECT_EQ(setting("reporting_interval"), "10");
    EXPECT_EQ(model.labels().reportInterval, "10s");
    model.select(0, {0, 1}); // back on "Custom": wheel 2's row counts
    EXPECT_EQ(setting("reporting_interval"), "3");

    model.open(RecordingSettingsModel::SampleRate);
    // Row 2 of kRates is the fraction "1/2", stored and shown as written, not as 0.5.
    model.select(0, {2});
    EXPECT_EQ(setting("sample_rate"), "1/2");
    EXPECT_EQ(model.labels().sampleRate, "1/2s");
    model.open(RecordingSettingsModel::SampleSize);
    model.select(0, {3});
    EXPECT_EQ(setting("sample_size"), "50");
    EXPECT_EQ(model.labels().sampleSize, "50");
}

TEST(RecordingSettingsModelTest, StartModeChangesRebuildWheelsAndStoreByMode)
{
    RecordingSettingsModel model(kRates, kSizes);
    model.load();
    WheelSet w = model.open(RecordingSettingsModel::StartRecord); // TIMER 0
    EXPECT_EQ(w.rows[1], numbered("%1 min", 60));

    // TIMER 45 min 10 s, then ALARM: 24 hour rows, 45 clamps to 23.
    model.select(1, {1, 45, 10});
    // 45 * 60 + 10 = 2710: in TIMER mode the two wheels are stored as one count of seconds.
    EXPECT_EQ(setting("start_record"), "2710");
    EXPECT_EQ(model.labels().startRecord, L("Setting_TIMER") + ":45min 10s");
    model.select(2, {1, 45, 11});
    EXPECT_EQ(model.labels().startRecord, L("Setting_TIMER") + ":45min 11s"); // one form, whichever wheel turned
    // The mode change carries over row numbers, not the time: minute row 45 becomes an hour and
    // clamps to 23, and second row 11 becomes minute 11, which gives "23 11".
    w = model.select(0, {0, 45, 11});
    EXPECT_EQ(w.rows[1], numbered("%1 hr", 24));
    EXPECT_EQ(w.rows[2], numbered("%1 min", 60));
    EXPECT_EQ(w.selected, QList<int>({0, 23, 11}));
    EXPECT_EQ(setting("START_RECORD_MODE"), "ALARM");
    EXPECT_EQ(setting("start_record"), "23 11");
    EXPECT_EQ(model.labels().startRecord, L("Setting_ALARM") + ":23hr 11min");
    model.select(1, {0, 6, 11});
    EXPECT_EQ(setting("start_record"), "6 11");
    EXPECT_EQ(model.labels().startRecord, L("Setting_ALARM") + ":6hr 11min");

    // MANUAL keeps "start_record"; its wheels are one blank row and moves store nothing.
    w = model.select(0, {2, 6, 11});
    EXPECT_EQ(w.rows[1], QStringList({""}));
    EXPECT_EQ(setting("START_RECORD_MODE"), "MANUAL");
    EXPECT_EQ(setting("start_record"), "6 11");
    EXPECT_EQ(model.labels().startRecord, L("Setting_MANUAL"));
    model.select(1, {2, 0, 0});
    EXPECT_EQ(setting("start_record"), "6 11");
}

// In Chinese every time the settings show is in Chinese, the labels and the wheels alike.
TEST(RecordingSettingsModelTest, ChineseTimesAreChinese)
{
    // The language belongs to the shared driver, so it has to be set before the model builds its
    // texts and set back at the end, or later tests would run in Chinese.
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("zh-Hans"));
    setSetting("START_RECORD_MODE", "TIMER");
    setSetting("start_record", "125");
    setSetting("RECORDING_TIMER_MODE", "TIMER");
    setSetting("recording_time", "0");
    RecordingSettingsModel model(kRates, kSizes);
    model.load();
    EXPECT_EQ(model.labels().startRecord, QStringLiteral("延时：2分5秒"));
    // A timer of 0 is still shown as a time; only the OFF mode replaces it with the word for off.
    EXPECT_EQ(model.labels().recordTime, QStringLiteral("延时：0分0秒"));
    WheelSet w = model.open(RecordingSettingsModel::StartRecord);
    EXPECT_EQ(w.rows[1], numbered(QStringLiteral("%1 分"), 60));
    EXPECT_EQ(w.rows[2], numbered(QStringLiteral("%1 秒"), 60));
    model.select(2, {1, 45, 11});
    EXPECT_EQ(model.labels().startRecord, QStringLiteral("延时：45分11秒"));
    // Going from TIMER to ALARM changes the unit of both wheels and the label's leading word; rows
    // 6 and 11 fit the new wheels and are kept.
    w = model.select(0, {0, 6, 11});
    EXPECT_EQ(w.rows[1], numbered(QStringLiteral("%1 时"), 24));
    EXPECT_EQ(model.labels().startRecord, QStringLiteral("定时：6时11分"));
    model.select(1, {0, 7, 11});
    EXPECT_EQ(model.labels().startRecord, QStringLiteral("定时：7时11分"));
    // A small Latin letter here would be a leftover "hr", "min" or "s" of the English form.
    for (const QString &label : {model.labels().startRecord, model.labels().recordTime})
        EXPECT_FALSE(label.contains(QRegularExpression(QStringLiteral("[a-z]")))) << label.toStdString();
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}

TEST(RecordingSettingsModelTest, RecordTimeLimitAndTheSampleSizeButton)
{
    RecordingSettingsModel model(kRates, kSizes);
    model.load();
    model.open(RecordingSettingsModel::RecordTime);
    // Row 0 is TIMER. Leaving OFF gives the two blank wheels their 60 rows and disables the sample
    // size, even though the time is still 0.
    WheelSet w = model.select(0, {0, 0, 0});
    EXPECT_EQ(w.rows[2], numbered("%1 s", 60));
    EXPECT_EQ(setting("RECORDING_TIMER_MODE"), "TIMER");
    EXPECT_EQ(setting("recording_time"), "0");
    EXPECT_FALSE(model.labels().sampleSizeEnabled);
    // Asked of the class, not of this model; the answer turns false once a time other than 0 has
    // been stored below.
    EXPECT_TRUE(RecordingSettingsModel::recordTimeIsZero());
    model.select(1, {0, 59, 0});
    // 59 * 60 + 59 = 3599, the longest time these two wheels can give.
    model.select(2, {0, 59, 59});
    EXPECT_EQ(setting("recording_time"), "3599");
    EXPECT_EQ(model.labels().recordTime, L("Setting_TIMER") + ":59min 59s");
    EXPECT_FALSE(RecordingSettingsModel::recordTimeIsZero());
    // Row 1 is OFF. The wheels go blank, but the time stays stored.
    w = model.select(0, {1, 59, 59});
    EXPECT_EQ(setting("RECORDING_TIMER_MODE"), "OFF");
    EXPECT_EQ(setting("recording_time"), "3599"); // kept
    EXPECT_EQ(w.rows[1], QStringList({""}));
    EXPECT_TRUE(model.labels().sampleSizeEnabled);
    EXPECT_EQ(model.labels().recordTime, L("Setting_OFF"));
}
