/*
 * Compares the 12-hour texts made from stored 24-hour times with fixed expectations, then checks
 * locale marks and the parser's limits. The table cases run through the CSV, clock and list forms
 * with one US English formatter, and a stored text that is not a real time must come back
 * unchanged from all three.
 */
#include "StoredTimeText.h"

#include <gtest/gtest.h>

namespace {
// A fixed locale keeps the month names and AM/PM marks the same whatever the machine's own
// settings are.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// One stored text and what csvTime, clock and listDate must make of it. For 00:30:00 the hour
// becomes 12 AM and for 13:05:09 it becomes 01 PM, with the leading zero kept.
struct TimeCase
{
    const char *stored;
    const char *csv;
    const char *clock;
    const char *list;
};

// Midnight and noon are where a 12-hour clock goes wrong; malformed texts stay as stored.
const TimeCase kCases[] = {
    {"2014-05-06 10:11:12", "2014-05-06 10:11:12 AM", "10:11:12 AM", "May 06,2014 10:11:12 AM"},
    {"2014-05-06 00:30:00", "2014-05-06 12:30:00 AM", "12:30:00 AM", "May 06,2014 12:30:00 AM"},
    {"2014-05-06 12:00:00", "2014-05-06 12:00:00 PM", "12:00:00 PM", "May 06,2014 12:00:00 PM"},
    {"2014-12-31 23:59:59", "2014-12-31 11:59:59 PM", "11:59:59 PM", "Dec 31,2014 11:59:59 PM"},
    {"2016-02-29 13:05:09", "2016-02-29 01:05:09 PM", "01:05:09 PM", "Feb 29,2016 01:05:09 PM"},
    {"2015-02-29 13:05:09", "2015-02-29 13:05:09", "2015-02-29 13:05:09", "2015-02-29 13:05:09"},
    {"2014-05-06 24:00:00", "2014-05-06 24:00:00", "2014-05-06 24:00:00", "2014-05-06 24:00:00"},
    {"2014-05-06T10:11:12", "2014-05-06T10:11:12", "2014-05-06T10:11:12", "2014-05-06T10:11:12"},
    {"2014-5-6 10:11:12", "2014-5-6 10:11:12", "2014-5-6 10:11:12", "2014-5-6 10:11:12"},
    {"", "", "", ""},
};
} // namespace

TEST(StoredTimeTextTest, TwelveHourFormsAreMadeFromTheStoredText)
{
    const StoredTimeText times(kEnglish);
    for (const TimeCase &c : kCases) {
        const QString stored = QString::fromUtf8(c.stored);
        // Names the stored text in a failure message, since the three expectations share their
        // lines across all rows.
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(times.csvTime(stored), QString::fromUtf8(c.csv));
        EXPECT_EQ(times.clock(stored), QString::fromUtf8(c.clock));
        EXPECT_EQ(times.listDate(stored), QString::fromUtf8(c.list));
    }
    EXPECT_EQ(times.day(QStringLiteral("2014-05-06 10:11:12")), QStringLiteral("May 06,2014"));
}

// The expected marks are asked from QLocale rather than written out, so the test follows the
// locale data of the Qt in use. Only the digits and their order are fixed: 13:11:12 must begin as
// 01:11:12.
TEST(StoredTimeTextTest, MarksComeFromTheLocaleDigitsStayAscii)
{
    // Arabic (Egypt) writes its own digits and marks; only the marks may follow it.
    const QLocale arabic(QLocale::Arabic, QLocale::Egypt);
    const StoredTimeText times(arabic);
    const QString csv = times.csvTime(QStringLiteral("2014-05-06 13:11:12"));
    EXPECT_TRUE(csv.startsWith(QStringLiteral("2014-05-06 01:11:12 "))) << csv.toStdString();
    EXPECT_TRUE(csv.endsWith(arabic.pmText())) << csv.toStdString();

    const StoredTimeText chinese{QLocale(QLocale::Chinese, QLocale::China)};
    EXPECT_EQ(chinese.clock(QStringLiteral("2014-05-06 09:00:00")),
              QStringLiteral("09:00:00 ") + QLocale(QLocale::Chinese, QLocale::China).amText());
}

// 2024 is a leap year, so 29 February parses. The bad texts break one rule each: month 13, month
// 0, 31 April, minute 60, second 60, a letter among the digits, a trailing space and full-width
// digits.
TEST(StoredTimeTextTest, ParseAcceptsOnlyRealTimes)
{
    const auto f = StoredTimeText::parse(QStringLiteral("2024-02-29 23:59:58"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->year, 2024);
    EXPECT_EQ(f->month, 2);
    EXPECT_EQ(f->day, 29);
    EXPECT_EQ(f->hour, 23);
    EXPECT_EQ(f->second, 58);
    for (const char *bad : {"2024-13-01 00:00:00", "2024-00-10 00:00:00", "2024-04-31 00:00:00",
                            "2024-04-30 00:60:00", "2024-04-30 00:00:60", "2024-04-30 00:00:0x",
                            "2024-04-30 00:00:00 ", "２０２４-04-30 00:00:00"})
        EXPECT_FALSE(StoredTimeText::parse(QString::fromUtf8(bad))) << bad;
}
