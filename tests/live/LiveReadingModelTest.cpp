/*
 * Feeds readings one at a time to LiveReadingModel and checks the Outcome it returns, along with
 * what the model keeps between readings: the last reading, the last unit, the hold state and the
 * trend. Intake bundles the model with a context and an alarm output that counts its plays. The
 * context stands for the state of the screen, and the tests change it between readings. Alarm,
 * recording and orientation settings come from the shared UserDefaults, so a test writes those it
 * depends on before it feeds.
 */
#include "CountingAlarmOutput.h"
#include "LiveReadingModel.h"
#include "ReadingTestSupport.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

namespace {
// The shared reading maker, under the short name the cases use.
constexpr auto &R = meterReading;

// The store is shared by the whole process, so a value written here stays for later tests until
// something overwrites it.
void set(const QString &key, const QString &value)
{
    UserDefaults::standardUserDefaults().setString(key, value);
}

struct Intake
{
    // Constructing an Intake writes the portrait setting. A test that wants landscape, or no
    // orientation at all, must therefore write the setting after creating the Intake, or its value
    // is lost.
    Intake()
    {
        set("Interface_Orientation_Mode", "Interface_Portrail");
        context.now = QDateTime(QDate(2026, 5, 6), QTime(9, 0, 0));
        context.linkButtonLit = true;
    }
    // Time moves on one second before the call, so the first reading arrives at 9:00:01 and no two
    // readings share a time.
    LiveReadingModel::Outcome feed(const ReadingRecord &r)
    {
        context.now = context.now.addMSecs(1000);
        return model.onReading(r, context);
    }
    // Declared before the model, which takes its address: members are built in this order and
    // destroyed in reverse, so the output outlives the model.
    CountingAlarmOutput output;
    LiveReadingModel model{&output, [](int) { return ZOVAToolModel{}; }};
    LiveReadingModel::Context context;
};
} // namespace

TEST(LiveReadingModelTest, DropFilterTable)
{
    struct Case { const char *id; ReadingRecord reading; bool dropped; };
    // The limits apply to the size of the value, whatever its sign: 2000 V AC is dropped and
    // 1999.9 kept, 600.2 mV AC dropped and 599.9 kept. The unit text decides, not the function:
    // 2500 with the text V~ is kept although its function is VAC. Overload texts are kept too.
    const Case cases[] = {
        {"D1 2000 V AC", R("2000.0", "VAC", "VAC"), true},
        {"D2 -1999.9 V AC", R("-1999.9", "VAC", "VAC"), false},
        {"D3 -2000 V AC", R("-2000", "VAC", "VAC"), true},
        {"D4 DC is never dropped", R("2500", "VDC", "VDC"), false},
        {"D5 600.9 mV AC", R("600.9", "mVAC", "mVAC"), true},
        {"D5 599.9 mV AC", R("599.9", "mVAC", "mVAC"), false},
        {"D5 -600.2 mV AC", R("-600.2", "mVAC", "mVAC"), true},
        {"D6 overload is shown", R("OL", "VAC", "VAC"), false},
        {"D6 7140 overload is shown", R("0L.", "mVAC", "mVAC"), false},
        {"D7 A0 unit text", R("2500", "V~", "VAC"), false},
        {"amps AC", R("5000", "AAC", "AAC"), false},
    };
    set("ZOVA_ALARM_ON", "1");
    set("ZOVA_SINGLE_ALARM", "1");
    set("Alarm_max", "AC 100 V");
    set("Alarm_min", "AC 0 V");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        Intake in;
        // A dark link button makes markLinkUp meaningful here: a kept reading asks for it to be
        // lit, while a dropped one must not.
        in.context.linkButtonLit = false;
        const auto out = in.feed(c.reading);
        EXPECT_EQ(out.dropped, c.dropped);
        // A dropped reading is still the last reading, and nothing else happens.
        EXPECT_EQ(in.model.dataInfoDictionary, c.reading);
        if (c.dropped) {
            EXPECT_FALSE(out.markLinkUp);
            // The alarm range ends at 100 V AC, so a reading of 2000 V would sound if it were
            // judged. No play shows that the drop comes before the alarm.
            EXPECT_EQ(in.output.plays, 0); // A21: never judged
            // Had the dropped reading left its unit behind, the next normal one could look like a
            // unit change.
            EXPECT_FALSE(in.model.lastUnit);
            EXPECT_FALSE(out.plotPoint);
            EXPECT_EQ(in.model.trend().pointCount(), 0);
        } else {
            // Kept readings must record their unit, which the next reading is compared with.
            EXPECT_TRUE(out.markLinkUp);
            EXPECT_TRUE(in.model.lastUnit);
        }
    }
}

TEST(LiveReadingModelTest, UnitChangeTable)
{
    struct Case
    {
        const char *id;
        bool autoRecord;
        bool unitChangeSwitch;
        bool recording;
        int samples;
        std::vector<ReadingRecord> readings;
        bool changed;      // at the last reading
        bool stop;
        // An empty optional means no prompt is expected. That differs from a prompt with a blank
        // family, which DC volts gives as a single space, with known set to false.
        std::optional<QString> family; // prompt family, when a prompt shows
        bool knownFamily;
    };
    const ReadingRecord v = R("1", "VDC", "VDC");
    const ReadingRecord ma = R("2", "mADC", "mADC");
    // Only the value is filled in. Readings without a unit are compared like any others, so three
    // in a row are the same unit and no change.
    ReadingRecord noUnit;
    noUnit.dataValue = QStringLiteral("3");
    // A change needs an earlier unit, so the first reading is never one. It stops a recording only
    // if that is automatic, running and already has samples: with 2 samples the second row stops,
    // with 0 the scheduled row goes on. The prompt depends on the change and its own switch, not
    // on recording.
    const std::vector<Case> cases = {
        {"U1 first reading", true, true, true, 2, {ma}, false, false, std::nullopt, false},
        {"U2 automatic recording with samples", true, true, true, 2, {v, ma}, true, true, "mA", true},
        {"U2 without the switch no prompt", true, false, true, 2, {v, ma}, true, true, std::nullopt, false},
        {"U3 manual recording", false, true, true, 2, {v, ma}, true, false, "mA", true},
        {"U4 scheduled, no samples", true, true, true, 0, {v, ma}, true, false, "mA", true},
        {"U5 DC volts family is blank", false, true, false, 0, {ma, v}, true, false, " ", false},
        {"U6 capacitance", false, true, false, 0, {v, R("4.7", "uF", "CAP")}, true, false, "CAP", true},
        {"same unit twice", true, true, true, 2, {v, v}, false, false, std::nullopt, false},
        {"unit-less readings are the empty unit", true, true, true, 2, {noUnit, noUnit, noUnit}, false, false,
         std::nullopt, false},
        {"dropped reading between", true, true, true, 2, {v, R("2500", "VAC", "VAC"), v}, false, false, std::nullopt,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        set("auto_record", c.autoRecord ? "1" : "0");
        set("unit_change", c.unitChangeSwitch ? "1" : "0");
        Intake in;
        in.context.isRecording = c.recording;
        in.context.sampleCount = c.samples;
        LiveReadingModel::Outcome out;
        // Only the outcome of the last reading is kept; the earlier ones just bring the model to
        // the state the row needs.
        for (const ReadingRecord &r : c.readings)
            out = in.feed(r);
        EXPECT_EQ(out.unitChanged, c.changed);
        EXPECT_EQ(out.stopRecording, c.stop);
        EXPECT_EQ(out.prompt.has_value(), c.family.has_value());
        // A failed EXPECT does not end the test, so both optionals are checked again before they
        // are read.
        if (out.prompt && c.family) {
            EXPECT_EQ(out.prompt->family, *c.family);
            EXPECT_EQ(out.prompt->known, c.knownFamily);
        }
    }
}

TEST(LiveReadingModelTest, FlagsAndTextsOfBothLayouts)
{
    struct Case
    {
        const char *id;
        const char *orientation;
        ReadingRecord reading;
        std::function<void(const LiveReadingModel::Outcome &, const LiveReadingModel &)> check;
    };
    // Starts from a plain 1.234 VDC reading and applies the row's change, so that a row states
    // only what differs from it.
    auto r = [](std::function<void(ReadingRecord &)> f) {
        ReadingRecord x = R("1.234", "VDC", "VDC");
        f(x);
        return x;
    };
    using O = LiveReadingModel::Outcome;
    using M = LiveReadingModel;
    // The check receives the outcome and the model, because hold is both reported and remembered.
    // In maxMinCode MAX counts 1 and MIN 2, so both together give 3. An empty range sign still
    // yields the text AUTO, but with its flag false.
    const std::vector<Case> cases = {
        {"H1 hold in landscape", "Interface_Landscape", r([](auto &x) { x.dataHoldsign = "HOLD"; }),
         [](const O &o, const M &m) {
             EXPECT_TRUE(o.hold);
             EXPECT_TRUE(m.isHold);
             EXPECT_TRUE(o.landscapeHoldLabel);
             EXPECT_FALSE(o.portrait);
         }},
        {"hold in portrait", "Interface_Portrail", r([](auto &x) { x.dataHoldsign = "HOLD"; }),
         [](const O &o, const M &m) {
             EXPECT_TRUE(m.isHold);
             EXPECT_FALSE(o.landscapeHoldLabel);
             EXPECT_TRUE(o.portrait);
         }},
        {"orientation absent counts as landscape, but not for HOLD", nullptr, r([](auto &) {}),
         [](const O &o, const M &m) {
             EXPECT_FALSE(m.isHold);
             EXPECT_FALSE(o.portrait);
             EXPECT_FALSE(o.landscapeHoldLabel);
         }},
        {"X1 max and min", "Interface_Portrail", r([](auto &x) { x.dataMaxsign = "MAX"; x.dataMinsign = "MIN"; }),
         [](const O &o, const M &) { EXPECT_EQ(o.maxMinCode, 3); }},
        {"X1 only max", "Interface_Portrail", r([](auto &x) { x.dataMaxsign = "MAX"; }),
         [](const O &o, const M &) { EXPECT_EQ(o.maxMinCode, 1); }},
        {"X1 only min", "Interface_Landscape", r([](auto &x) { x.dataMinsign = "MIN"; x.dataMaxsign = ""; }),
         [](const O &o, const M &) { EXPECT_EQ(o.maxMinCode, 2); }},
        {"X2 landscape DataACDC wins", "Interface_Landscape", r([](auto &x) { x.dataACDC = "AC"; }),
         [](const O &o, const M &) {
             // The unit text still says VDC, so AC can only come from the reading's separate AC/DC
             // field, which takes precedence.
             EXPECT_EQ(o.landscapeCoupling, "AC");
             EXPECT_EQ(o.acdcOverride, "AC");
         }},
        {"coupling from the unit text", "Interface_Landscape", r([](auto &x) { x.dataUnit = "mVAC"; }),
         [](const O &o, const M &) {
             // Here the coupling is cut from the end of the unit text, mVAC giving AC, and no
             // override is reported.
             EXPECT_EQ(o.landscapeCoupling, "AC");
             EXPECT_EQ(o.panelCoupling, "AC");
             EXPECT_FALSE(o.acdcOverride);
         }},
        {"A0 unit text has no coupling", "Interface_Landscape", r([](auto &x) { x.dataUnit = "V="; x.dataACDC = "x"; }),
         [](const O &o, const M &) {
             // Neither V= nor the field value x names a coupling. The landscape text is then empty
             // and the panel's a single space, so the two cannot be compared with each other.
             EXPECT_EQ(o.landscapeCoupling, "");
             EXPECT_EQ(o.panelCoupling, " ");
             EXPECT_EQ(o.unit, "V=");
         }},
        {"X3 Auto Range", "Interface_Portrail", r([](auto &x) { x.dataAutosign = "Auto Range"; }),
         [](const O &o, const M &) { EXPECT_EQ(o.range, (M::RangeLabel{"Auto Range", true})); }},
        {"X3 AUTO", "Interface_Portrail", r([](auto &x) { x.dataAutosign = "AUTO"; }),
         [](const O &o, const M &) { EXPECT_EQ(o.range, (M::RangeLabel{"AUTO", true})); }},
        {"X3 Manual Range", "Interface_Portrail", r([](auto &x) { x.dataAutosign = "Manual Range"; }),
         [](const O &o, const M &) { EXPECT_EQ(o.range, (M::RangeLabel{"Manual Range", true})); }},
        {"X3 empty", "Interface_Portrail", r([](auto &x) { x.dataAutosign = ""; }),
         [](const O &o, const M &) { EXPECT_EQ(o.range, (M::RangeLabel{"AUTO", false})); }},
        {"peak, beeper, diode", "Interface_Portrail",
         r([](auto &x) { x.dataPeaksign = "PEAK"; x.dataFlagCall = true; x.dataFlagDiode = false; }),
         [](const O &o, const M &) {
             EXPECT_TRUE(o.peak);
             EXPECT_TRUE(o.buzzer);
             EXPECT_FALSE(o.diode);
             EXPECT_EQ(o.valueText, "1.234");
             // The text VDC is split in two: V as the unit and DC as the coupling.
             EXPECT_EQ(o.unit, "V");
             EXPECT_EQ(o.coupling, "DC");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        Intake in;
        // Intake has just stored portrait, so a row without an orientation has to clear the
        // setting with an empty QVariant; leaving it alone would test portrait.
        if (c.orientation)
            set("Interface_Orientation_Mode", QString::fromLatin1(c.orientation));
        else
            UserDefaults::standardUserDefaults().setValue("Interface_Orientation_Mode", QVariant());
        // The model is passed by reference and feed finishes before the check begins, so the check
        // sees the model as the reading left it.
        c.check(in.feed(c.reading), in.model);
    }
}

TEST(LiveReadingModelTest, ShownReadingsFeedTheTrendOfTheirLayout)
{
    Intake in;
    // The trend's time base starts at the context's clock, so the four points fall 1 to 4 s after
    // it.
    in.model.trend().resetTimeBase(in.context.now);
    in.context.graphyViewMode = true;
    int plotted = 0;
    for (const char *value : {"1.0", "2.0", "OL", "4.0"}) {
        const auto out = in.feed(R(value, "VDC", "VDC"));
        if (out.plotPoint)
            ++plotted;
    }
    EXPECT_EQ(plotted, 4);
    // OL has no number but still takes its place in the curve, as 100000, so the third point is an
    // overload peak and not a gap.
    EXPECT_FLOAT_EQ(in.model.trend().recentPoints()[2].value, 100000.0f);

    // Landscape: the graph hidden plots nothing.
    set("Interface_Orientation_Mode", "Interface_Landscape");
    // In landscape the context says whether the graph is visible. The same reading is fed with it
    // hidden and then shown, so only this flag can explain the different results.
    in.context.landscapeGraphVisible = false;
    EXPECT_FALSE(in.feed(R("5", "VDC", "VDC")).plotPoint);
    in.context.landscapeGraphVisible = true;
    EXPECT_TRUE(in.feed(R("5", "VDC", "VDC")).plotPoint);
}

TEST(LiveReadingModelTest, LinkIsMarkedUpOnlyWhileTheButtonIsDark)
{
    Intake in;
    in.context.linkButtonLit = false;
    EXPECT_TRUE(in.feed(R("1", "VDC", "VDC")).markLinkUp);
    // The caller reports the button's state; the model does not remember having asked for it to be
    // lit. The same reading therefore gives the opposite answer once the context says it is on.
    in.context.linkButtonLit = true;
    EXPECT_FALSE(in.feed(R("1", "VDC", "VDC")).markLinkUp);
}
