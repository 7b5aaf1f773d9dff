#pragma once

#include <QString>
#include <QStringView>

// Text classifiers over the "DataFun"/"DataUnit" texts of the four meter families. Pure
// functions; the screen base class forwards to them. A null text counts as "none".
class MeterClassifiers
{
public:
    // Coupling or family by the last two characters: "AC", "DC", "RBD", "CAP", "TEM",
    // "Hz%", else " ".
    static QString getACDCKindFromUnit(const QString &function);
    // Unit the alarm limits compare against, from the unit and the function text.
    static QString getUnitFromUnitType(const QString &unit, const QString &kind);
    // "a/b" as a/b, or "a"; each part read as its leading number (0 when none).
    static float fractionToDecimal(const QString &text);
    // Record type stored with a recording; " " when too short, "" when unknown.
    static QString getUnitTypeFrom(const QString &function);
    // Unit family of the meter panel; " " when too short or unknown.
    static QString getUnitTypeFromUnitFun(const QString &function);

    // The leading number of a text the way the meter tools read numbers: leading white
    // space skipped, C locale, 0 when there is none. One too large for a double is
    // ±infinity (out of any range, never 0); one too small to tell from 0 is 0.
    static double leadingNumber(QStringView text);
};
