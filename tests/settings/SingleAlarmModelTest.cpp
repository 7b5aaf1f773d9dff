/*
 * Checks the model of the two alarm limits and their measurement type without a screen. A button
 * press chooses what is edited, open() returns its wheels, and select() changes the model's texts
 * while the stored limits wait for validateMaxMinValue(). The alarm switches and scroll offsets
 * are asked of the class and work on the stored settings.
 */
#include "SettingManager.h"
#include "SettingsTestSupport.h"
#include "SingleAlarmModel.h"

#include <gtest/gtest.h>

namespace {
// Fills in only the settings that are absent, then loads, so limits that a test stored beforehand
// survive.
SingleAlarmModel loaded()
{
    SettingManager::writeAbsentDefaults();
    SingleAlarmModel m;
    m.load();
    return m;
}
} // namespace

TEST(SingleAlarmModelTest, EmptyStoreShowsTheDefaultLimits)
{
    SingleAlarmModel m = loaded();
    EXPECT_EQ(m.maxText(), "DC 999 V");
    EXPECT_EQ(m.minText(), "DC 0 V");
    EXPECT_EQ(m.typeUnitText(), "V");
}

TEST(SingleAlarmModelTest, ShortLimitStringsReadMissingWordsAsEmpty)
{
    // A limit is read as the words type, value and unit; here the first has one word and the
    // second none.
    setSetting("Alarm_max", "DC");
    setSetting("Alarm_min", "");
    SingleAlarmModel m = loaded();
    EXPECT_EQ(m.typeUnitText(), "");
    m.alarmButtonPressed(SingleAlarmModel::Upper);
    const WheelSet w = m.open();
    EXPECT_EQ(w.selected, QList<int>({0, 0, 0, 0})); // a missing limit reads 0: "+"
    EXPECT_TRUE(m.validateMaxMinValue()); // 0 and 0
}

TEST(SingleAlarmModelTest, TypeChangeRelabelsBothLimitsAndReopensOnTheNewType)
{
    SingleAlarmModel m = loaded();
    m.alarmButtonPressed(SingleAlarmModel::Lower);
    m.open();
    // The rows are sign, hundreds, tens and ones: + 0 1 0 is 10.
    m.select(3, {0, 0, 1, 0}); // lower limit 10
    EXPECT_EQ(m.minText(), "DC 10 V");
    m.alarmButtonPressed(SingleAlarmModel::Type);
    WheelSet w = m.open();
    EXPECT_EQ(w.selected, QList<int>({0, 1}));
    // Resistance has no type word, so the limits below begin with a space.
    w = m.select(0, {4, 1}); // resistance, the unit row kept
    EXPECT_EQ(w.selected, QList<int>({4, 1}));
    EXPECT_EQ(m.minText(), " 10 KΩ");
    EXPECT_EQ(m.maxText(), " 999 KΩ");
    EXPECT_EQ(m.typeUnitText(), "KΩ");
    // The unit is stored at once, unlike the limits.
    EXPECT_EQ(setting("Alarm_type"), "KΩ");
    EXPECT_EQ(setting("Alarm_min"), "DC 0 V"); // nothing stored until the wheels close
    m.alarmButtonPressed(SingleAlarmModel::Type);
    EXPECT_EQ(m.open().selected, QList<int>({4, 1}));
    w = m.select(0, {6, 2}); // two temperature units: row 2 clamps
    EXPECT_EQ(w.selected, QList<int>({6, 1}));
    EXPECT_EQ(m.maxText(), " 999 °F");
}

TEST(SingleAlarmModelTest, ValueWheelsSignAndSums)
{
    SingleAlarmModel m = loaded();
    m.alarmButtonPressed(SingleAlarmModel::Lower);
    EXPECT_EQ(m.open().selected, QList<int>({0, 0, 0, 0})); // 0 opens on "+"
    struct Case { QList<int> rows; QString text; };
    // -(0 * 100 + 4 * 10 + 5) is -45; a minus sign with all digits at 0 gives plain 0, not -0.
    for (const Case &c : {Case{{1, 0, 4, 5}, "DC -45 V"}, Case{{1, 0, 0, 0}, "DC 0 V"}, Case{{0, 9, 9, 9}, "DC 999 V"}}) {
        m.select(1, c.rows);
        EXPECT_EQ(m.minText(), c.text);
    }
    EXPECT_EQ(m.maxText(), "DC 999 V");
}

TEST(SingleAlarmModelTest, ClosingChecksAndStoresUpperFirst)
{
    SingleAlarmModel m = loaded();
    m.alarmButtonPressed(SingleAlarmModel::Upper);
    m.open();
    m.select(1, {1, 0, 0, 5}); // upper -5 under lower 0
    EXPECT_TRUE(m.upperBelowLower());
    // A refused pair stores nothing, so the old upper limit remains.
    EXPECT_FALSE(m.validateMaxMinValue());
    EXPECT_EQ(setting("Alarm_max"), "DC 999 V");
    m.select(1, {1, 0, 0, 0}); // equal is accepted
    EXPECT_TRUE(m.validateMaxMinValue());
    EXPECT_EQ(setting("Alarm_max"), "DC 0 V");
    EXPECT_EQ(setting("Alarm_min"), "DC 0 V");
}

TEST(SingleAlarmModelTest, SwitchesButtonsAndScrollOffsets)
{
    setSetting("ZOVA_MULTIP_ALARM", "1");
    // Switching the single alarm on clears the multiple one; switching it off leaves that alone.
    SingleAlarmModel::singleAlarmValueChange(true);
    EXPECT_EQ(setting("ZOVA_SINGLE_ALARM"), "1");
    EXPECT_EQ(setting("ZOVA_MULTIP_ALARM"), "0");
    EXPECT_EQ(setting("ZOVA_ALARM_ON"), "1");
    setSetting("ZOVA_MULTIP_ALARM", "1");
    SingleAlarmModel::singleAlarmValueChange(false);
    EXPECT_EQ(setting("ZOVA_SINGLE_ALARM"), "0");
    EXPECT_EQ(setting("ZOVA_ALARM_ON"), "0");
    EXPECT_EQ(setting("ZOVA_MULTIP_ALARM"), "1");

    SingleAlarmModel m;
    m.alarmButtonPressed(SingleAlarmModel::Type);
    EXPECT_EQ(setting("ZOVA_ALARM_ON"), "1");

    // Each offset is the addition plus a fixed part: 150 for Upper on the tall screen, 140 for
    // Type on the short one, so 230 gives 380 and 370. The additions do not simply add up: voice
    // brings 50 alone but only 40 on top of auto record's 190.
    struct Case { bool autoRecord, voice; int addition; int tallUpper; int shortType; };
    for (const Case &c : {Case{true, true, 230, 380, 370}, Case{true, false, 190, 340, 330}, Case{false, true, 50, 200, 190},
                          Case{false, false, 0, 150, 140}}) {
        SettingManager::setAutoRecord(c.autoRecord);
        SettingManager::setVoiceReporting(c.voice);
        EXPECT_EQ(SingleAlarmModel::addition(), c.addition);
        EXPECT_EQ(SingleAlarmModel::scrollOffset(SingleAlarmModel::Upper, true), c.tallUpper);
        EXPECT_EQ(SingleAlarmModel::scrollOffset(SingleAlarmModel::Type, false), c.shortType);
    }
}
