/*
 * Writes and splits alarm limit strings and converts them to and from wheel positions. pickerRows
 * picks the type and unit rows from the coupling and unit words, then lets withDigits fill in the
 * digits. The sign is not part of Rows: it comes from signRow, and valueOf joins it with the
 * digits again.
 */
#include "AlarmLimit.h"

#include "ReadingNumber.h"

#include <cstdlib>

QString AlarmLimit::format(const QString &coupling, int limit, const QString &unit)
{
    return QStringLiteral("%1 %2 %3").arg(coupling, QString::number(limit), unit);
}

QString AlarmLimit::formatWords(const QString &coupling, const QString &limitWord, const QString &unit)
{
    return coupling + QLatin1Char(' ') + limitWord + QLatin1Char(' ') + unit;
}

AlarmLimit::Words AlarmLimit::words(const QString &text)
{
    // The empty coupling must survive as word 0: " 50 Ω" gives "", "50" and "Ω". Dropping empty
    // words would move the limit into the coupling's place.
    const QStringList parts = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    Words w;
    w.coupling = parts.value(0);
    w.limit = parts.value(1);
    w.unit = parts.value(2);
    return w;
}

int AlarmLimit::limitOf(const QString &text)
{
    return ReadingNumber::leadingInt(words(text).limit);
}

AlarmLimit::Rows AlarmLimit::pickerRows(const Words &w, Mapping mapping)
{
    const QString &c = w.coupling;
    const QString &u = w.unit;
    Rows r;
    // Any current unit other than "mA" and "A" lands on row 0.
    auto currentRow = [&] { return u == QLatin1String("mA") ? 1 : u == QLatin1String("A") ? 2 : 0; };
    // For example "DC -250 mV" gives type 0, unit 0 and the digits 2, 5, 0.
    if (c == QLatin1String("DC")) {
        if (u.endsWith(QLatin1Char('A'))) {
            r.type = 2;
            r.unit = currentRow();
        } else {
            r.type = 0;
            r.unit = u == QLatin1String("mV") ? 0 : u == QLatin1String("V") ? 1 : 2;
        }
    } else if (c == QLatin1String("AC")) {
        if (u.endsWith(QLatin1Char('A'))) {
            r.type = 3;
            r.unit = currentRow();
        } else if (mapping == Mapping::Standalone) {
            // The stand-alone table has "V" on row 0 and everything else on row 1; the editors'
            // table below has "mV" first.
            r.type = 1;
            r.unit = u == QLatin1String("V") ? 0 : 1;
        } else {
            r.type = 1;
            r.unit = u == QLatin1String("V") ? 1 : u == QLatin1String("mV") ? 0 : 2;
        }
    } else if (u.endsWith(QLatin1Char('F'))) {
        if (mapping == Mapping::Standalone) {
            r.type = 5;
            r.unit = u == QLatin1String("uF") ? 1 : u == QLatin1String("mF") ? 2 : 0;
        } else if (u == QLatin1String("uF")) {
            r = {5, 1};
        } else if (u == QLatin1String("mF")) {
            r = {5, 2};
        } else if (u == QLatin1String("nF")) {
            r = {5, 0};
        } else {
            // In the editors' mapping, a unit ending in F that is none of the three capacitance
            // units selects type 6, row 1.
            r = {6, 1};
        }
    } else if (u.endsWith(QLatin1Char('C')) && mapping == Mapping::Editors) {
        r = {6, 0};
    } else {
        // The fallback for every unit not matched above, an empty one included.
        r.type = 4;
        r.unit = u == QStringLiteral("Ω") ? 0 : u == QStringLiteral("KΩ") ? 1 : 2;
    }
    return withDigits(r, ReadingNumber::leadingInt(w.limit));
}

AlarmLimit::Rows AlarmLimit::withDigits(Rows rows, int limit)
{
    // Raising the limit to at least -999 before std::abs keeps the smallest int from overflowing.
    // Thus -1250 and 1250 both become 999, and -47 gives the rows 0, 4, 7.
    const int m = qMin(999, std::abs(qMax(limit, -999)));
    rows.hundreds = m / 100;
    rows.tens = (m % 100) / 10;
    rows.units = m % 10;
    return rows;
}

int AlarmLimit::valueOf(int signRow, int hundreds, int tens, int units)
{
    // Sign row 1 with 2, 5, 0 gives -250; a zero stays 0 under either sign.
    const int sum = hundreds * 100 + tens * 10 + units;
    return signRow == 1 ? -sum : sum;
}

QString AlarmLimit::couplingForTypeRow(int typeRow)
{
    switch (typeRow) {
    case 0:
    case 2:
        return QStringLiteral("DC");
    case 1:
    case 3:
        return QStringLiteral("AC");
    default:
        return {};
    }
}
