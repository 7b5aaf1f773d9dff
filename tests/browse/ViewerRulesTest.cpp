/*
 * Checks, without opening a screen, the texts and numbers a reading viewer shows: the extremes of
 * a list, header fields, time spans, table times and the choice of layout. A small builder makes
 * the readings, and a recording or project record is wrapped as a ViewerSubject. Both go into
 * ViewerRules with two presentation flags and a StoredTimeText, and the result is compared field
 * by field. A header field with nothing to show can stay unset, which is not the same as holding
 * an empty text. The last test also changes the language of the shared localisation driver.
 */
#include "HistoryTestSupport.h"
#include "Extremes.h"
#include "StoredTimeText.h"
#include "ViewerRules.h"

#include <gtest/gtest.h>

using HistoryTest::reading;

TEST(ExtremesTest, OnePassFindsLowestHighestAndTheChartRange)
{
    struct Case
    {
        std::vector<float> values;
        float lowest, highest, maxNotOL, minNotOL;
    };
    // 100000 and -100000 are the values labelled OL and -OL. They count for lowest and highest but
    // stay out of the chart range while an ordinary reading exists: 2.5, 7.25, 100000 gives
    // highest 100000 but maxNotOL 7.25. With nothing else in the list, the chart range falls back
    // to that value. A lone 0 has to count as a real reading.
    const Case cases[] = {
        {{1.2f, 1.7f, 1.5f}, 1.2f, 1.7f, 1.7f, 1.2f},
        {{2.5f, 7.25f, 100000}, 2.5f, 100000, 7.25f, 2.5f},
        {{100000, 100000}, 100000, 100000, 100000, 100000},
        {{-100000, 3}, -100000, 3, 3, 3},
        {{-100000}, -100000, -100000, -100000, -100000},
        {{0}, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        Extremes e;
        for (float v : c.values)
            e.add(v);
        EXPECT_FALSE(e.empty);
        EXPECT_FLOAT_EQ(e.lowest, c.lowest);
        EXPECT_FLOAT_EQ(e.highest, c.highest);
        EXPECT_FLOAT_EQ(e.maxNotOL, c.maxNotOL);
        EXPECT_FLOAT_EQ(e.minNotOL, c.minNotOL);
    }
    EXPECT_TRUE(Extremes::of({}).empty);
    // An OL value loses both number and unit; ordinary values get four decimals, a blank and the
    // unit.
    EXPECT_EQ(Extremes::label(-100000, QStringLiteral("V")), QStringLiteral("-OL"));
    EXPECT_EQ(Extremes::label(100000, QStringLiteral("V")), QStringLiteral("OL"));
    EXPECT_EQ(Extremes::label(1.5f, QStringLiteral("mA")), QStringLiteral("1.5000 mA"));
    EXPECT_EQ(Extremes::label(-0.25f, QStringLiteral("\u00B0C")), QStringLiteral("-0.2500 \u00B0C"));
}

namespace {
std::vector<ZOVAHistoryDetailModel> span(const QStringList &units)
{
    std::vector<ZOVAHistoryDetailModel> out;
    float v = 1.2f;
    for (const QString &u : units) {
        out.push_back(reading(v, u, QStringLiteral("2014-05-06 10:11:12")));
        v += 0.25f;
    }
    // back() on an empty vector is undefined, so no units must simply give no readings.
    if (!out.empty())
        out.back().recordTime = QStringLiteral("2014-05-06 10:20:00");
    return out;
}
} // namespace

TEST(ViewerRulesTest, RecordingHeaderInBothPresentations)
{
    const StoredTimeText times;
    const auto readings = span({"V", "V", "V"});
    const ViewerSubject s = ViewerSubject::ofRecording(HistoryTest::recording("Bench"));

    ViewerHeader h = ViewerRules::header(s, readings, true, false, times);
    EXPECT_EQ(h.first, QStringLiteral("Auto"));
    EXPECT_EQ(h.rate, QStringLiteral("1"));
    EXPECT_EQ(h.size, QStringLiteral("3"));
    EXPECT_EQ(h.span, QStringLiteral("May 06,2014 \n10:11:12 AM~10:20:00 AM"));
    EXPECT_EQ(h.gps, QStringLiteral("Main St 1"));
    EXPECT_EQ(h.minText, QStringLiteral("1.2000 V"));
    EXPECT_EQ(h.maxText, QStringLiteral("1.7000 V"));
    EXPECT_EQ(h.chartText, QStringLiteral("DCV"));
    // The top of the chart is the highest reading times 1.3, here 1.7 giving about 2.21,
    // multiplied in double and then narrowed to float. The bottom is the lowest reading without a
    // margin.
    EXPECT_FLOAT_EQ(h.chartMax, float(double(1.7f) * 1.3));
    EXPECT_FLOAT_EQ(h.chartMin, 1.2f);

    h = ViewerRules::header(s, readings, false, true, times);
    EXPECT_EQ(h.span, QStringLiteral("2014-05-06 10:11:12~10:20:00"));

    // The same recording showed rate 1 in Auto mode; in Manual mode the rate is an empty text.
    ViewerSubject manual = s;
    manual.recording.recordMode = QStringLiteral("Manual");
    manual.recording.recordType = QStringLiteral("N");
    h = ViewerRules::header(manual, readings, true, false, times);
    EXPECT_EQ(h.rate, QString());
    EXPECT_FALSE(h.minText); // "N" keeps the labels' own texts
    EXPECT_FALSE(h.maxText);

    // Size, span and extremes come from the readings and stay unset without them, while the place
    // comes from the recording and is still shown.
    h = ViewerRules::header(s, {}, true, false, times);
    EXPECT_FALSE(h.size);
    EXPECT_FALSE(h.span);
    EXPECT_FALSE(h.minText);
    EXPECT_FALSE(h.hasChart);
    EXPECT_EQ(h.gps, QStringLiteral("Main St 1"));
}

TEST(ViewerRulesTest, ProjectRecordHeaderDiffersWhereItShould)
{
    const StoredTimeText times;
    ZOVAEngineerRecordModel r;
    r.engineerRecordName = QStringLiteral("Pump");
    r.engineerRecordRate = QStringLiteral("2");
    r.engineerRecGPS = QStringLiteral("Yard");
    const ViewerSubject s = ViewerSubject::ofRecord(r);

    ViewerHeader h = ViewerRules::header(s, span({"V", "V"}), true, false, times);
    EXPECT_EQ(h.first, QStringLiteral("Pump"));
    EXPECT_EQ(h.rate, QStringLiteral("2"));
    EXPECT_EQ(h.span, QStringLiteral("May 06,2014\n10:11:12 AM~10:20:00 AM")); // no blank
    EXPECT_EQ(h.gps, QStringLiteral("Yard"));
    EXPECT_TRUE(h.minText);
    EXPECT_EQ(h.chartText, QString());

    // One lowest value across V and mV would compare unlike numbers, so the text is left out; the
    // chart is still offered.
    h = ViewerRules::header(s, span({"V", "V", "mV"}), true, false, times);
    EXPECT_FALSE(h.minText); // more than one unit
    EXPECT_TRUE(h.hasChart);

    // An empty project record differs from an empty recording: its size reads 0 instead of being
    // unset, and its place is not shown although the record has one.
    h = ViewerRules::header(s, {}, true, false, times);
    EXPECT_EQ(h.size, QStringLiteral("0"));
    EXPECT_FALSE(h.gps);
    EXPECT_FALSE(h.span);

    // A reading without a unit does not count as a second unit, even in first position.
    auto absentFirst = span({"V", "V"});
    absentFirst.front().valueUnit.reset();
    EXPECT_TRUE(ViewerRules::unitTheSame(absentFirst));
}

// A span over more than one day names the day it ends on, in both presentations.
TEST(ViewerRulesTest, TheEndOfASpanNamesItsDayWhenItIsAnotherOne)
{
    struct Case
    {
        ViewerSubject::Profile profile;
        const char *first, *last;
        bool chineseTimes;
        QString span;
    };
    const Case cases[] = {
        {ViewerSubject::Recording, "2026-11-01 09:00:00", "2026-11-03 22:46:39", false,
         QStringLiteral("Nov 01,2026 09:00:00 AM~\nNov 03,2026 10:46:39 PM")},
        {ViewerSubject::ProjectRecord, "2026-11-01 09:00:00", "2026-11-03 22:46:39", false,
         QStringLiteral("Nov 01,2026 09:00:00 AM~\nNov 03,2026 10:46:39 PM")},
        {ViewerSubject::Recording, "2026-11-01 09:00:00", "2026-11-03 22:46:39", true,
         QStringLiteral("2026-11-01 09:00:00~\n2026-11-03 22:46:39")},
        {ViewerSubject::Recording, "2026-12-31 23:59:58", "2027-01-01 00:00:01", false,
         QStringLiteral("Dec 31,2026 11:59:58 PM~\nJan 01,2027 12:00:01 AM")},
        {ViewerSubject::ProjectRecord, "2026-10-31 23:59:58", "2026-11-01 00:00:01", true,
         QStringLiteral("2026-10-31 23:59:58~\n2026-11-01 00:00:01")},
        // One day: the day once, as before.
        {ViewerSubject::Recording, "2026-11-01 00:00:00", "2026-11-01 23:59:59", false,
         QStringLiteral("Nov 01,2026 \n12:00:00 AM~11:59:59 PM")},
        {ViewerSubject::Recording, "2026-11-01 00:00:00", "2026-11-01 23:59:59", true,
         QStringLiteral("2026-11-01 00:00:00~23:59:59")},
    };
    // The locale is fixed so that month names and AM/PM do not depend on the machine.
    const StoredTimeText times(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.first) + " " + c.last + (c.chineseTimes ? " zh" : " en"));
        EXPECT_EQ(ViewerRules::span(c.profile, QString::fromLatin1(c.first), QString::fromLatin1(c.last),
                                    c.chineseTimes, times),
                  c.span);
    }
}

TEST(ViewerRulesTest, ShortStoredTimesGiveTheCharactersThereAre)
{
    const StoredTimeText times;
    // The start is too short to hold a whole date, so the end is not taken for another day and
    // only its time part, 10:2, is shown.
    EXPECT_EQ(ViewerRules::span(ViewerSubject::Recording, QStringLiteral("2014"), QStringLiteral("2014-05-06 10:2"),
                                true, times),
              QStringLiteral("2014~10:2"));
    // The time of day begins at the twelfth character; a text that ends before it gives an empty
    // cell.
    EXPECT_EQ(ViewerRules::tableTime(QStringLiteral("short"), true, times), QString());
    EXPECT_EQ(ViewerRules::tableTime(QStringLiteral("2014-05-06 13:00:01"), true, times), QStringLiteral("13:00:01"));
    EXPECT_EQ(ViewerRules::tableTime(QStringLiteral("2014-05-06 13:00:01"), false, times), QStringLiteral("01:00:01 PM"));
    EXPECT_EQ(ViewerRules::tableTime(std::nullopt, false, times), QString());
}

TEST(ViewerRulesTest, LayoutAndTimeTestsFollowTheLocalisationTable)
{
    struct Case
    {
        const char *table;
        bool english, chinese;
    };
    for (const Case &c : {Case{"en", true, false}, Case{"zh-Hans", false, true}}) {
        // Both rules take only the profile and read the language from this shared driver, so it
        // has to be switched before they are called.
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(c.table));
        for (auto profile : {ViewerSubject::Recording, ViewerSubject::ProjectRecord}) {
            EXPECT_EQ(ViewerRules::englishLayout(profile), c.english) << c.table;
            EXPECT_EQ(ViewerRules::chineseTimes(profile), c.chinese) << c.table;
        }
    }
}
