/*
 * Checks the text functions that sort readings and read numbers, each through a table of inputs
 * and exact results. Three of them label the same function text, such as "VDC", in different ways,
 * and a fourth turns a unit into the one used for alarms. The last two read a number from the
 * front of a text, with or without a fraction. The calls are static and the tests keep no state
 * between rows, so rows can be added in any order.
 */
#include "MeterClassifiers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

TEST(MeterClassifiers, FunctionTextsOfEachFamily)
{
    // Serves as the record type and the panel family of resistance, whose function text is "RBD".
    const QString ohm = QStringLiteral("\u03A9");
    // function text, kind, record type, panel family
    struct Case { QString fun; QString kind; QString type; QString panel; };
    // A single blank and an empty text are different answers. An unknown text gives blank, empty,
    // blank, whereas "V", "A" and the empty text give three blanks. The families are not
    // symmetrical either: "VDC" has a blank panel but "VAC" has "V", and "uVDC" falls under "V"
    // while "mVDC" keeps "mV".
    const Case cases[] = {
        {"VDC", "DC", "V", " "}, {"VAC", "AC", "V", "V"},
        {"mVDC", "DC", "V", "mV"}, {"mVAC", "AC", "V", "mV"},
        {"ADC", "DC", "A", " "}, {"AAC", "AC", "A", "A"},
        {"mADC", "DC", "A", "mA"}, {"mAAC", "AC", "A", "mA"},
        {"uADC", "DC", "A", "uA"}, {"uAAC", "AC", "A", "uA"},
        {"uVDC", "DC", "V", "V"},
        {"V", " ", " ", " "}, {"A", " ", " ", " "},
        {"RBD", "RBD", ohm, ohm}, {"CAP", "CAP", "CAP", "CAP"},
        {"Hz%", "Hz%", "HZ", "Hz%"}, {"Temperature", "TEM", "TEM", "Temp"},
        {"VAC-LO", " ", "V", "V"},
        {"RES", " ", "", " "}, {"Diode", " ", "", " "}, {"HZ", " ", "", " "},
        {"4-20mA", " ", "", " "}, {"DC+AC(V)", " ", "", " "}, {"DC+AC(uA)", " ", "", " "},
        {"", " ", " ", " "}, {QString(), " ", " ", " "},
        {"Temp", " ", "TEM", "Temp"},
        {"ACV", " ", "", " "}, {"DCV", " ", "", " "}, {"FRE", " ", "", " "}, {"DCM", " ", "", " "},
        {"Beep", " ", "", " "}, {"DCA", " ", "", " "}, {"ACA", " ", "", " "}, {"4~20mA", " ", "", " "},
        {"NULL", " ", "", " "},
        {"hz", " ", "", " "}, // case-sensitive
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fun.toStdString());
        EXPECT_EQ(MeterClassifiers::getACDCKindFromUnit(c.fun), c.kind);
        EXPECT_EQ(MeterClassifiers::getUnitTypeFrom(c.fun), c.type);
        EXPECT_EQ(MeterClassifiers::getUnitTypeFromUnitFun(c.fun), c.panel);
    }
}

TEST(MeterClassifiers, AlarmUnit)
{
    struct Case { QString unit; QString fun; QString expected; };
    // The first row alone changes its unit, from "VDC" to "V"; the = and ~ endings stay, even
    // where they disagree with the function, as in "A~" with "ADC".
    const Case cases[] = {
        {"VDC", "VDC", "V"}, {"V=", "VDC", "V="}, {"V~", "VAC", "V~"}, {"V", "VAC", "V"},
        {"mA=", "mADC", "mA="}, {"mA~", "mAAC", "mA~"}, {"uA", "uADC", "uA"}, {"A~", "ADC", "A~"},
        {"mV=", "mVDC", "mV="}, {"uV~", "uVAC", "uV~"}, {"uV", "uVDC", "uV"},
        {"K\u03A9", "RES", "K\u03A9"}, {"HZ", "HZ", "HZ"}, {"", "V", ""}, {"V=", "DC+AC(V)", "V="},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MeterClassifiers::getUnitFromUnitType(c.unit, c.fun), c.expected)
            << c.unit.toStdString() << " / " << c.fun.toStdString();
}

TEST(MeterClassifiers, FractionToDecimal)
{
    struct Case { const char *text; float expected; };
    // Parts after a second slash are ignored, so "1/2/4" is 1/2. An exponent belongs to its own
    // part, so "1e1/2" is 10/2, and an unfinished one as in "1.5e" is left out.
    const Case cases[] = {
        {"1/2", 0.5f}, {"2", 2.0f}, {"1/3", 1.0f / 3.0f}, {"1/2/4", 0.5f}, {" 3.5s", 3.5f},
        {"abc", 0.0f}, {"", 0.0f}, {"-1/4", -0.25f}, {"1e1/2", 5.0f}, {"1.5e", 1.5f}, {"+.5", 0.5f},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MeterClassifiers::fractionToDecimal(QString::fromLatin1(c.text)), c.expected) << c.text;
    EXPECT_EQ(MeterClassifiers::fractionToDecimal(QString()), 0.0f);
    EXPECT_TRUE(std::isinf(MeterClassifiers::fractionToDecimal(QStringLiteral("1/0"))));
    // The sign of a zero divisor is kept, so the result is minus infinity.
    EXPECT_LT(MeterClassifiers::fractionToDecimal(QStringLiteral("1/-0")), 0.0f);
    // Kept out of the table because NaN does not compare equal to itself.
    EXPECT_TRUE(std::isnan(MeterClassifiers::fractionToDecimal(QStringLiteral("0/0"))));
}

// A number a double cannot hold is out of range, never 0: too large reads as infinity (so
// a range check takes the nearest bound), too small as 0.
TEST(MeterClassifiers, LeadingNumberPastWhatADoubleHolds)
{
    const double inf = std::numeric_limits<double>::infinity();
    // 1e400 written out in digits, so the overflow comes without any exponent.
    const std::string manyDigits = "1" + std::string(400, '0');
    const std::string tinyFraction = "0." + std::string(400, '0') + "1";
    struct Case { std::string text; double expected; };
    // Digits and exponent must be combined before the range is judged: tinyFraction is 1e-401, and
    // with "e400" it is 0.1, not 0. Likewise "0e999" stays 0 despite its exponent.
    const Case cases[] = {
        {"1e400", inf},           {"-1e400", -inf},        {"+2.5E+309 s", inf},
        {manyDigits, inf},        {"1e99999999999999999999", inf},
        {"1e-400", 0.0},          {"-1e-400", -0.0},        {tinyFraction, 0.0},
        {"0e999", 0.0},           {tinyFraction + "e400", 0.1},   // brought back into range
        {"1e308", 1e308},         {"4.9e-324", 4.9e-324},
    };
    // The text in the message is cut at 40 characters, because some rows run to over 400.
    for (const Case &c : cases)
        EXPECT_EQ(MeterClassifiers::leadingNumber(QString::fromStdString(c.text)), c.expected) << c.text.substr(0, 40);
}
