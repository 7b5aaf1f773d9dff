/*
 * Looks a unit family up in a fixed table and builds the labels and picture name of its prompt.
 * Each label is either a localisation key or a literal text, told apart by the flag that key() and
 * literal() set.
 */
#include "UnitChangePrompt.h"

namespace {
UnitChangePrompt::Label key(const char *k)
{
    return {QString::fromLatin1(k), true};
}
UnitChangePrompt::Label literal(const QString &text)
{
    return {text, false};
}
} // namespace

UnitChangePrompt UnitChangePrompt::forFamily(const QString &family)
{
    struct Row
    {
        const char16_t *family;
        const char *ac;
        const char *acLandscape;
        const char *dc; // null: a literal, see dcLiteral
        const char16_t *dcLiteral;
        const char *image;
    };
    static const Row rows[] = {
        {u"V", "METER_TAB_V_AC", "METER_TAB_V_AC", "METER_TAB_V_DC", nullptr, "Alarm_Check_Bg5"},
        {u"mV", "METER_TAB_mV_AC", "METER_TAB_mV_AC", "METER_TAB_mV_DC", nullptr, "Alarm_Check_Bg6"},
        {u"\u03A9", "METER_TAB_OHM_DIODE", "METER_TAB_OHM_DIODE", "METER_TAB_OHM_VALUE", nullptr, "Alarm_Check_Bg7"},
        {u"CAP", "METER_TAB_CAP_VALUE", "METER_TAB_CAP_VALUE", nullptr, u"", "Alarm_Check_Bg8"},
        {u"Hz%", "METER_TAB_Hz_FREQUENCY", "METER_TAB_Hz_FREQUENCY", "METER_TAB_Hz_DUTY", nullptr, "Alarm_Check_Bg9"},
        {u"Temp", "METER_TAB_TEMP_TEMPERATURE", "METER_TAB_TEMP_TEMPERATURE", nullptr, u" ", "Alarm_Check_Bg10"},
        // The landscape prompt of this family names the DC option on its AC label, as shipped.
        {u"mA", "METER_TAB_mA_AC", "METER_TAB_mA_DC", nullptr, u" ", "Alarm_Check_Bg2"},
        {u"A", "METER_TAB_10A_AC", "METER_TAB_10A_AC", "METER_TAB_10A_DC", nullptr, "Alarm_Check_Bg3"},
        {u"uA", "METER_TAB_uA_AC", "METER_TAB_uA_AC", "METER_TAB_uA_DC", nullptr, "Alarm_Check_Bg1"},
    };
    // For a family that is not in the table this is returned with just the name set and known
    // still false.
    UnitChangePrompt prompt;
    prompt.family = family;
    for (const Row &row : rows) {
        // The match is exact and case-sensitive, so V does not match mV.
        if (family != QString::fromUtf16(row.family))
            continue;
        prompt.known = true;
        prompt.acPortrait = key(row.ac);
        prompt.acLandscape = key(row.acLandscape);
        // For V, dc is set and gives the key METER_TAB_V_DC; for Temp it is null, and the label is
        // the literal blank with localised false.
        prompt.dcPortrait = row.dc ? key(row.dc) : literal(QString::fromUtf16(row.dcLiteral));
        prompt.dcLandscape = prompt.dcPortrait;
        prompt.image = QString::fromLatin1(row.image);
        break;
    }
    return prompt;
}
