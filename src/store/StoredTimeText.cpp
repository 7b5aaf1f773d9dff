#include "StoredTimeText.h"

#include <QDate>

namespace {
// Two or four ASCII digits at `at`, or -1.
int digits(const QString &s, int at, int count)
{
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = s.at(at + i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

void appendTwo(QString &out, int v)
{
    out += QChar(u'0' + v / 10);
    out += QChar(u'0' + v % 10);
}
} // namespace

std::optional<StoredTimeText::Fields> StoredTimeText::parse(const QString &stored)
{
    if (stored.size() != 19 || stored.at(4) != u'-' || stored.at(7) != u'-' || stored.at(10) != u' '
        || stored.at(13) != u':' || stored.at(16) != u':')
        return std::nullopt;
    Fields f{digits(stored, 0, 4), digits(stored, 5, 2),  digits(stored, 8, 2),
             digits(stored, 11, 2), digits(stored, 14, 2), digits(stored, 17, 2)};
    if (f.year < 0 || f.month < 0 || f.day < 0 || f.hour < 0 || f.minute < 0 || f.second < 0)
        return std::nullopt;
    if (!QDate::isValid(f.year, f.month, f.day) || f.hour > 23 || f.minute > 59 || f.second > 59)
        return std::nullopt;
    return f;
}

StoredTimeText::StoredTimeText(const QLocale &locale)
    : m_am(locale.amText()), m_pm(locale.pmText())
{
    if (m_am.isEmpty())
        m_am = QStringLiteral("AM");
    if (m_pm.isEmpty())
        m_pm = QStringLiteral("PM");
    for (int m = 1; m <= 12; ++m)
        m_months << locale.monthName(m, QLocale::ShortFormat);
}

void StoredTimeText::appendClock(QString &out, const Fields &f) const
{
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
    out += QStringView(stored).left(11);
    appendClock(out, *f);
    return true;
}

QString StoredTimeText::csvTime(const QString &stored) const
{
    QString out;
    if (!appendCsvTime(out, stored))
        return stored;
    return out;
}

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
