/*
 * Checks the helpers that turn dates into text and back with a given pattern, or with a default
 * one when the pattern is null. Valid texts must survive the round trip as local time, and texts
 * that do not fit must give an invalid date instead of a guess. The later cases switch the default
 * locale to show that numeric patterns ignore it while patterns with month names or AM and PM
 * follow it.
 */
#include "DateHelpers.h"

#include <QLocale>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Restores the default locale after a test changes it.
class LocaleScope
{
public:
    explicit LocaleScope(const QLocale &locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(m_previous); }

private:
    // Initialised before the constructor's body runs, so it holds the default locale from before
    // setDefault().
    QLocale m_previous;
};

// Hour, minute and second below ten show whether leading zeros are written.
const QDateTime kMoment(QDate(2026, 12, 12), QTime(8, 5, 9));

TEST(DateHelpersTest, DefaultPatternWritesFourteenDigits)
{
    const QString text = getStringFromDate(QString(), QDateTime(QDate(2026, 1, 5), QTime(13, 45, 7)));
    EXPECT_EQ(text, QStringLiteral("20260105134507"));
    EXPECT_EQ(getDateFromString(QString(), text), QDateTime(QDate(2026, 1, 5), QTime(13, 45, 7)));
    // An invalid date gives a null text, not a formatted one.
    EXPECT_TRUE(getStringFromDate(QString(), QDateTime()).isNull());
}

TEST(DateHelpersTest, StoredTimestampsRoundTripAndReadAsLocalTime)
{
    const QString pattern = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    const QDateTime date = getDateFromString(pattern, QStringLiteral("2026-12-12 08:05:09"));
    ASSERT_TRUE(date.isValid());
    EXPECT_EQ(date, kMoment);
    EXPECT_EQ(date.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(getStringFromDate(pattern, date), QStringLiteral("2026-12-12 08:05:09"));
    // 23:00 shows that HH stays on the 24-hour clock.
    EXPECT_EQ(getStringFromDate(pattern, QDateTime(QDate(2026, 12, 12), QTime(23, 0, 0))),
              QStringLiteral("2026-12-12 23:00:00"));
    // For the short form a null pattern means a date alone, year first with dashes.
    EXPECT_EQ(getShortDateFromString(QString(), QStringLiteral("2026-12-12")).date(), QDate(2026, 12, 12));
}

TEST(DateHelpersTest, TextsThatDoNotMatchGiveNoDate)
{
    const QString pattern = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    const QString bad[] = {
        QStringLiteral("2026-12-12"),          // date alone
        QStringLiteral("2024-02-30 10:00:00"), // no such day
        QStringLiteral("2024-1-5 10:00:00"),   // digits missing
        QStringLiteral("2026-12-12 08:05:09 trailing"),
        QStringLiteral(""),
        QStringLiteral("x' OR '1'='1"),
    };
    for (const QString &text : bad)
        EXPECT_FALSE(getDateFromString(pattern, text).isValid()) << text.toStdString();
}

TEST(DateHelpersTest, NumericPatternsIgnoreTheUserLocale)
{
    const QString pattern = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    for (const QLocale &locale : {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Thai, QLocale::Thailand),
                                  QLocale(QLocale::Arabic, QLocale::Egypt), QLocale(QLocale::Chinese, QLocale::China)}) {
        // Created inside the loop, so each locale is undone before the next is set. Arabic as used
        // in Egypt has digits of its own, which would break the comparison if formatting went
        // through the default locale.
        LocaleScope scope(locale);
        SCOPED_TRACE(locale.name().toStdString());
        EXPECT_EQ(getStringFromDate(pattern, kMoment), QStringLiteral("2026-12-12 08:05:09"));
        EXPECT_EQ(getDateFromString(pattern, QStringLiteral("2026-12-12 08:05:09")), kMoment);
        EXPECT_EQ(getStringFromDate(QString(), kMoment), QStringLiteral("20261212080509"));
    }
}

TEST(DateHelpersTest, DisplayPatternWithNamesFollowsTheLanguage)
{
    LocaleScope scope(QLocale(QLocale::English, QLocale::UnitedStates));
    // With "a" in the pattern, hh counts on the 12-hour clock, so 20:05:09 is written as 08:05:09
    // PM.
    const QString display = QStringLiteral("MMM dd,yyyy hh:mm:ss a");
    EXPECT_EQ(getStringFromDate(display, QDateTime(QDate(2026, 12, 12), QTime(20, 5, 9))),
              QStringLiteral("Dec 12,2026 08:05:09 PM"));
    EXPECT_EQ(getStringFromDate(display, kMoment), QStringLiteral("Dec 12,2026 08:05:09 AM"));
    // Quoted parts are copied literally, and two quotes inside them stand for one apostrophe.
    EXPECT_EQ(getStringFromDate(QStringLiteral("'at' HH 'o''clock'"), kMoment), QStringLiteral("at 08 o'clock"));
    EXPECT_EQ(getDateFromString(display, QStringLiteral("Dec 12,2026 08:05:09 PM")),
              QDateTime(QDate(2026, 12, 12), QTime(20, 5, 9)));
}

} // namespace
