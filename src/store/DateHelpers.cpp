/*
 * Reads and writes dates as text by turning a date-format pattern into Qt's format language and
 * handing it to a QLocale. The public functions first put a fallback in place of an empty pattern.
 * Reading and writing then both go through translate(), whose usesNames flag picks the locale. The
 * two directions must pick it the same way, or text written here might not read back.
 */
#include "DateHelpers.h"

#include <QLocale>

namespace {

struct QtPattern
{
    QString format;
    bool usesNames = false; // month/day names or AM/PM
};

// Turns a date-format pattern into Qt's format language: the same letters mostly, with
// AM/PM, fractions and zone names spelled Qt's way.
QtPattern translate(const QString &pattern)
{
    QtPattern out;
    const qsizetype n = pattern.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            // Quoted literal (two quotes stand for one); Qt reads the same syntax.
            qsizetype j = i + 1;
            out.format += c;
            // Inside quotes letters are copied as they stand, so a quoted 'at' stays text instead
            // of becoming an AM/PM field. When the closing quote is missing, the rest of the
            // pattern is taken as literal.
            while (j < n) {
                out.format += pattern.at(j);
                if (pattern.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < n && pattern.at(j + 1) == QLatin1Char('\'')) {
                        out.format += pattern.at(j + 1);
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            i = j;
            continue;
        }
        if (!c.isLetter() || c.unicode() > 0x7f) {
            out.format += c;
            ++i;
            continue;
        }
        // Equal letters in a row form one field, and their count picks its form: "MMM dd" is a run
        // of 3, a space, then a run of 2. A run is at least 1, so the loop moves on even past a
        // letter that is dropped.
        qsizetype run = 1;
        while (i + run < n && pattern.at(i + run) == c)
            ++run;
        i += run;
        switch (c.toLatin1()) {
        case 'y':
        case 'Y':
        case 'u':
            // Two letters give the short year; any other count, a single y included, gives four
            // digits.
            out.format += run == 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
            break;
        case 'M':
        case 'L':
            // Qt knows one to four M, so MMMMM is cut to MMMM, the full month name. From three on
            // the field is a name and depends on the language.
            out.format += QString(qMin<qsizetype>(run, 4), QLatin1Char('M'));
            out.usesNames = out.usesNames || run >= 3;
            break;
        case 'd':
            out.format += QString(qMin<qsizetype>(run, 2), QLatin1Char('d'));
            break;
        case 'E':
        case 'c':
        case 'e':
            out.format += run >= 4 ? QStringLiteral("dddd") : QStringLiteral("ddd");
            out.usesNames = true;
            break;
        case 'H':
        case 'k':
            out.format += QString(qMin<qsizetype>(run, 2), QLatin1Char('H'));
            break;
        case 'h':
        case 'K':
            out.format += QString(qMin<qsizetype>(run, 2), QLatin1Char('h'));
            break;
        case 'm':
            out.format += QString(qMin<qsizetype>(run, 2), QLatin1Char('m'));
            break;
        case 's':
            out.format += QString(qMin<qsizetype>(run, 2), QLatin1Char('s'));
            break;
        case 'S':
            out.format += QStringLiteral("zzz");
            break;
        case 'a':
            out.format += QStringLiteral("AP");
            out.usesNames = true;
            break;
        case 'z':
        case 'Z':
        case 'v':
        case 'V':
        case 'O':
        case 'X':
        case 'x':
            out.format += QStringLiteral("t");
            break;
        default:
            // Fields Qt has no counterpart for (era, quarter, week...) are left out.
            break;
        }
    }
    return out;
}

QString effectivePattern(const QString &format, const char *fallback)
{
    return format.isEmpty() ? QString::fromLatin1(fallback) : format;
}

QDateTime parse(const QString &format, const QString &text)
{
    const QtPattern p = translate(format);
    const QLocale locale = p.usesNames ? QLocale() : QLocale::c();
    QDateTime date = locale.toDateTime(text, p.format);
    if (!date.isValid())
        return QDateTime();
    // Strict reading: the text must be exactly what the pattern writes for that date
    // (no "2024-1-5" for "yyyy-MM-dd", no trailing rubbish).
    if (!p.usesNames && locale.toString(date, p.format) != text)
        return QDateTime();
    // Text read with names or AM/PM gets here without the comparison above.
    return date;
}

} // namespace

QDateTime getDateFromString(const QString &format, const QString &text)
{
    return parse(effectivePattern(format, "yyyyMMddHHmmss"), text);
}

// Fields the pattern lacks take Qt's defaults, so "2024-01-05" read without a pattern is the start
// of that day.
QDateTime getShortDateFromString(const QString &format, const QString &text)
{
    return parse(effectivePattern(format, "yyyy-MM-dd"), text);
}

QString getStringFromDate(const QString &format, const QDateTime &date)
{
    if (!date.isValid())
        return QString();
    const QtPattern p = translate(effectivePattern(format, "yyyyMMddHHmmss"));
    const QLocale locale = p.usesNames ? QLocale() : QLocale::c();
    // A date held in UTC or another zone is converted first, so the text shows the device's clock
    // time.
    return locale.toString(date.toLocalTime(), p.format);
}
