/*
 * Drives the alarm preset editor model with the calls a screen would make and reads the result
 * back from its label texts, the preset it builds and the stored settings. Wheels are opened
 * before they are moved: opening the value wheels chooses which limit the next moves edit, and
 * opening the type wheels starts from the current labels. A label carries coupling word, number
 * and unit in one text, so moves of either kind show up there. The fixture clears the alarm
 * settings before each case and closes the store connections after it.
 */
#include "ReadOnlyStore.h"
#include "ZOVADBManager.h"
#include "StoreService.h"
#include "AlarmPresetEditorModel.h"
#include "BrowseTestSupport.h"

#include "BaseDao.h"
#include "FMDatabase.h"
#include "UserDefaults.h"
#include "ZOVAToolDAO.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {
struct EditorFixture : ::testing::Test
{
    void SetUp() override
    {
        // Cases check that a setting is absent, such as ALARM_ARRAY after a save, so nothing may
        // be left here from an earlier case.
        for (const char *key : {"Alarm_max", "Alarm_min", "ZOVA_ALARM_ON", "ALARM_ARRAY"})
            UserDefaults::standardUserDefaults().remove(QString::fromLatin1(key));
        ASSERT_TRUE(StoreService::instance().writer().createAllTableNeeded());
    }
    // A case may put a read-only connection in place: the next one opens the store afresh.
    void TearDown() override { StoreService::instance().closeConnections(); }
    // Saves through the store worker and waits for the answer.
    bool save(const QString &name)
    {
        QObject screen;
        std::optional<bool> stored;
        // The answer writes to a local by reference, so this method has to stay in the wait below
        // until it has come.
        model.save(name, &screen, [&](bool ok) { stored = ok; });
        EXPECT_TRUE(storeAnswers([&] { return stored.has_value(); }));
        // No answer in time has already failed the test above; it then reads as a refused save.
        return stored.value_or(false);
    }
    AlarmPresetEditorModel model;
};
} // namespace

TEST_F(EditorFixture, StartsOnDcMillivoltsWithMatchingLabels)
{
    EXPECT_EQ(model.maxValueText(), "DC 999 mV");
    EXPECT_EQ(model.minValueText(), "DC 0 mV");
    EXPECT_EQ(model.toolTypeText(), "mV");
    const ZOVAToolModel p = model.preset("probe");
    EXPECT_EQ(p.alarmType, "DC mV");
    EXPECT_EQ(p.alarmMax, 999);
    EXPECT_EQ(p.alarmMin, 0);
}

TEST_F(EditorFixture, ValueWheelsWriteSignedSumsIntoTheEditedLabel)
{
    // The flag picks the limit: false edits the lower one, true the upper one.
    auto [sign, rows] = model.openValueWheels(false);
    EXPECT_EQ(sign, 0); // a limit of 0 opens on "+"
    EXPECT_EQ(rows, (AlarmLimit::Rows{0, 0, 0, 0, 0}));
    struct Case { int sign, h, t, u; QString text; };
    // Sign row 1 means minus and the digits add up as 100h + 10t + u, so {1, 0, 4, 5} is -45.
    // Minus with all digits at 0 gives a plain 0.
    const Case cases[] = {{1, 0, 4, 5, "DC -45 mV"}, {0, 3, 4, 5, "DC 345 mV"}, {1, 0, 0, 0, "DC 0 mV"}};
    for (const Case &c : cases) {
        model.valueWheelsMoved(c.sign, c.h, c.t, c.u);
        EXPECT_EQ(model.minValueText(), c.text);
    }
    EXPECT_EQ(model.maxValueText(), "DC 999 mV");
    // Leaves -45 in the label, so reopening has to split a negative number back into sign 1 and
    // the digits 4 and 5.
    model.valueWheelsMoved(1, 0, 4, 5);
    std::tie(sign, rows) = model.openValueWheels(false);
    EXPECT_EQ(sign, 1);
    EXPECT_EQ(rows.tens, 4);
    EXPECT_EQ(rows.units, 5);
    // The other limit is still 999, so the sign row returns to 0 although the lower limit stays
    // negative.
    std::tie(sign, rows) = model.openValueWheels(true);
    EXPECT_EQ(sign, 0);
    EXPECT_EQ(rows.hundreds, 9);
    model.valueWheelsMoved(0, 1, 0, 0);
    EXPECT_EQ(model.maxValueText(), "DC 100 mV");
}

TEST_F(EditorFixture, TypeChangesRelabelBothLimitsAndKeepTheUnitRowClamped)
{
    // The cases below go up to type row 6, which needs seven entries.
    ASSERT_GE(model.data().unitArray.size(), 7);
    model.openTypeWheels();
    struct Case { int type, unit; int unitAfter; QString max, min, alarmType; };
    // All cases run on one model, so each starts from the type the previous one left, while the
    // numbers 999 and 0 are carried along.
    const Case cases[] = {
        {1, 0, 0, "AC 999 mV", "AC 0 mV", "AC mV"},   // DC voltage to AC voltage
        {1, 1, 1, "AC 999 V", "AC 0 V", "AC V"},
        {4, 1, 1, " 999 KΩ", " 0 KΩ", " KΩ"},          // resistance: empty coupling word
        {6, 2, 1, " 999 °F", " 0 °F", " °F"},          // two units only: row 2 clamps to 1
        {2, 1, 1, "DC 999 mA", "DC 0 mA", "DC mA"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(model.typeWheelsMoved(c.type, c.unit), c.unitAfter);
        EXPECT_EQ(model.maxValueText(), c.max);
        EXPECT_EQ(model.minValueText(), c.min);
        EXPECT_EQ(model.preset("x").alarmType, c.alarmType);
    }
    // Reopening maps the label back to the wheels.
    const AlarmLimit::Rows rows = model.openTypeWheels();
    EXPECT_EQ(rows.type, 2);
    EXPECT_EQ(rows.unit, 1);
    EXPECT_EQ(model.currentUnit(), model.data().unitArray[2]);
}

TEST_F(EditorFixture, TypeMovesWithoutUnitsChangeNothing)
{
    AlarmWheelData data;
    // The second entry has no units in the dictionary, so a move onto it has nothing to build a
    // label from.
    data.unitArray = {"V -", "broken"};
    data.unitKindDictionary.insert("V -", {"mV", "V"});
    AlarmPresetEditorModel m(data);
    m.openTypeWheels();
    // Row 1 exists but has no units and answers -1; row 9 lies past the list and answers 0.
    // Neither touches the labels.
    EXPECT_EQ(m.typeWheelsMoved(1, 1), -1);
    EXPECT_EQ(m.typeWheelsMoved(9, 0), 0);
    EXPECT_EQ(m.maxValueText(), "DC 999 mV");
    EXPECT_TRUE(m.rowTexts(1).isEmpty());
}

TEST_F(EditorFixture, ChecksRunInOrder)
{
    struct Case { QString name; int min; int max; QString key; };
    // Equal limits pass, since only a minimum above the maximum is refused. Five emoji are ten
    // UTF-16 units and too long, while the eight units of "eight ok" still fit.
    const Case cases[] = {
        {"ninechars", 10, 5, "Warning_Title_Lenght"},  // length first, even with bad limits
        {"", 10, 5, "Main_Msg_Not_Null"},
        {"eight ok", 10, 5, "ALARM_MAX_L_MIN_MSG"},
        {"eight ok", 5, 5, ""},
        {QString::fromUtf8("😀😀😀😀😀"), 0, 5, "Warning_Title_Lenght"}, // UTF-16 units count
        {"   ", 0, 5, ""},
    };
    for (const Case &c : cases) {
        AlarmPresetEditorModel m;
        m.openValueWheels(false);
        // The limits stay below 100, so the tens and units rows are enough: 10 becomes rows 1 and
        // 0.
        m.valueWheelsMoved(0, 0, c.min / 10, c.min % 10);
        m.openValueWheels(true);
        m.valueWheelsMoved(0, 0, c.max / 10, c.max % 10);
        EXPECT_EQ(AlarmPresetEditorModel::messageKey(m.check(c.name)), c.key) << c.name.toStdString();
    }
}

TEST_F(EditorFixture, SaveStoresThePresetAndTheSingleAlarm)
{
    model.openTypeWheels();
    // Type row 4 is resistance, whose coupling word is empty, so the stored texts start with a
    // space, as in " 999 Ω".
    model.typeWheelsMoved(4, 0);
    model.openValueWheels(false);
    model.valueWheelsMoved(0, 0, 1, 0);
    ASSERT_TRUE(save("ohms"));
    const auto tools = StoreService::instance().writer().getAllTools();
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(tools[0].alarmName, "ohms");
    EXPECT_EQ(tools[0].alarmType, " Ω");
    EXPECT_EQ(tools[0].alarmMin, 10);
    EXPECT_EQ(tools[0].alarmMax, 999);
    EXPECT_EQ(setting("Alarm_max"), " 999 Ω");
    EXPECT_EQ(setting("Alarm_min"), " 10 Ω");
    EXPECT_EQ(setting("ZOVA_ALARM_ON"), "1");
    EXPECT_FALSE(setting("ALARM_ARRAY"));
}

TEST_F(EditorFixture, RefusedStoreLeavesTheSettingsAlone)
{
    // A value that a successful save would replace, so that an untouched setting can be told from
    // a rewritten one.
    UserDefaults::standardUserDefaults().setString("Alarm_max", "DC 5 V");
    StoreService::instance().closeConnections();
    ASSERT_TRUE(reopenWriterReadOnly());
    EXPECT_FALSE(save("nope"));
    EXPECT_EQ(setting("Alarm_max"), "DC 5 V");
    EXPECT_FALSE(setting("ZOVA_ALARM_ON"));
}
