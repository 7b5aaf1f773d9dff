// The stored chart names its time: each labelled line of its time grid carries the time of
// the reading it sits on, the day where the recording runs over days, every label whole inside
// the chart and clear of the others, at any zoom.
#include "ChartStrings.h"
#include "ChartTestSupport.h"
#include "ColumnLabels.h"
#include "CompareChartView.h"
#include "DataChartView.h"
#include "ReadingColumns.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <memory>

using namespace charttest;

namespace {

// A chart laid out as the viewer lays it out: the plot's foot leaves room for two lines.
constexpr int kWidth = 320, kHeight = 260, kBottom = kHeight - 34;

// n readings from `start`, `step` seconds apart (their times written without a QDateTime each:
// a million of them are made quickly).
std::shared_ptr<const ReadingColumns> timedReadings(long long n, const QDateTime &start, double step)
{
    auto columns = std::make_shared<ReadingColumns>();
    columns->reserve(size_t(n));
    const qint64 first = start.time().msecsSinceStartOfDay() / 1000;
    QByteArray day;
    qint64 dayShown = -1;
    char time[32];
    for (long long i = 0; i < n; ++i) {
        const qint64 secs = first + qint64(double(i) * step);
        if (secs / 86400 != dayShown) {
            dayShown = secs / 86400;
            day = start.date().addDays(dayShown).toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
        }
        const int s = int(secs % 86400);
        const int length = std::snprintf(time, sizeof time, "%s %02d:%02d:%02d", day.constData(), s / 3600, s / 60 % 60, s % 60);
        columns->append(int32_t(i + 1), int32_t(i * 100), float(10 + (i % 97) * 0.01), {"R", 1}, {time, length},
                        {"V", 1}, {"10.0", 4}, {"DC", 2});
    }
    return columns;
}

struct DayFormat
{
    DayFormat(const QString &format)
    {
        ChartStrings::setLookup([format](const QString &key) {
            return key == QLatin1String("Chart_Day_Format") ? format : key;
        });
    }
    ~DayFormat() { ChartStrings::setLookup({}); }
};

// Whole inside the chart, under the plot, in order and apart.
void expectPlaced(const std::vector<ColumnLabels::Label> &labels, const ChartView &chart)
{
    double lastRight = -1;
    for (const ColumnLabels::Label &l : labels) {
        EXPECT_GE(l.box.left(), 0) << l.text.toStdString();
        EXPECT_LE(l.box.right(), chart.width() - ColumnLabels::kEdgeGap) << l.text.toStdString();
        EXPECT_LE(l.box.bottom(), chart.height()) << l.text.toStdString();
        EXPECT_GE(l.box.top(), chart.geometry().bottomY);
        EXPECT_GE(l.box.left(), lastRight) << l.text.toStdString();
        lastRight = l.box.right();
    }
}

const QRegularExpression kTime(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));

} // namespace

// Each case: readings over how long, and whether the labels name days.
struct ViewerTimeCase
{
    const char *name;
    long long count;
    double step;       // seconds between readings
    bool namesDays;
};

class ViewerChartTime : public ::testing::TestWithParam<ViewerTimeCase>
{
};

TEST_P(ViewerChartTime, EveryZoomNamesTheTimeOfItsReadings)
{
    const ViewerTimeCase c = GetParam();
    const auto readings = timedReadings(c.count, QDateTime(QDate(2026, 3, 30), QTime(21, 14, 5)), c.step);
    for (const QString &format : {QStringLiteral("MMM d"), QStringLiteral("M月d日")}) {
        SCOPED_TRACE(format.toStdString());
        const DayFormat day(format);
        DataChartView chart(QRect(0, 0, kWidth, kHeight));
        chart.setBorder(50, kWidth, 20, kBottom);
        chart.setReadings(readings);
        chart.setMaxMin(11 * 1.3f, 10);

        const auto check = [&](const char *where) {
            SCOPED_TRACE(where);
            const std::vector<ColumnLabels::Label> labels = chart.columnLabels();
            // A label wherever a reading is in sight.
            const ChartGeometry &g = chart.geometry();
            const long long first = g.firstIndexAtOrRightOf(g.leftX, c.count);
            if (first < c.count && g.sampleX(first) <= g.rightX) {
                ASSERT_FALSE(labels.empty()) << "scale " << chart.scale();
            }
            expectPlaced(labels, chart);
            QDateTime last;
            QDate lastDay;
            for (size_t i = 0; i < labels.size(); ++i) {
                const QStringList lines = labels[i].text.split(QLatin1Char('\n'));
                ASSERT_TRUE(kTime.match(lines[0]).hasMatch()) << labels[i].text.toStdString();
                // The reading on the label's line has the time it shows.
                const double half = chart.geometry().spacing() / 2;
                const long long j = chart.geometry().firstIndexAtOrRightOf(labels[i].at - half, c.count);
                ASSERT_LT(j, c.count);
                EXPECT_NEAR(chart.geometry().sampleX(j), labels[i].at, half);
                const QDateTime at = ColumnLabels::storedTime(*readings->time(size_t(j)));
                EXPECT_EQ(lines[0], at.toString(QStringLiteral("HH:mm:ss"))) << labels[i].text.toStdString();
                // A day line where the recording runs over days: first, then at each new day.
                const bool dayNamed = lines.size() == 2;
                EXPECT_EQ(dayNamed, c.namesDays && at.date() != lastDay) << labels[i].text.toStdString();
                if (dayNamed) {
                    EXPECT_EQ(lines[1], QLocale::c().toString(at.date(), format));
                }
                EXPECT_TRUE(!last.isValid() || at >= last);
                last = at;
                lastDay = at.date();
            }
        };
        check("first view");
        for (int step = 0; step < 400 && chart.scale() <= chart.zoomState().maxScale; ++step) {
            chart.zoomInAction();
            check("zoomed in");
        }
        chart.restoreAction();
        check("restored");
        chart.handlePan(QPointF(-150, 0), QPointF(-300, 0));
        check("panned");
        for (int step = 0; step < 60 && chart.scale() >= chart.zoomState().minScale; ++step)
            chart.zoomOutAction();
        // Zoomed out past the readings, the lines beyond them carry no label.
        for (const ColumnLabels::Label &l : chart.columnLabels())
            EXPECT_TRUE(kTime.match(l.text.section(QLatin1Char('\n'), 0, 0)).hasMatch()) << l.text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, ViewerChartTime,
                         ::testing::Values(ViewerTimeCase{"ElevenReadingsAMinuteApart", 11, 60, false},
                                           ViewerTimeCase{"AMillionReadingsOverElevenDays", 1000000, 0.9504, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Readings without a time keep the numbered labels; a compare chart numbers its readings,
// its last label clear of the window's edge.
TEST(ColumnLabels, NumberedLabelsStayWholeInsideTheChart)
{
    DataChartView untimed(QRect(0, 0, kWidth, kHeight));
    untimed.setBorder(50, kWidth, 20, kBottom);
    std::vector<ZOVAHistoryDetailModel> list = readings(std::vector<float>(40, 3.0f));
    for (ZOVAHistoryDetailModel &m : list)
        m.recordTime.reset();
    untimed.setDataItem(&list);
    untimed.setMaxMin(4, 2);

    CompareChartView compare(QRect(0, 20, 320, 228));
    auto five = std::make_shared<std::vector<ReadingColumns>>();
    for (int r = 0; r < 3; ++r)
        five->push_back(ReadingColumns::of(readings(std::vector<float>(21 + r * 7, float(r + 1)))));
    compare.setSelectedReadings(five);
    compare.setMaxMin(3, 1);
    compare.initCompareData();

    for (ChartView *chart : {static_cast<ChartView *>(&untimed), static_cast<ChartView *>(&compare)}) {
        const std::vector<ColumnLabels::Label> labels = chart->columnLabels();
        ASSERT_FALSE(labels.empty());
        for (const ColumnLabels::Label &l : labels)
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+$")).match(l.text).hasMatch()) << l.text.toStdString();
        EXPECT_LE(labels.back().box.right(), chart->width() - ColumnLabels::kEdgeGap);
        double lastRight = -1;
        for (const ColumnLabels::Label &l : labels) {
            EXPECT_GE(l.box.left(), lastRight + ColumnLabels::kGap - 1e-9);
            lastRight = l.box.right();
        }
    }
}

// A stored time is read as the wall time it names, whatever the zone the app runs in; any
// other text names no time.
TEST(ColumnLabels, AStoredTimeIsTheWallTimeItNames)
{
    struct Case
    {
        const char *text;
        bool valid;
        QDate date;
        QTime time;
    };
    const Case cases[] = {
        {"2026-12-12 08:00:00", true, QDate(2026, 12, 12), QTime(8, 0, 0)},
        {"2024-02-29 23:59:59", true, QDate(2024, 2, 29), QTime(23, 59, 59)},
        // The hour skipped where clocks go forward in spring is still named as stored.
        {"2026-03-29 02:30:00", true, QDate(2026, 3, 29), QTime(2, 30, 0)},
        {"2026-03-08 02:30:00", true, QDate(2026, 3, 8), QTime(2, 30, 0)},
        {"2026-02-30 10:00:00", false, {}, {}},
        {"2026-12-12 24:00:00", false, {}, {}},
        {"2026-12-12 08:61:00", false, {}, {}},
        {"2026-12-12T08:00:00", false, {}, {}},
        {"2026-1a-12 08:00:00", false, {}, {}},
        {"2026-12-12 08:00", false, {}, {}},
        {"", false, {}, {}},
        {"0.0000", false, {}, {}},
    };
    const QByteArray zone = qgetenv("TZ");
    for (const char *tz : {"Europe/Berlin", "America/New_York", "Asia/Shanghai"}) {
        qputenv("TZ", tz);
        tzset();
        for (const Case &c : cases) {
            const QDateTime t = ColumnLabels::storedTime(QString::fromLatin1(c.text));
            EXPECT_EQ(t.isValid(), c.valid) << c.text << " in " << tz;
            if (c.valid) {
                EXPECT_EQ(t.date(), c.date) << c.text << " in " << tz;
                EXPECT_EQ(t.time(), c.time) << c.text << " in " << tz;
            }
        }
    }
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
}
