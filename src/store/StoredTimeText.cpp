/*
 * Parses fixed-width stored times and rewrites them with a 12-hour clock or a month name. One
 * template checks and splits both UTF-16 and UTF-8 input into fields, and the append functions
 * build the output from those fields. The constructor reads the marks and month names from the
 * locale once, so later calls only look them up.
 */
#include "StoredTimeText.h"

#include <QDate>

namespace {
char16_t unit(QChar c)
{
    return c.unicode();
}

char16_t unit(char c)
{
    // Plain char may be signed: byte 0xC3 would widen to 0xFFC3, while through unsigned char it
    // stays 0x00C3.
    return char16_t((unsigned char)c);
}

// `count` ASCII digits at `at`, or -1.
template<typename Text>
int digits(const Text &s, int at, int count)
{
    // Does no bounds check, so the caller must have checked the length first.
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = unit(s[at + i]);
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + int(c - u'0');
    }
    return v;
}

template<typename Text>
std::optional<StoredTimeText::Fields> parseText(const Text &stored)
{
    // The length test comes first, so the indexing after it and in digits() stays inside the text.
    if (stored.size() != 19 || unit(stored[4]) != u'-' || unit(stored[7]) != u'-' || unit(stored[10]) != u' '
        || unit(stored[13]) != u':' || unit(stored[16]) != u':')
        return std::nullopt;
    StoredTimeText::Fields f{digits(stored, 0, 4),  digits(stored, 5, 2),  digits(stored, 8, 2),
                             digits(stored, 11, 2), digits(stored, 14, 2), digits(stored, 17, 2)};
    if (f.year < 0 || f.month < 0 || f.day < 0 || f.hour < 0 || f.minute < 0 || f.second < 0)
        return std::nullopt;
    // The calendar decides the day: 2023-02-29 is refused, 2024-02-29 passes. A leap second (60)
    // is refused.
    if (!QDate::isValid(f.year, f.month, f.day) || f.hour > 23 || f.minute > 59 || f.second > 59)
        return std::nullopt;
    return f;
}

void appendTwo(QString &out, int v)
{
    // Holds for 0 to 99 only; 7 gives "07".
    out += QChar(u'0' + v / 10);
    out += QChar(u'0' + v % 10);
}

void appendTwo(QByteArray &out, int v)
{
    out += char('0' + v / 10);
    out += char('0' + v % 10);
}
} // namespace

std::optional<StoredTimeText::Fields> StoredTimeText::parse(const QString &stored)
{
    return parseText(QStringView(stored));
}

std::optional<StoredTimeText::Fields> StoredTimeText::parse(QByteArrayView stored)
{
    return parseText(stored);
}

StoredTimeText::StoredTimeText(const QLocale &locale)
    : m_am(locale.amText()), m_pm(locale.pmText())
{
    if (m_am.isEmpty())
        m_am = QStringLiteral("AM");
    if (m_pm.isEmpty())
        m_pm = QStringLiteral("PM");
    m_amUtf8 = m_am.toUtf8();
    m_pmUtf8 = m_pm.toUtf8();
    // January lands at index 0, hence the month - 1 in appendDay().
    for (int m = 1; m <= 12; ++m)
        m_months << locale.monthName(m, QLocale::ShortFormat);
}

void StoredTimeText::appendClock(QString &out, const Fields &f) const
{
    // Hours 0 and 12 both show as 12, and 13 shows as 01; the mark tells midnight (AM) from noon
    // (PM).
    const int h12 = f.hour % 12 == 0 ? 12 : f.hour % 12;
    appendTwo(out, h12);
    out += u':';
    appendTwo(out, f.minute);
    out += u':';
    appendTwo(out, f.second);
    out += u' ';
    out += f.hour < 12 ? m_am : m_pm;
}

void StoredTimeText::appendDay(QString &out, const Fields &f) const
{
    out += m_months.at(f.month - 1);
    out += u' ';
    appendTwo(out, f.day);
    out += u',';
    out += QString::number(f.year);
}

bool StoredTimeText::appendCsvTime(QString &out, const QString &stored) const
{
    const auto f = parse(stored);
    if (!f)
        return false;
    // The first 11 characters are the date and its space, kept as stored: "2024-03-05 00:07:09"
    // becomes "2024-03-05 12:07:09 AM" with English marks.
    out += QStringView(stored).left(11);
    appendClock(out, *f);
    return true;
}

// Repeats the clock steps of appendClock() on bytes to avoid a conversion, so a change to one form
// must be made in both.
bool StoredTimeText::appendCsvTime(QByteArray &out, QByteArrayView stored) const
{
    const auto f = parse(stored);
    if (!f)
        return false;
    out += stored.first(11);
    const int h12 = f->hour % 12 == 0 ? 12 : f->hour % 12;
    appendTwo(out, h12);
    out += ':';
    appendTwo(out, f->minute);
    out += ':';
    appendTwo(out, f->second);
    out += ' ';
    out += f->hour < 12 ? m_amUtf8 : m_pmUtf8;
    return true;
}

QString StoredTimeText::csvTime(const QString &stored) const
{
    QString out;
    if (!appendCsvTime(out, stored))
        return stored;
    return out;
}

// With both flags false a well-formed time would give an empty text; the callers below set at
// least one.
QString StoredTimeText::format(const QString &stored, bool withDay, bool withClock) const
{
    const auto f = parse(stored);
    if (!f)
        return stored;
    QString out;
    if (withDay)
        appendDay(out, *f);
    if (withDay && withClock)
        out += u' ';
    if (withClock)
        appendClock(out, *f);
    return out;
}

QString StoredTimeText::clock(const QString &stored) const
{
    return format(stored, false, true);
}

QString StoredTimeText::day(const QString &stored) const
{
    return format(stored, true, false);
}

QString StoredTimeText::listDate(const QString &stored) const
{
    return format(stored, true, true);
}
