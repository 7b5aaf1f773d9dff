#include "MeterClassifiers.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(MeterClassifiers, FunctionTextsOfEachFamily)
{
    const QString ohm = QStringLiteral("\u03A9");
    // function text, kind, record type, panel family
    struct Case { QString fun; QString kind; QString type; QString panel; };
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
    const Case cases[] = {
        {"1/2", 0.5f}, {"2", 2.0f}, {"1/3", 1.0f / 3.0f}, {"1/2/4", 0.5f}, {" 3.5s", 3.5f},
        {"abc", 0.0f}, {"", 0.0f}, {"-1/4", -0.25f}, {"1e1/2", 5.0f}, {"1.5e", 1.5f}, {"+.5", 0.5f},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MeterClassifiers::fractionToDecimal(QString::fromLatin1(c.text)), c.expected) << c.text;
    EXPECT_EQ(MeterClassifiers::fractionToDecimal(QString()), 0.0f);
    EXPECT_TRUE(std::isinf(MeterClassifiers::fractionToDecimal(QStringLiteral("1/0"))));
    EXPECT_LT(MeterClassifiers::fractionToDecimal(QStringLiteral("1/-0")), 0.0f);
    EXPECT_TRUE(std::isnan(MeterClassifiers::fractionToDecimal(QStringLiteral("0/0"))));
}
