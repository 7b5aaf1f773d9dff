/*
 * Checks when a reading sounds the alarm and how often. Tests put the mode switches and limits
 * into the shared UserDefaults as strings, pass readings to an AlarmChecker directly or through a
 * LiveReadingModel, and compare the plays counted by a CountingAlarmOutput. Single mode takes its
 * two limits from the settings; multiple mode walks a list of presets, which is either set by hand
 * or looked up by id on the store worker and delivered later. The settings outlive a single test,
 * so store() resets the alarm keys before it writes new ones.
 */
#include "AlarmChecker.h"
#include "EventWait.h"
#include "CountingAlarmOutput.h"
#include "LiveReadingModel.h"
#include "SettingManager.h"
#include "UserDefaults.h"
#include "AppPaths.h"
#include "StoreWorkerLatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {
// The Greek capital omega, not the ohm sign U+2126: the two look alike but are unequal as strings,
// and units are matched as text.
const QString Ohm = QStringLiteral("\u03A9");

// Value, unit, function: all three are QStrings, so a swapped pair would still compile.
ReadingRecord R(const QString &value, const QString &unit, const QString &fun)
{
    ReadingRecord r;
    r.dataValue = value;
    r.dataUnit = unit;
    r.dataFun = fun;
    return r;
}

// Leaves unit and function at their defaults, for a reading that no volt limit can match.
ReadingRecord valueOnly(const QString &value)
{
    ReadingRecord r;
    r.dataValue = value;
    return r;
}

// The type is a coupling word, a blank and a unit, as in "DC V". With no coupling the blank stays
// in front, as in " V"; a lone "V" is one word and sounds nothing (A16).
ZOVAToolModel preset(const QString &type, int min, int max, int id = 1)
{
    ZOVAToolModel p;
    p.alarmName = QStringLiteral("p");
    p.alarmType = type;
    p.alarmMin = min;
    p.alarmMax = max;
    p.alarmID = id;
    return p;
}

void store(const std::map<QString, QString> &settings)
{
    auto &defaults = UserDefaults::standardUserDefaults();
    // Every alarm key is reset first, so a limit or mode from the case before cannot decide this
    // one.
    for (const char *key : {"ZOVA_ALARM_ON", "ZOVA_SINGLE_ALARM", "ZOVA_MULTIP_ALARM", "Alarm_max", "Alarm_min"})
        defaults.setValue(QString::fromLatin1(key), QVariant());
    for (const auto &[key, value] : settings)
        defaults.setString(key, value);
}
} // namespace

// The alarm table, read through the settings store and played into a counting output.
TEST(AlarmCheckerTest, SingleAndMultipleAlarmTable)
{
    using S = std::map<QString, QString>;
    const S single = {{"ZOVA_ALARM_ON", "1"}, {"ZOVA_SINGLE_ALARM", "1"}};
    // Entries of more replace those of base. base is a copy, so a1 and a7 stay unchanged for the
    // rows that build on them.
    auto with = [](S base, S more) {
        for (auto &[k, v] : more)
            base[k] = v;
        return base;
    };
    const S multiple = {{"ZOVA_ALARM_ON", "1"}, {"ZOVA_MULTIP_ALARM", "1"}};
    struct Case
    {
        const char *id;
        S settings;
        std::vector<ZOVAToolModel> presets;
        ReadingRecord reading;
        // A count, not a flag: A20 expects 2 plays from one reading, while the two violated
        // presets of A14 give 1.
        int plays;
    };
    // A limit is written as coupling, number and unit, parted by blanks. a7 starts its limits with
    // the blank, which leaves the coupling empty.
    const S a1 = with(single, {{"Alarm_max", "DC 600 V"}, {"Alarm_min", "DC -600 V"}});
    const S a7 = with(single, {{"Alarm_max", " 100 " + Ohm}, {"Alarm_min", " 10 " + Ohm}});
    // With a1, 700.0 VDC is past 600 and plays once, 600.0 equals the limit and stays silent, and
    // -600.1 is below -600 and plays. "DC" with "V" matches the unit text VDC, but neither VAC
    // (A2) nor V= (A22).
    const std::vector<Case> cases = {
        {"A1 DC over the upper limit", a1, {}, R("700.0", "VDC", "VDC"), 1},
        {"A2 coupling differs; volts never match uncoupled", a1, {}, R("700.0", "VAC", "VAC"), 0},
        {"A3 equal to a limit is inside", a1, {}, R("600.0", "VDC", "VDC"), 0},
        {"A4 under the lower limit", a1, {}, R("-600.1", "VDC", "VDC"), 1},
        {"A5 alarms switched off", with(a1, {{"ZOVA_ALARM_ON", "0"}}), {}, R("700", "VDC", "VDC"), 0},
        {"A6 alarm switch absent", with(a1, {{"ZOVA_ALARM_ON", ""}}), {}, R("700", "VDC", "VDC"), 0},
        {"A7 uncoupled unit", a7, {}, R("5", Ohm, "RBD"), 1},
        {"A8 uncoupled unit, other family", a7, {}, R("5", Ohm, "RES"), 1},
        {"A9 unit that never matches", a7, {}, R("5", "K" + Ohm, "RBD"), 0},
        {"A10 one limit absent", with(single, {{"Alarm_max", "DC 999 V"}}), {}, R("1500", "VDC", "VDC"), 0},
        {"A11 multiple wins over single", with(with(a1, multiple), {}), {}, R("1500", "VDC", "VDC"), 0},
        {"A12 preset inside", multiple, {preset("DC V", -5, 5)}, R("5.0", "VDC", "VDC"), 0},
        {"A12 preset violated", multiple, {preset("DC V", -5, 5)}, R("5.01", "VDC", "VDC"), 1},
        {"A12 preset of another coupling", multiple, {preset("DC V", -5, 5)}, R("9", "VAC", "VAC"), 0},
        {"A13 empty coupling word matches any", multiple, {preset(" " + Ohm, 0, 100)}, R("120", Ohm, "RBD"), 1},
        {"A14 two violated presets play once", multiple, {preset("DC V", 0, 1), preset("DC V", 0, 2)},
         R("3", "VDC", "VDC"), 1},
        {"A15 the walk goes on past a preset that holds", multiple, {preset("DC V", -5, 5), preset(" V", 0, 1)},
         R("3", "VDC", "VDC"), 1},
        {"A16 unknown preset id", multiple, {ZOVAToolModel{}}, R("1e9", "VDC", "VDC"), 0},
        {"A16 preset type of one word", multiple, {preset("V", 0, 1)}, R("9", "VDC", "VDC"), 0},
        {"A17 overload sounds the upper limit", with(single, {{"Alarm_max", "DC 10 V"}, {"Alarm_min", "DC 5 V"}}), {},
         R("OL", "VDC", "VDC"), 1},
        {"A18 overload over a high upper limit", with(single, {{"Alarm_max", "DC 600 V"}, {"Alarm_min", "DC 0 V"}}), {},
         R("OL", "VDC", "VDC"), 1},
        {"A18 negative overload under the lower limit",
         with(single, {{"Alarm_max", "DC 600 V"}, {"Alarm_min", "DC 0 V"}}), {}, R("   -OL", "VDC", "VDC"), 1},
        {"A18 7260 overload text in a preset", multiple, {preset("DC V", 0, 600)}, R("0.L", "VDC", "VDC"), 1},
        {"A19 non-numeric limit counts as 0", with(single, {{"Alarm_max", "DC abc V"}, {"Alarm_min", "DC 0 V"}}), {},
         R("1", "VDC", "VDC"), 1},
        {"A20 both tests fire", with(single, {{"Alarm_max", "AC 100 V~"}, {"Alarm_min", "AC 0 V~"}}), {},
         R("150", "V~", "VAC"), 2},
        {"A22 A0 unit text never matches volts", with(single, {{"Alarm_max", "DC 10 V"}, {"Alarm_min", "DC 0 V"}}), {},
         R("12", "V=", "VDC"), 0},
        {"A23 temperature", with(single, {{"Alarm_max", " 30 \u00B0C"}, {"Alarm_min", " 0 \u00B0C"}}), {},
         R("35", "\u00B0C", "Temperature"), 1},
        {"A24 milliamps with coupling", with(single, {{"Alarm_max", "DC 5 mA"}, {"Alarm_min", "DC 0 mA"}}), {},
         R("6", "mADC", "mADC"), 1},
        {"short limit strings give no alarm", with(single, {{"Alarm_max", "DC 5"}, {"Alarm_min", "DC"}}), {},
         R("6", "5", "X"), 0},
        {"reading without unit against volt limits", a1, {}, valueOnly("700"), 0},
        {"neither mode on", {{"ZOVA_ALARM_ON", "1"}}, {}, R("700.0", "VDC", "VDC"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        S settings = c.settings;
        // An empty switch in the table stands for an absent key (A6), so it is taken out of the
        // copy before storing.
        if (settings.count("ZOVA_ALARM_ON") && settings["ZOVA_ALARM_ON"].isEmpty())
            settings.erase("ZOVA_ALARM_ON");
        store(settings);
        CountingAlarmOutput output;
        // The look-up is not what supplies presets here: the row's own list is set directly,
        // without going through ALARM_ARRAY.
        AlarmChecker checker(&output, [](int) { return ZOVAToolModel{}; });
        checker.setAlarmModelArray(c.presets);
        // The returned number and the sounds that reached the output have to agree, so a play that
        // is counted but not made fails too.
        EXPECT_EQ(checker.check(c.reading), c.plays);
        EXPECT_EQ(output.plays, c.plays);
    }
}

TEST(AlarmCheckerTest, InUsePresetsComeFromTheAlarmArrayInOrder)
{
    struct Case { std::optional<QString> text; std::vector<int> ids; };
    // Blanks at the ends are dropped, but two blanks in a row enclose an empty part that counts as
    // id 0: "2  5" gives 2, 0, 5. Absent and blank texts give no ids.
    const Case cases[] = {
        {std::nullopt, {}},      {QStringLiteral(""), {}},        {QStringLiteral("   \n "), {}},
        {QStringLiteral(" 3 1"), {3, 1}}, {QStringLiteral(" 7"), {7}}, {QStringLiteral("2  5\n"), {2, 0, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.value_or("<absent>").toStdString());
        EXPECT_EQ(AlarmChecker::parseAlarmArray(c.text), c.ids);
    }

    // The look-ups run on the store worker; the list changes when the answer arrives.
    std::vector<int> asked;
    AlarmChecker checker(nullptr, [&](int id) {
        EXPECT_NE(QThread::currentThread(), qApp->thread());
        asked.push_back(id);
        // Only id 3 is known. Id 7 gets a default model, which still takes its place in the list,
        // hence the size of 2 below.
        return id == 3 ? preset("DC V", 0, 1, 3) : ZOVAToolModel{};
    });
    int arrived = 0;
    UserDefaults::standardUserDefaults().setString("ALARM_ARRAY", " 3 7");
    checker.updateAlarmModelArray([&] { ++arrived; });
    // Waiting runs the event loop, through which the answer arrives. asked is filled on the
    // worker, so it is read only after this.
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived == 1; }, kEventWaitMs));
    EXPECT_EQ(asked, (std::vector<int>{3, 7}));
    ASSERT_EQ(checker.alarmModelArray().size(), 2u);
    EXPECT_EQ(checker.alarmModelArray()[0].alarmID, 3);

    UserDefaults::standardUserDefaults().setValue("ALARM_ARRAY", QVariant());
    // An absent array still gets its answer, and that answer empties the list of two left from
    // before.
    checker.updateAlarmModelArray([&] { ++arrived; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived == 2; }, kEventWaitMs));
    EXPECT_TRUE(checker.alarmModelArray().empty());

    // A list set meanwhile (the Tools tab's) wins over an answer asked for before it; a
    // checker that is gone gets no answer.
    UserDefaults::standardUserDefaults().setString("ALARM_ARRAY", " 3");
    {
        StoreWorkerLatch busy;
        // The order in this block matters: the list is asked for first and set by hand second, so
        // the answer for id 3 is out of date and must not replace preset 5.
        checker.updateAlarmModelArray([&] { ++arrived; });
        checker.setAlarmModelArray({preset("AC V", 0, 1, 5)});
        auto gone = std::make_unique<AlarmChecker>(nullptr, [](int) { return ZOVAToolModel{}; });
        gone->updateAlarmModelArray([&] { ++arrived; });
        gone.reset();
    }
    // Gives a late answer its chance to do harm before the checks; there is no callback to wait
    // for, as none is expected.
    QCoreApplication::processEvents();
    // Still 2: the overtaken request does not run its callback either, nor does that of the
    // destroyed checker.
    EXPECT_EQ(arrived, 2);
    ASSERT_EQ(checker.alarmModelArray().size(), 1u);
    EXPECT_EQ(checker.alarmModelArray()[0].alarmID, 5);
}

TEST(AlarmCheckerTest, AlarmModeButtonTogglesTheSingleAlarm)
{
    auto &d = UserDefaults::standardUserDefaults();
    d.setString("ZOVA_MULTIP_ALARM", "1");
    // Needs the single alarm to be off beforehand, since only the multiple key is set here. The
    // returned value is the new state of the single alarm, and switching it on switches the
    // multiple mode off.
    EXPECT_TRUE(AlarmChecker::alarmBtnAction());
    EXPECT_EQ(d.string("ZOVA_SINGLE_ALARM"), "1");
    EXPECT_EQ(d.string("ZOVA_MULTIP_ALARM"), "0");

    // The first press set this to 0. It is put back to 1 so that the last check can show that
    // switching off does not touch it.
    d.setString("ZOVA_MULTIP_ALARM", "1");
    EXPECT_FALSE(AlarmChecker::alarmBtnAction());
    EXPECT_EQ(d.string("ZOVA_SINGLE_ALARM"), "0");
    EXPECT_EQ(d.string("ZOVA_MULTIP_ALARM"), "1"); // switching off leaves the multiple mode alone
}

// A limit written into the settings file (as the settings screen leaves it on disk) is
// honoured by the reading intake, and each offending reading plays the alarm again.
TEST(AlarmCheckerTest, LimitInTheSettingsFileSoundsForEachReadingPastIt)
{
    const QString ini = AppPaths::preferencesFile();
    QDir().mkpath(QFileInfo(ini).absolutePath());
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // QSettings keeps keys without a group under [General] in an INI file.
    file.write("[General]\nZOVA_ALARM_ON=1\nZOVA_SINGLE_ALARM=1\nZOVA_MULTIP_ALARM=0\n"
               "Alarm_max=DC 12 V\nAlarm_min=DC 2 V\nInterface_Orientation_Mode=Interface_Portrail\n");
    file.close();
    // Comes after close(), when the text has left the QFile buffer, so that the store takes in the
    // complete file.
    UserDefaults::standardUserDefaults().synchronize();

    CountingAlarmOutput output;
    LiveReadingModel model(&output, [](int) { return ZOVAToolModel{}; });
    LiveReadingModel::Context context;
    context.now = QDateTime(QDate(2026, 1, 2), QTime(10, 0, 0));
    const char *values[] = {"5.0", "11.9", "12.5", "13.0", "3.0", "1.9", "OL", "12.0"};
    // Running totals, not plays per reading: 12.5 and 13.0 each add one, 3.0 is back inside, 1.9
    // falls below 2, OL counts as past the upper limit, and 12.0 equals it and adds nothing.
    const int expected[] = {0, 0, 1, 2, 2, 3, 4, 4};
    for (size_t i = 0; i < std::size(values); ++i) {
        SCOPED_TRACE(values[i]);
        context.now = context.now.addMSecs(500);
        model.onReading(R(values[i], "VDC", "VDC"), context);
        EXPECT_EQ(output.plays, expected[i]);
    }
    // An AC reading is not judged by DC limits.
    model.onReading(R("100", "VAC", "VAC"), context);
    EXPECT_EQ(output.plays, 4);
}

// The checker keeps the alarm settings between readings; a change made in the app, or by
// another program and taken in with the next write, counts from the next reading on.
TEST(AlarmCheckerTest, ASettingsChangeCountsFromTheNextReading)
{
    store({{"ZOVA_ALARM_ON", "1"}, {"ZOVA_SINGLE_ALARM", "1"}, {"Alarm_max", "DC 10 V"}, {"Alarm_min", "DC 0 V"}});
    CountingAlarmOutput output;
    AlarmChecker checker(&output, [](int) { return ZOVAToolModel{}; });
    UserDefaults &d = UserDefaults::standardUserDefaults();
    // Each step builds on the settings left by the one before: "on again" sounds because the limit
    // is still 5, and the last step goes quiet because 12 is below 30.
    const struct
    {
        const char *change;
        std::function<void()> apply;
        int plays; // for a reading of 12 V DC
    } steps[] = {
        {"as stored", [] {}, 1},
        {"a higher limit", [&] { d.setString("Alarm_max", "DC 20 V"); }, 0},
        {"a lower one", [&] { d.setString("Alarm_max", "DC 5 V"); }, 1},
        {"alarms off", [&] { d.remove("ZOVA_ALARM_ON"); }, 0},
        {"on again", [&] { d.setString("ZOVA_ALARM_ON", "1"); }, 1},
        {"another program raised the limit",
         [&] {
             // After the app's own changes reached the file: its writer writes them apart
             // from the caller, and a later one of them would outlast this program's.
             d.synchronize();
             QSettings other(d.fileName(), QSettings::IniFormat);
             other.setValue("Alarm_max", "DC 30 V");
             other.sync();
             // Takes the other program's value into the store, where the checker has to notice it
             // without being told.
             d.synchronize();
         },
         0},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.change);
        step.apply();
        // Cleared for each step, so that the total below covers just this step's two readings.
        output.plays = 0;
        // Twice: the second reading finds the settings kept, not read again, and the same.
        EXPECT_EQ(checker.check(R("12", "VDC", "VDC")), step.plays);
        EXPECT_EQ(checker.check(R("12", "VDC", "VDC")), step.plays);
        EXPECT_EQ(output.plays, 2 * step.plays);
    }
    // Leaves no limits or switches behind for tests that share these settings.
    store({});
}
