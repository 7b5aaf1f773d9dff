#pragma once

#include <QString>
#include <QStringList>

// The alarm limit string of the whole system: "<coupling> <limit> <unit>" ("%@ %d %@"), the
// coupling word "DC", "AC" or empty (then the text begins with a blank). Also the mapping
// from such a string to the rows of the alarm wheels (type, unit, sign and three digits),
// shared by the settings screen, the preset editor and the stand-alone alarm editor.
class AlarmLimit
{
public:
    // The settings screen and the preset editor, or the stand-alone editor, whose table
    // differs for AC voltage, capacitance and temperature.
    enum class Mapping { Editors, Standalone };

    struct Words
    {
        QString coupling;
        QString limit;
        QString unit;
    };
    struct Rows
    {
        int type = 0;
        int unit = 0;
        int hundreds = 0;
        int tens = 0;
        int units = 0;
        bool operator==(const Rows &) const = default;
    };

    static QString format(const QString &coupling, int limit, const QString &unit);
    // "%@ %@ %@": a type change keeps the limit word as it stands.
    static QString formatWords(const QString &coupling, const QString &limitWord, const QString &unit);
    // Split on single blanks with empty words kept; missing words read as "".
    static Words words(const QString &text);
    // Word 1 read leniently (its leading number, else 0).
    static int limitOf(const QString &text);

    static Rows pickerRows(const Words &words, Mapping mapping = Mapping::Editors);
    // Digit rows of |limit|, clamped to 999 so a stored 1000 or more never passes row 9.
    static Rows withDigits(Rows rows, int limit);
    // Sign wheel row: "-" (1) only for a limit below 0. A 0 opens on "+", so that turning
    // only the digits from a "0 V" lower limit makes the positive limit that was dialled.
    static int signRow(int limit) { return limit < 0 ? 1 : 0; }
    // The limit that the sign and digit wheels stand for.
    static int valueOf(int signRow, int hundreds, int tens, int units);
    // "DC" for type rows 0 and 2, "AC" for 1 and 3, empty otherwise.
    static QString couplingForTypeRow(int typeRow);
};
