// Random readings of each family through the simulator's encoder and the frame finder
// come back with the same value, unit, function and flags.
#include "MeterClassifiers.h"
#include "MeterEncoders.h"
#include "ProtocolTestSupport.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Readings tried in each roundTrip call; the A0 test makes one call per record type.
constexpr int Readings = 3000;

// One function and unit to simulate, with the decimal counts to draw from.
struct Choice
{
    QString function;
    QString unit;
    std::vector<int> decimals;
    double largest; // largest shown magnitude
};

// Draws a whole number of display steps, so the value has no digits beyond the chosen decimals.
// With largest 9.9 and no decimals the step is 1 and there are 9 steps, giving -9 to 9. bounded()
// excludes its upper end, hence steps + 1.
double randomValue(QRandomGenerator &rng, double largest, int decimals)
{
    const double step = std::pow(10.0, -decimals);
    const qint64 steps = qint64(largest / step);
    const double v = double(rng.bounded(qint64(0), steps + 1)) * step;
    return rng.bounded(2) ? -v : v;
}

bool flag(QRandomGenerator &rng)
{
    return rng.bounded(2) == 1;
}

// The reading's value read back from the shown text; the text must parse completely.
double shownValue(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // EXPECT rather than ASSERT, because gtest's ASSERT needs a function that returns void.
    EXPECT_TRUE(ok) << text.toStdString();
    return v;
}

// Draws a random reading, encodes it, feeds the frame to the dispatcher and hands both the reading
// and the resulting record to check. One dispatcher serves the whole run, so bytes left over from
// one frame would show up as trouble in the next.
void roundTrip(const char *family, const std::vector<Choice> &choices,
               const std::function<std::optional<QByteArray>(const SimReading &)> &encode, int deviceType,
               const std::function<void(const SimReading &, const ReadingRecord &)> &check,
               bool allowNegative = true)
{
    // The fixed seed makes a failure repeatable. Adding, removing or reordering a draw below
    // changes the readings that follow.
    QRandomGenerator rng(0x5eed ^ quint32(deviceType));
    BTDataManager manager;
    // The model is a global, so it must be set before the first parseData call.
    devicetype = deviceType;
    Collector collector(manager);
    int encoded = 0;
    for (int i = 0; i < Readings; ++i) {
        const Choice &c = choices[rng.bounded(int(choices.size()))];
        SimReading r;
        r.function = c.function;
        r.unit = c.unit;
        r.decimals = c.decimals[rng.bounded(int(c.decimals.size()))];
        r.value = randomValue(rng, c.largest, r.decimals);
        if (!allowNegative)
            r.value = std::fabs(r.value);
        // The flags are drawn whether or not the family can show them; each check decides what
        // should come back.
        r.hold = flag(rng);
        r.autoRange = flag(rng);
        r.max = flag(rng);
        r.min = flag(rng);
        r.rel = flag(rng);
        r.peak = flag(rng);
        // AC, DC and no coupling each come up about a third of the time.
        r.acdc = rng.bounded(3) == 0 ? QStringLiteral("AC") : rng.bounded(2) ? QStringLiteral("DC") : QString();
        r.beep = flag(rng);
        r.diode = flag(rng);
        const auto frame = encode(r);
        if (!frame)
            continue; // e.g. a value that would read as an overload pattern
        ++encoded;
        // Emptied so that the size check counts only this frame's records; check relies on there
        // being exactly one.
        collector.records.clear();
        manager.parseData(*frame);
        ASSERT_EQ(collector.records.size(), 1u) << family << " " << frame->toHex().constData();
        SCOPED_TRACE(testing::Message() << family << " " << r.function.toStdString() << " " << r.value
                                        << " d" << r.decimals << " " << frame->toHex().constData());
        check(r, collector.records[0]);
        // Stops at the first bad reading instead of repeating the same failure thousands of times.
        // An ASSERT inside check leaves only that function, so the failure has to be asked for
        // here.
        if (testing::Test::HasFailure())
            return;
    }
    // Some choices do not fit every record type (e.g. one decimal in a max/min record).
    EXPECT_GT(encoded, Readings / 2) << family;
}

void expectValue(const SimReading &r, const ReadingRecord &rec)
{
    // Guards the dereferences below, but returns only from this helper; the caller's remaining
    // checks still run.
    ASSERT_TRUE(rec.dataValue);
    // Half a unit of the last decimal plus a millionth of the value for float rounding: 200 with
    // two decimals allows 0.005 + 0.0002.
    const double tolerance = std::pow(10.0, -r.decimals) / 2 + std::fabs(r.value) * 1e-6;
    EXPECT_NEAR(shownValue(*rec.dataValue), r.value, tolerance) << rec.dataValue->toStdString();
}

} // namespace

TEST(RoundTrip, Family7140)
{
    const QString ohm = QStringLiteral("\u03A9");
    // Each largest value with its highest decimal count stays below 65536 steps: 6.5 with four
    // decimals is 65000 and 6553 with one is 65530. Keep to that when adding a choice.
    const std::vector<Choice> choices = {
        {"ACV", "V", {2, 3, 4}, 6.5}, {"DCV", "V", {2, 3, 4}, 6.5}, {"FRE", "Hz", {2, 3, 4}, 6.5},
        {"DCM", "%", {1, 2}, 65}, {"RES", ohm, {2, 3, 4}, 6.5}, {"Diode", "V", {2, 3, 4}, 6.5},
        {"Beep", ohm, {2, 3}, 65}, {"CAP", "nF", {2, 3, 4}, 6.5}, {"Temp", "\u00B0C", {1}, 6553},
        {"Temp", "\u00B0F", {1}, 6553}, {"DCA", "A", {3}, 65}, {"ACA", "mA", {2, 3}, 65},
        {"4~20mA", "%", {2}, 655}, {"DCA", "\u03BCA", {1, 2}, 655}, {"ACV", "mV", {2, 0}, 655},
    };
    roundTrip("7140", choices, MeterEncoders::encode7140, 7380, [](const SimReading &r, const ReadingRecord &rec) {
        expectValue(r, rec);
        EXPECT_EQ(rec.dataUnit, r.unit);
        EXPECT_EQ(rec.dataFun, r.function);
        // Only one sign is shown at a time: HOLD comes before REL, and REL before Peak.
        const QString hold = r.hold ? "HOLD" : r.rel ? "REL" : r.peak ? "Peak" : "";
        EXPECT_EQ(rec.dataHoldsign, hold);
        // Both flags stay false on this family, even for the Diode and Beep functions.
        EXPECT_EQ(rec.dataFlagDiode, false);
        EXPECT_EQ(rec.dataFlagCall, false);
    });
}

TEST(RoundTrip, Family7260)
{
    const QString ohm = QStringLiteral("\u03A9");
    // These choices need at most four digits: 9.9 with three decimals is 9900 steps and 999 with
    // one is 9990. The function is "NULL" throughout, and the record must return that same text.
    const std::vector<Choice> choices = {
        {"NULL", "V", {0, 1, 2, 3}, 9.9}, {"NULL", "mV", {1, 2}, 99}, {"NULL", "k" + ohm, {0, 1, 2, 3}, 9.9},
        {"NULL", "M" + ohm, {3}, 9.9}, {"NULL", "\u03BCA", {1}, 999}, {"NULL", "nF", {2}, 99},
        {"NULL", "Hz", {0, 1}, 999}, {"NULL", "\u00B0C", {1}, 999}, {"NULL", "\u00B0F", {0}, 9999},
        {"NULL", "%", {1}, 99}, {"NULL", "hFE", {0}, 999}, {"NULL", "", {0}, 9999},
    };
    roundTrip("7260", choices, MeterEncoders::encode7260, 7380, [](const SimReading &r, const ReadingRecord &rec) {
        expectValue(r, rec);
        EXPECT_EQ(rec.dataUnit, r.unit);
        EXPECT_EQ(rec.dataFun, QStringLiteral("NULL"));
        EXPECT_EQ(rec.dataAutosign, r.autoRange ? "AUTO" : "");
        EXPECT_EQ(rec.dataHoldsign, r.hold ? "HOLD" : "");
        EXPECT_EQ(rec.dataMaxsign, r.max ? "MAX" : "");
        EXPECT_EQ(rec.dataMinsign, r.min ? "MIN" : "");
        // A missing coupling comes back as an unset field, whereas the other signs come back as
        // empty text.
        EXPECT_EQ(rec.dataACDC, r.acdc.isEmpty() ? std::nullopt : std::optional<QString>(r.acdc));
        EXPECT_EQ(rec.dataFlagDiode, r.diode);
        EXPECT_EQ(rec.dataFlagCall, r.beep);
    });
}

TEST(RoundTrip, Family7370)
{
    const QString ohm = QStringLiteral("\u03A9");
    std::vector<Choice> choices = {
        {"RBD", ohm, {1, 2, 3}, 9999}, {"RBD", "K" + ohm, {1, 2, 3, 4}, 999}, {"RBD", "M" + ohm, {3, 4}, 99},
        {"CAP", "mF", {1, 2, 3}, 999}, {"CAP", "nF", {1, 2}, 9999}, {"CAP", "uF", {3}, 99},
        {"Hz%", "Hz", {1, 2}, 9999}, {"Hz%", "KHz", {3}, 99}, {"Hz%", "MHz", {4}, 9.9}, {"Hz%", "%", {1}, 100},
        {"Temperature", "\u00B0C", {1}, 999}, {"Temperature", "\u00B0F", {1}, 1999},
    };
    // Adds fifteen voltage and current choices whose function and unit are the same text, such as
    // "mVAC".
    for (const char *prefix : {"uA", "mA", "A", "V", "mV"}) {
        for (const char *coupling : {"", "AC", "DC"}) {
            const QString fun = QString::fromLatin1(prefix) + QString::fromLatin1(coupling);
            choices.push_back({fun, fun, {1, 2, 3, 4}, 200000});
        }
    }
    // The reading is taken by value, so these adjustments reach the encoder only; the check below
    // still gets the reading as it was drawn and must allow for the difference.
    roundTrip("7370", choices, [](SimReading r) {
        // The coupling is part of the function text on this family.
        r.acdc = r.function.endsWith(u"AC") && r.function != u"A" ? "AC" : r.function.endsWith(u"DC") ? "DC" : "";
        if (r.unit == QStringLiteral("\u03A9"))
            r.diode = false;
        if (r.unit == u"V" && r.function == u"RBD")
            r.beep = false;
        return MeterEncoders::encode7370(r);
    }, 7370, [](const SimReading &r, const ReadingRecord &rec) {
        expectValue(r, rec);
        EXPECT_EQ(rec.dataUnit, r.unit);
        EXPECT_EQ(rec.dataFun, r.function);
        EXPECT_EQ(rec.dataAutosign, r.autoRange ? "AUTO" : "");
        EXPECT_EQ(rec.dataPeaksign, r.peak ? "PEAK" : "");
        EXPECT_EQ(rec.dataHoldsign, r.hold ? "HOLD" : "");
        EXPECT_EQ(rec.dataMaxsign, r.max ? "MAX" : "");
        EXPECT_EQ(rec.dataMinsign, r.min ? "MIN" : "");
        // Beep is expected back only for RBD in plain ohms; on other functions and units a drawn
        // beep must not set the flag.
        EXPECT_EQ(rec.dataFlagCall, r.function == u"RBD" && r.unit == QStringLiteral("\u03A9") && r.beep);
        EXPECT_EQ(rec.dataFlagDiode, r.function == u"RBD" && r.unit == u"V" && r.diode);
        // The classifiers see the same function texts the meter sent.
        EXPECT_EQ(MeterClassifiers::getACDCKindFromUnit(*rec.dataFun),
                  MeterClassifiers::getACDCKindFromUnit(r.function));
    });
}

TEST(RoundTrip, FamilyA0)
{
    const QString ohm = QStringLiteral("\u03A9");
    const std::vector<Choice> choices = {
        {"VDC", "V=", {1, 2, 3, 4}, 999}, {"VAC", "V~", {1, 2, 3}, 999}, {"mVDC", "mV=", {1, 2}, 999},
        {"RES", ohm, {1, 2, 3}, 999}, {"RES", "K" + ohm, {2, 3, 4}, 99}, {"RES", "M" + ohm, {2, 3}, 50},
        {"CAP", "nF", {1, 2, 3}, 999}, {"CAP", "uF", {2, 3, 4}, 99}, {"CAP", "mF", {2, 3}, 9.9},
        {"Temperature", "\u00B0C", {1}, 999}, {"Temperature", "\u00B0F", {1}, 999},
        {"HZ", "kHZ", {2, 3}, 99}, {"HZ", "MHZ", {2, 3}, 9.9}, {"Diode", "V", {3, 4}, 3},
        {"uADC", "uA=", {1, 2}, 999}, {"DC+AC(V)", "V", {2, 3}, 999}, {"4-20mA", "%", {1, 2}, 100},
    };
    // The record type is fixed for a whole run because it decides which signs the record can show.
    for (int type : {0x80, 0x81, 0x82, 0x83, 0x84}) {
        SCOPED_TRACE(type);
        roundTrip("A0", choices, [type](const SimReading &r) {
            return MeterEncoders::encodeA0(r, type, 7380);
        }, 7380, [type](const SimReading &r, const ReadingRecord &rec) {
            expectValue(r, rec);
            EXPECT_EQ(rec.dataUnit, r.unit);
            EXPECT_EQ(rec.dataFun, r.function);
            EXPECT_EQ(rec.dataHoldsign, r.hold ? "HOLD" : "");
            // Type 0x81 shows no range text and 0x82 shows "Manual Range" even when autoRange was
            // drawn; the other types follow the flag.
            const QString range = type == 0x81 ? "" : type == 0x82 ? "Manual Range"
                                  : r.autoRange ? "Auto Range" : "Manual Range";
            EXPECT_EQ(rec.dataAutosign, range);
            // The signs here follow from the record type, not from the drawn max, min, rel and
            // peak flags: 0x81 shows MAX and MIN together, 0x82 shows REL and 0x83 shows PEAK.
            EXPECT_EQ(rec.dataMaxsign, type == 0x81 ? "MAX" : "");
            EXPECT_EQ(rec.dataMinsign, type == 0x81 ? "MIN" : "");
            EXPECT_EQ(rec.dataPeaksign, type == 0x82 ? "REL" : type == 0x83 ? "PEAK" : "");
            EXPECT_EQ(rec.dataFlagCall, type != 0x84 && r.beep);
            EXPECT_EQ(rec.dataFlagDiode, false);
        });
        if (testing::Test::HasFailure())
            return;
    }
}

TEST(RoundTrip, OverloadTexts)
{
    struct Case { const char *family; std::optional<QByteArray> frame; int deviceType; QString text; };
    SimReading r;
    r.overload = true;
    r.value = 1;
    // Changes the shared reading but returns a copy, so each table row encodes its own values. The
    // overload flag set above stays on throughout.
    auto with = [&r](const char *fun, const QString &unit, int decimals, double value = 1) {
        r.function = QString::fromLatin1(fun);
        r.unit = unit;
        r.decimals = decimals;
        r.value = value;
        return r;
    };
    // The overload text differs by family, and only 7370 shows the sign of a negative one; 7260
    // and A0 give a text without a minus.
    const Case cases[] = {
        {"7140 ohm", MeterEncoders::encode7140(with("RES", "\u03A9", 2)), 7380, ".0L"},
        {"7140 C", MeterEncoders::encode7140(with("Temp", "\u00B0C", 1)), 7380, "0L."},
        {"7140 F", MeterEncoders::encode7140(with("Temp", "\u00B0F", 1)), 7380, "0L."},
        {"7260", MeterEncoders::encode7260(with("NULL", "V", 2)), 7380, "0.L"},
        {"7260 negative", MeterEncoders::encode7260(with("NULL", "V", 3, -1)), 7380, ".0L"},
        {"7370", MeterEncoders::encode7370(with("VDC", "VDC", 3)), 7370, "    OL"},
        {"7370 negative", MeterEncoders::encode7370(with("VDC", "VDC", 3, -1)), 7370, "   -OL"},
        {"A0", MeterEncoders::encodeA0(with("VDC", "V=", 3)), 7380, "OL"},
        {"A0 negative", MeterEncoders::encodeA0(with("VDC", "V=", 3, -1)), 7380, "OL"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.family);
        ASSERT_TRUE(c.frame);
        // parseChunks builds a new dispatcher for each row, so nothing carries over between
        // families.
        const auto records = parseChunks(c.deviceType, {*c.frame});
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].dataValue, c.text);
    }
    // On 7140 a DC voltage has no overload form, so the encoder returns no frame.
    EXPECT_FALSE(MeterEncoders::encode7140(with("DCV", "V", 2)));
}
