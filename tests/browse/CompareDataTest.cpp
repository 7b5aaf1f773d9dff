/*
 * Checks how recordings are made comparable. CompareData::prepare takes loaded recordings, brings
 * their readings to one scale and gives back the headers, one set of reading columns for each
 * recording, a flag for equal units and the chart's range. Values may change on the way but units
 * do not, so the cases check both. Readings of 100000 and -100000 are over-range marks that pass
 * through unscaled and count for the range only when there is nothing else. The remaining cases
 * cover colours, legend texts, unit factors and a quiet console.
 */
#include "HistoryTestSupport.h"
#include "CompareData.h"

#include <gtest/gtest.h>

using HistoryTest::reading;

namespace {
// The Greek capital omega U+03A9; the ohm sign U+2126 looks alike but would compare as a different
// text.
const QString kOhm = QString(QChar(0x03A9));
const QString kC = QStringLiteral("\u00B0C");
const QString kF = QStringLiteral("\u00B0F");
// Starts with the Greek letter mu, U+03BC, for which the factor is 1; only the plain letter "u" is
// taken as micro.
const QString kMicro = QStringLiteral("\u03BCF");

struct Series
{
    QString unit;
    std::vector<float> values;
};

// Turns each series into one recording. The reading list is present even for a series without
// values, which is a different state from a recording that has no list at all.
std::vector<ZOVAHistoryModel> make(const std::vector<Series> &series)
{
    std::vector<ZOVAHistoryModel> out;
    for (const Series &s : series) {
        ZOVAHistoryModel m = HistoryTest::recording(s.unit);
        m.historyDetailArray.emplace();
        for (float v : s.values)
            m.historyDetailArray->push_back(reading(v, s.unit));
        out.push_back(m);
    }
    return out;
}
} // namespace

TEST(CompareDataTest, MixedUnitsArePutOnOneScale)
{
    struct Case
    {
        const char *name;
        std::vector<Series> in;
        bool sameUnit;
        std::vector<std::vector<float>> out;
    };
    // Prefixes are multiplied out, so 500 mV becomes 0.5 and 2 KHz becomes 2000. Fahrenheit
    // becomes Celsius: (68 - 32) / 1.8 = 20. An empty recording keeps its place in the result.
    const Case cases[] = {
        {"one unit", {{"V", {1, 2}}}, true, {{1, 2}}},
        {"mV then V", {{"mV", {500}}, {"V", {1}}}, false, {{0.5f}, {1}}},
        {"V then mV", {{"V", {1}}, {"mV", {500}}}, false, {{1}, {0.5f}}},
        {"C then F", {{kC, {20}}, {kF, {68}}}, false, {{20}, {20}}},
        {"F then C: converted whatever the order", {{kF, {68}}, {kC, {20}}}, false, {{20}, {20}}},
        {"micro sign and nano", {{kMicro, {1}}, {"nF", {1}}}, false, {{1}, {1e-9f}}},
        {"lower-case k is no prefix", {{"k" + kOhm, {1}}, {kOhm, {1}}}, false, {{1}, {1}}},
        {"K and M", {{"KHz", {2}}, {"MHz", {3}}}, false, {{2000}, {3000000}}},
        {"empty first recording", {{"V", {}}, {"V", {1}}}, false, {{}, {1}}},
        {"over-range is never scaled", {{"mV", {100000, -100000, 5}}, {"V", {1}}}, false, {{100000, -100000, 0.005f}, {1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CompareData d = CompareData::prepare(make(c.in));
        EXPECT_EQ(d.sameUnit, c.sameUnit);
        // Both results must have one entry for each input recording, or the indexes below would
        // pair up different recordings or run past the end.
        ASSERT_EQ(d.recordings->size(), c.out.size());
        ASSERT_EQ(d.readings->size(), c.out.size());
        for (size_t i = 0; i < c.out.size(); ++i) {
            const ReadingColumns &got = (*d.readings)[i];
            ASSERT_EQ(got.size(), c.out[i].size());
            for (size_t k = 0; k < got.size(); ++k) {
                EXPECT_FLOAT_EQ(got.value(k), c.out[i][k]) << i << "/" << k;
                EXPECT_EQ(got.unit(k), c.in[i].unit); // units are never rewritten
            }
        }
    }
}

// Each reading is scaled by its own unit, also where the unit changes within a recording.
TEST(CompareDataTest, UnitsChangingWithinARecordingScaleReadingByReading)
{
    const std::optional<QString> none;
    struct Reading
    {
        std::optional<QString> unit;
        float value, scaled;
    };
    struct Case
    {
        const char *name;
        std::vector<Reading> first, second;
    };
    // In the first case 300 mV becomes 0.3 although the reading before it is in V, and a reading
    // without a unit keeps its 7. In the second, 212 °F becomes 100 and 32 °F becomes 0, while 500
    // mV stays 500 beside the temperatures.
    const Case cases[] = {
        {"prefixes back and forth",
         {{"mV", 500, 0.5f}, {"V", 2, 2}, {"mV", 300, 0.3f}, {none, 7, 7}, {"KHz", 2, 2000}, {"mV", 100000, 100000}},
         {{"V", 1, 1}}},
        {"Fahrenheit readings only are converted",
         {{kC, 20, 20}, {kF, 68, 20}, {kC, 25, 25}, {kF, 212, 100}, {"mV", 500, 500}},
         {{kF, 32, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ZOVAHistoryModel> loaded(2);
        const std::vector<Reading> *given[] = {&c.first, &c.second};
        for (size_t i = 0; i < 2; ++i) {
            loaded[i].historyDetailArray.emplace();
            for (const Reading &r : *given[i]) {
                loaded[i].historyDetailArray->push_back(reading(r.value, QStringLiteral("V")));
                // The unit is replaced after the reading is built, because a case may need a
                // reading with no unit at all.
                loaded[i].historyDetailArray->back().valueUnit = r.unit;
            }
        }
        // The recordings are moved in, so the checks below take their expectations from the case
        // table.
        const CompareData d = CompareData::prepare(std::move(loaded));
        EXPECT_FALSE(d.sameUnit);
        for (size_t i = 0; i < 2; ++i) {
            const ReadingColumns &got = (*d.readings)[i];
            ASSERT_EQ(got.size(), given[i]->size());
            for (size_t k = 0; k < got.size(); ++k) {
                EXPECT_FLOAT_EQ(got.value(k), (*given[i])[k].scaled) << i << "/" << k;
                EXPECT_EQ(got.unit(k), (*given[i])[k].unit) << i << "/" << k;
            }
        }
        // The headers come back without reading lists: the columns hold the readings.
        for (const ZOVAHistoryModel &h : *d.recordings)
            EXPECT_FALSE(h.historyDetailArray);
    }
}

TEST(CompareDataTest, RangeSkipsOverRangeOverEveryReading)
{
    struct Case
    {
        const char *name;
        std::vector<Series> in;
        bool hasChart;
        float max, min;
    };
    // The range is taken after scaling: 5 mV counts as 0.005, and 100000 mV stays 100000 and is
    // left out. If every reading is over-range, that value is both maximum and minimum. With no
    // readings there is no chart and the range is 0 to 0.
    const Case cases[] = {
        {"OL does not hide the real maximum", {{"V", {1, 5, 100000}}}, true, 5, 1},
        {"-OL does not hide the real minimum", {{"V", {-100000, -2, 3}}, {"V", {4}}}, true, 4, -2},
        {"scaled OL stays out of the range", {{"mV", {100000, 5}}, {"V", {1}}}, true, 1, 0.005f},
        {"only OL", {{"V", {100000}}}, true, 100000, 100000},
        {"an empty recording stays off the chart", {{"V", {}}, {"V", {2, 3}}}, true, 3, 2},
        {"all empty: no chart", {{"V", {}}, {"A", {}}}, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CompareData d = CompareData::prepare(make(c.in));
        EXPECT_EQ(d.hasChart, c.hasChart);
        EXPECT_FLOAT_EQ(d.max, c.max);
        EXPECT_FLOAT_EQ(d.min, c.min);
    }
    // A recording that could not be read again has no reading list at all.
    std::vector<ZOVAHistoryModel> gone(1);
    EXPECT_FALSE(CompareData::prepare(gone).hasChart);
}

TEST(CompareDataTest, PaletteLegendAndFactors)
{
    EXPECT_EQ(CompareData::paletteColor(0), QStringLiteral("38 190 255"));
    EXPECT_EQ(CompareData::paletteColor(9), QStringLiteral("175 0 254"));
    // Palette positions count from 0 but the image names count from 1, so position 9 is the image
    // ending in 10.
    EXPECT_EQ(CompareData::paletteImage(9), QStringLiteral("History_Contrast_Color10"));
    EXPECT_EQ(CompareData::initialColors(),
              (QStringList{"38 190 255", "39 254 133", "254 207 37", "254 130 38", "253 69 40"}));

    // The first two digits of the year and the seconds are dropped; a shorter text gives whatever
    // is left of it, so "2014" becomes "14".
    EXPECT_EQ(CompareData::legendDate(QStringLiteral("2014-05-06 10:11:12")), QStringLiteral("14-05-06 10:11"));
    EXPECT_EQ(CompareData::legendDate(QStringLiteral("2014")), QStringLiteral("14"));
    EXPECT_EQ(CompareData::legendDate(QStringLiteral("")), QString());
    EXPECT_EQ(CompareData::legendDate(std::nullopt), QString());
    EXPECT_EQ(CompareData::legendContentHeight(1), 50);
    // Four more rows add 104 to the height of a single row, which is 26 for each.
    EXPECT_EQ(CompareData::legendContentHeight(5), 154);

    // Letter case matters: "KHz" has the factor 1000, while "kHz" counts as having no prefix and
    // gets 1.
    const std::pair<std::optional<QString>, float> factors[] = {
        {QStringLiteral("nA"), 1e-9f}, {QStringLiteral("uA"), 1e-6f}, {QStringLiteral("mV"), 1e-3f},
        {QStringLiteral("KHz"), 1e3f}, {QStringLiteral("MHz"), 1e6f}, {kMicro, 1.0f},
        {QStringLiteral("kHz"), 1.0f}, {kC, 1.0f}, {QStringLiteral("V"), 1.0f},
        {QStringLiteral(""), 1.0f},    {std::nullopt, 1.0f},
    };
    for (const auto &[unit, factor] : factors)
        EXPECT_FLOAT_EQ(CompareData::unitChange(unit), factor) << unit.value_or("(absent)").toStdString();
}

// The console stays quiet by default: comparing prints no trace unless debug lines are asked for.
TEST(CompareDataTest, TracesAreOffByDefault)
{
    // Static because Qt takes the message handler as a plain function pointer, so the lambda
    // cannot capture a local counter.
    static int debugLines = 0;
    debugLines = 0;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &) {
        if (type == QtDebugMsg)
            ++debugLines;
    });
    // Two different units, so that the scaling runs and has the chance to print something.
    CompareData::prepare(make({{"mV", {500}}, {"V", {1}}}));
    // The handler is set for the whole process, so the previous one goes back before the result is
    // checked.
    qInstallMessageHandler(previous);
    EXPECT_EQ(debugLines, 0);
}
