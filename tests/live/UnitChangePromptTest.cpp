/*
 * Holds the unit change prompt to a fixed table: a family goes into forFamily() and the returned
 * value carries its texts for both orientations, its picture and whether the family is known. Nine
 * families are compared field by field, then four near misses must come back unknown.
 */
#include "UnitChangePrompt.h"

#include <gtest/gtest.h>

TEST(UnitChangePromptTest, TextsAndPictureByFamily)
{
    using L = UnitChangePrompt::Label;
    struct Case { QString family; L ac, dc, acLandscape, dcLandscape; const char *image; };
    auto k = [](const char *key) { return L{QString::fromLatin1(key), true}; };
    // Families without a second text still give a label, one whose flag is false. mA is the one
    // row whose landscape text differs from its portrait text, which is why the table has four
    // labels and not two.
    const Case cases[] = {
        {"V", k("METER_TAB_V_AC"), k("METER_TAB_V_DC"), k("METER_TAB_V_AC"), k("METER_TAB_V_DC"), "Alarm_Check_Bg5"},
        {"mV", k("METER_TAB_mV_AC"), k("METER_TAB_mV_DC"), k("METER_TAB_mV_AC"), k("METER_TAB_mV_DC"), "Alarm_Check_Bg6"},
        {QStringLiteral("\u03A9"), k("METER_TAB_OHM_DIODE"), k("METER_TAB_OHM_VALUE"), k("METER_TAB_OHM_DIODE"),
         k("METER_TAB_OHM_VALUE"), "Alarm_Check_Bg7"},
        {"CAP", k("METER_TAB_CAP_VALUE"), L{"", false}, k("METER_TAB_CAP_VALUE"), L{"", false}, "Alarm_Check_Bg8"},
        {"Hz%", k("METER_TAB_Hz_FREQUENCY"), k("METER_TAB_Hz_DUTY"), k("METER_TAB_Hz_FREQUENCY"),
         k("METER_TAB_Hz_DUTY"), "Alarm_Check_Bg9"},
        {"Temp", k("METER_TAB_TEMP_TEMPERATURE"), L{" ", false}, k("METER_TAB_TEMP_TEMPERATURE"), L{" ", false},
         "Alarm_Check_Bg10"},
        {"mA", k("METER_TAB_mA_AC"), L{" ", false}, k("METER_TAB_mA_DC"), L{" ", false}, "Alarm_Check_Bg2"},
        {"A", k("METER_TAB_10A_AC"), k("METER_TAB_10A_DC"), k("METER_TAB_10A_AC"), k("METER_TAB_10A_DC"),
         "Alarm_Check_Bg3"},
        {"uA", k("METER_TAB_uA_AC"), k("METER_TAB_uA_DC"), k("METER_TAB_uA_AC"), k("METER_TAB_uA_DC"), "Alarm_Check_Bg1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.family.toStdString());
        const UnitChangePrompt p = UnitChangePrompt::forFamily(c.family);
        EXPECT_TRUE(p.known);
        EXPECT_EQ(p.family, c.family);
        EXPECT_EQ(p.acPortrait, c.ac);
        EXPECT_EQ(p.dcPortrait, c.dc);
        EXPECT_EQ(p.acLandscape, c.acLandscape);
        EXPECT_EQ(p.dcLandscape, c.dcLandscape);
        EXPECT_EQ(p.image, QString::fromLatin1(c.image));
    }
    // The match is exact: "v" is not "V" and "HZ" is not "Hz%". An unknown family must also leave
    // the picture empty.
    for (const QString &family : {QStringLiteral(" "), QString(), QStringLiteral("HZ"), QStringLiteral("v")}) {
        const UnitChangePrompt p = UnitChangePrompt::forFamily(family);
        EXPECT_FALSE(p.known);
        EXPECT_TRUE(p.image.isEmpty());
    }
}
