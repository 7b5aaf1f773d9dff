/*
 * Checks the text form of an alarm limit, coupling, limit and unit with one blank between each,
 * and how it maps to picker wheel rows. Text goes through words() to pickerRows(), and dialled
 * digits go back through valueOf() and format(), so reader and writer must agree on where the
 * blanks stand. The last test makes the same round trip for the id lists AlarmChecker writes as
 * text.
 */
#include "AlarmChecker.h"
#include "AlarmLimit.h"

#include <gtest/gtest.h>

using Rows = AlarmLimit::Rows;
using Mapping = AlarmLimit::Mapping;

TEST(AlarmLimitTest, WordsKeepEmptyCouplingAndReadMissingWordsAsEmpty)
{
    struct Case { QString text; QString c, n, u; int limit; };
    const Case cases[] = {
        {"DC 999 V", "DC", "999", "V", 999},
        {" 10 Ω", "", "10", "Ω", 10},
        {"AC -45 mV", "AC", "-45", "mV", -45},
        {"DC", "DC", "", "", 0},
        {"", "", "", "", 0},
        {"DC  5 V", "DC", "", "5", 0}, // a doubled blank is an empty limit word, never a shifted one
        {"DC 12abc V", "DC", "12abc", "V", 12},
    };
    // Position alone decides what a word means: " 10 Ω" gives "", "10", "Ω", while "DC  5 V" gives
    // "DC", "", "5" and its V falls outside the three words.
    for (const Case &c : cases) {
        const auto w = AlarmLimit::words(c.text);
        EXPECT_EQ(w.coupling, c.c) << c.text.toStdString();
        EXPECT_EQ(w.limit, c.n) << c.text.toStdString();
        EXPECT_EQ(w.unit, c.u) << c.text.toStdString();
        EXPECT_EQ(AlarmLimit::limitOf(c.text), c.limit) << c.text.toStdString();
    }
    EXPECT_EQ(AlarmLimit::format("DC", -45, "mV"), "DC -45 mV");
    // The blank stays in front even without a coupling; dropped, words() would read 0 as the
    // coupling and Ω as the limit.
    EXPECT_EQ(AlarmLimit::format("", 0, "Ω"), " 0 Ω");
    EXPECT_EQ(AlarmLimit::formatWords("AC", "10", "V"), "AC 10 V");
}

TEST(AlarmLimitTest, WheelRowsForEveryTypeAndBothTables)
{
    // Rows are type, unit, hundreds, tens, ones: "DC 345 mA" is 2, 1, then 3, 4, 5. The digits
    // show the magnitude, so -45 gives 0, 4, 5. The two tables differ only for AC voltage and
    // temperature.
    struct Case { QString text; Rows editors; Rows standalone; };
    const Case cases[] = {
        {"DC 345 mA", {2, 1, 3, 4, 5}, {2, 1, 3, 4, 5}},
        {"DC 1 A", {2, 2, 0, 0, 1}, {2, 2, 0, 0, 1}},
        {"DC 1 uA", {2, 0, 0, 0, 1}, {2, 0, 0, 0, 1}},
        {"DC 0 mV", {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {"DC 999 V", {0, 1, 9, 9, 9}, {0, 1, 9, 9, 9}},
        {"DC 5 uV", {0, 2, 0, 0, 5}, {0, 2, 0, 0, 5}},
        {"AC 10 mA", {3, 1, 0, 1, 0}, {3, 1, 0, 1, 0}},
        {"AC 10 A", {3, 2, 0, 1, 0}, {3, 2, 0, 1, 0}},
        {"AC -45 V", {1, 1, 0, 4, 5}, {1, 0, 0, 4, 5}},
        {"AC 7 mV", {1, 0, 0, 0, 7}, {1, 1, 0, 0, 7}},
        {"AC 7 uV", {1, 2, 0, 0, 7}, {1, 1, 0, 0, 7}},
        {" 100 uF", {5, 1, 1, 0, 0}, {5, 1, 1, 0, 0}},
        {" 100 mF", {5, 2, 1, 0, 0}, {5, 2, 1, 0, 0}},
        {" 100 nF", {5, 0, 1, 0, 0}, {5, 0, 1, 0, 0}},
        {" 98 °F", {6, 1, 0, 9, 8}, {5, 0, 0, 9, 8}},
        {" 37 °C", {6, 0, 0, 3, 7}, {4, 2, 0, 3, 7}},
        {" 10 Ω", {4, 0, 0, 1, 0}, {4, 0, 0, 1, 0}},
        {" 10 KΩ", {4, 1, 0, 1, 0}, {4, 1, 0, 1, 0}},
        {" 10 MΩ", {4, 2, 0, 1, 0}, {4, 2, 0, 1, 0}},
        // Stored texts no wheel can show open on clamped rows.
        {"DC 1234 V", {0, 1, 9, 9, 9}, {0, 1, 9, 9, 9}},
        {"DC -5000 V", {0, 1, 9, 9, 9}, {0, 1, 9, 9, 9}},
        {"DC", {0, 2, 0, 0, 0}, {0, 2, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        const auto w = AlarmLimit::words(c.text);
        EXPECT_EQ(AlarmLimit::pickerRows(w), c.editors) << c.text.toStdString();
        EXPECT_EQ(AlarmLimit::pickerRows(w, Mapping::Standalone), c.standalone) << c.text.toStdString();
    }
}

TEST(AlarmLimitTest, SignDigitsAndCouplingWords)
{
    struct Case { int sign, h, t, u, value; };
    // Sign 1 negates the dialled digits: 1, 0, 4, 5 is -(0 + 40 + 5) = -45.
    for (const Case &c : {Case{0, 3, 4, 5, 345}, Case{1, 0, 4, 5, -45}, Case{1, 0, 0, 0, 0}, Case{0, 9, 9, 9, 999}})
        EXPECT_EQ(AlarmLimit::valueOf(c.sign, c.h, c.t, c.u), c.value);
    EXPECT_EQ(AlarmLimit::format("DC", AlarmLimit::valueOf(1, 0, 0, 0), "V"), "DC 0 V"); // "-" on 0 still writes 0
    // A 0 opens on "+": turning only the digits then gives the positive limit dialled.
    for (const auto &[limit, row] : {std::pair{0, 0}, {-1, 1}, {-3, 1}, {1, 0}, {-999, 1}})
        EXPECT_EQ(AlarmLimit::signRow(limit), row) << limit;
    // Indexed by the same type row the wheels use: "AC 10 mA" opened on type 3 above, and row 3
    // gives "AC" back.
    const QStringList couplings = {"DC", "AC", "DC", "AC", "", "", "", ""};
    for (int row = 0; row < couplings.size(); ++row)
        EXPECT_EQ(AlarmLimit::couplingForTypeRow(row), couplings[row]) << row;
}

TEST(AlarmLimitTest, AlarmArrayRoundTrip)
{
    struct Case { std::vector<int> ids; QString text; };
    // One leading blank, then a blank before each id: {5, 7} is " " + " 5" + " 7".
    const Case cases[] = {{{}, " "}, {{5}, "  5"}, {{5, 7}, "  5 7"}, {{0, 12}, "  0 12"}};
    for (const Case &c : cases) {
        EXPECT_EQ(AlarmChecker::formatAlarmArray(c.ids), c.text);
        EXPECT_EQ(AlarmChecker::parseAlarmArray(c.text), c.ids) << c.text.toStdString();
    }
    // Outer blanks and line breaks are dropped, but a word that is no number keeps its place as 0.
    EXPECT_EQ(AlarmChecker::parseAlarmArray(QString(" \n 5 x 7 \r\n")), std::vector<int>({5, 0, 7}));
    EXPECT_TRUE(AlarmChecker::parseAlarmArray(std::nullopt).empty());
}
