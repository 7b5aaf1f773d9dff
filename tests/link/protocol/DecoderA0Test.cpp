// A0 records through the frame finder: one table of records against the reading.
#include "A0RecordStream.h"
#include "LogCapture.h"
#include "ProtocolTestSupport.h"
#include "VK73Sprotocal.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace {

// Builds a record by offset: each setter returns the builder so that calls can be chained, and the
// chain ends by reading bytes. Offsets are counted from the start marker and differ between record
// types, so the builder knows nothing of the layout.
struct RecordBuilder
{
    // The record length comes from the production stream code and depends on the type and the
    // device type, so a record for the 715 must be built with 715 and also be parsed as 715.
    // Whatever is not set stays zero.
    RecordBuilder(int type, int deviceType = 7380) : bytes(A0RecordStream::recordLength(quint8(type), deviceType), '\0')
    {
        bytes[0] = char(0xa0);
        bytes[1] = char(type);
        // The end marker goes on the last byte, wherever the length puts it.
        bytes[bytes.size() - 1] = char(0xa1);
    }
    RecordBuilder &byte(int offset, int value)
    {
        bytes[offset] = char(value);
        return *this;
    }
    RecordBuilder &number(int offset, float value)
    {
        // Writes the four bytes of the float low byte first; the offset need not be aligned.
        qToLittleEndian<float>(value, bytes.data() + offset);
        return *this;
    }
    // The array type accepts only literals of four characters plus the terminator, checked at
    // compile time. A zero byte inside the text is kept, which a plain char pointer could not
    // promise.
    RecordBuilder &unit(int offset, const char (&text)[5])
    {
        for (int k = 0; k < 4; ++k)
            bytes[offset + k] = text[k];
        return *this;
    }
    QByteArray bytes;
};

// Type 80: function, flags, reading, limit, unit, decimals code.
QByteArray type80(int fun, int flags, float reading, float limit, const char (&unit)[5], int code)
{
    // These offsets hold for type 80 alone: type 81, for example, has its limit at 20, its
    // decimals code at 24 and its unit at 25.
    return RecordBuilder(0x80).byte(2, fun).byte(3, flags).number(4, reading).number(8, limit)
        .unit(12, unit).byte(16, code).bytes;
}

// There is no diode field because an A0 reading is expected to report false for it in every row.
struct Expect
{
    QString value;
    QString unit;
    QString fun;
    // The default matches flags of zero. Type 81 is the exception in the table: it shows MAX and
    // MIN and leaves this text empty.
    QString autosign = QStringLiteral("Auto Range");
    QString peak = QStringLiteral("");
    QString max = QStringLiteral("");
    QString min = QStringLiteral("");
    QString hold = QStringLiteral("");
    bool call = false;
};

// dataACDC is left unset, since the function text, such as "VDC" or "DC+AC(V)", already carries
// the kind.
ReadingRecord expectedA0(const Expect &e)
{
    ReadingRecord r;
    r.dataValue = e.value;
    r.dataUnit = e.unit;
    r.dataFun = e.fun;
    r.dataAutosign = e.autosign;
    r.dataPeaksign = e.peak;
    r.dataMaxsign = e.max;
    r.dataMinsign = e.min;
    r.dataHoldsign = e.hold;
    r.dataFlagDiode = false;
    r.dataFlagCall = e.call;
    return r;
}

const QString Ohm = QStringLiteral("\u03A9");

} // namespace

// The layouts differ by type. Types 80 to 84 carry the function code in byte 2 and the flags in
// byte 3. In types 85 and 86 byte 2 holds the flags instead, and the function is fixed: VAC for 85
// and HZ for 86, so byte 2 set to 3 in the type 85 row gives Manual Range and HOLD, not a
// function.
TEST(DecoderA0, RecordTable)
{
    // The unit also decides the scale. "ko", "uF" and "kHZ" divide by 1000, "Mo", "mF" and "MHZ"
    // by a million, so 4700 with "ko" shows 4.700. The limit is scaled along with the reading:
    // 7000 against 6000 becomes 7 against 6 and is over range, while 7 against an unscaled 6000
    // would pass as a number.
    struct Case
    {
        const char *what;
        int deviceType;
        QByteArray record;
        Expect expected;
    };
    // Decimals codes 1 to 4 give 4 to 1 decimals, so 1.2345 with code 1 keeps four; code 5 gives
    // six. Type 81 uses the low two bits, so 0x06 counts as 2 and shows 1.250. Type 86 carries
    // neither unit nor code and picks both by size: 5 shows four decimals, 50 three, 1234 becomes
    // 1.23 KHZ and 600000 becomes 0.60 MHZ. Flag value 4 means manual range and continuity in type
    // 82 but neither in type 84.
    const Case cases[] = {
        {"type 80 VDC", 7380, type80(2, 0, 1.2345f, 6.0f, "V   ", 1), {"1.2345", "V", "VDC"}},
        {"type 80 over range", 7380, type80(2, 0, 7.0f, 6.0f, "V   ", 1), {"OL", "V", "VDC"}},
        {"below minus the limit is a number", 7380, type80(2, 0, -7.0f, 6.0f, "V   ", 2), {"-7.000", "V", "VDC"}},
        {"kilo ohm scales", 7380, type80(4, 0, 4700.0f, 6000.0f, "ko  ", 2), {"4.700", "K" + Ohm, "RES"}},
        {"mega ohm scales", 7380, type80(4, 0, 4.7e6f, 6e6f, "Mo  ", 2), {"4.700", "M" + Ohm, "RES"}},
        {"scaled limit decides over range", 7380, type80(4, 0, 7000.0f, 6000.0f, "ko  ", 2), {"OL", "K" + Ohm, "RES"}},
        {"o@ is ohm", 7380, type80(4, 0, 12.5f, 60.0f, "o@  ", 3), {"12.50", Ohm, "RES"}},
        {"o is ohm", 7380, type80(4, 0, 12.5f, 60.0f, " o  ", 4), {"12.5", Ohm, "RES"}},
        {"s is Celsius", 7380, type80(6, 0, 23.5f, 60.0f, "s   ", 4), {"23.5", "\u00B0C", "Temperature"}},
        {"h is Fahrenheit", 7380, type80(6, 0, 74.3f, 600.0f, "h   ", 4), {"74.3", "\u00B0F", "Temperature"}},
        {"VE is volts", 7380, type80(2, 0, 1.5f, 6.0f, "VE  ", 4), {"1.5", "V", "VDC"}},
        {"uF scales by 1000", 7380, type80(5, 0, 4700.0f, 6000.0f, "uF  ", 3), {"4.70", "uF", "CAP"}},
        {"mF scales by a million", 7380, type80(5, 0, 4.7e6f, 6e6f, "mF  ", 3), {"4.70", "mF", "CAP"}},
        {"nF stays", 7380, type80(5, 0, 47.0f, 60.0f, "nF  ", 3), {"47.00", "nF", "CAP"}},
        {"kHZ scales", 7380, type80(16, 0, 1500.0f, 6000.0f, "kHZ ", 3), {"1.50", "kHZ", "HZ"}},
        {"MHZ scales", 7380, type80(16, 0, 1.5e6f, 6e6f, "MHZ ", 3), {"1.50", "MHZ", "HZ"}},
        {"other units as they are", 7380, type80(3, 0, 12.5f, 60.0f, "mV~ ", 3), {"12.50", "mV~", "mVDC"}},
        {"00 pads like a blank", 7380, type80(3, 0, 12.5f, 60.0f, "m\0V=", 3), {"12.50", "mV=", "mVDC"}},
        {"no-break spaces around a unit are trimmed", 7380, type80(2, 0, 1.5f, 6.0f, "\xa0V\xa0 ", 4),
         {"1.5", "V", "VDC"}},
        {"no-break spaces around a known unit", 7380, type80(4, 0, 4700.0f, 6000.0f, "\xa0ko\xa0", 2),
         {"4.700", "K" + Ohm, "RES"}},
        {"a unit of blanks is empty", 7380, type80(2, 0, 1.5f, 6.0f, "    ", 4), {"1.5", "", "VDC"}},
        {"a unit of four letters", 7380, type80(2, 0, 1.5f, 6.0f, "VDCx", 4), {"1.5", "VDCx", "VDC"}},
        {"decimals code 5: six decimals", 7380, type80(2, 0, 1.2345f, 6.0f, "V   ", 5), {"1.234500", "V", "VDC"}},
        {"minus zero shows no sign", 7380, type80(2, 0, -0.0f, 6.0f, "V   ", 1), {"0.0000", "V", "VDC"}},
        {"hold, manual range, continuity", 7380, type80(4, 7, 1.0f, 6.0f, "o   ", 4),
         {"1.0", Ohm, "RES", "Manual Range", "", "", "", "HOLD", true}},
        {"unknown function code", 7380, type80(19, 0, 1.0f, 6.0f, "V   ", 4), {"1.0", "V", ""}},
        {"function code 25", 7380, type80(25, 0, 1.0f, 6.0f, "uA  ", 4), {"1.0", "uA", "DC+AC(uA)"}},
        {"type 81 max/min", 7380,
         RecordBuilder(0x81).byte(2, 2).byte(3, 1).number(4, 1.25f).number(20, 6.0f).unit(25, "V   ").byte(24, 0x02).bytes,
         {"1.250", "V", "VDC", "", "", "MAX", "MIN", "HOLD"}},
        {"type 81 uses bits 0-1 of its code", 7380,
         RecordBuilder(0x81).byte(2, 2).number(4, 1.25f).number(20, 6.0f).unit(25, "V   ").byte(24, 0x06).bytes,
         {"1.250", "V", "VDC", "", "", "MAX", "MIN"}},
        {"type 82 relative", 7380,
         RecordBuilder(0x82).byte(2, 2).byte(3, 4).number(12, -0.5f).number(16, 6.0f).unit(20, "V   ").byte(24, 3).bytes,
         {"-0.50", "V", "VDC", "Manual Range", "REL", "", "", "", true}},
        {"type 83 peak", 7380,
         RecordBuilder(0x83).byte(2, 1).byte(3, 6).number(4, 311.0f).number(20, 600.0f).unit(24, "V   ").byte(28, 1).bytes,
         {"311.0000", "V", "VAC", "Manual Range", "PEAK", "", "", "", true}},
        {"type 84 AC+DC never continuity", 7380,
         RecordBuilder(0x84).byte(2, 21).byte(3, 4).number(12, 5.5f).number(20, 60.0f).unit(16, "V   ").byte(24, 3).bytes,
         {"5.50", "V", "DC+AC(V)"}},
        {"type 85: reading at bytes 4-7", 7380,
         RecordBuilder(0x85).byte(2, 3).number(4, 229.5f).byte(11, 4).number(12, 600.0f).bytes,
         {"229.5", "", "VAC", "Manual Range", "", "", "", "HOLD"}},
        {"type 85 over range", 7380,
         RecordBuilder(0x85).number(4, 700.0f).byte(11, 4).number(12, 600.0f).bytes, {"OL", "", "VAC"}},
        {"type 86 on the 715: kHz", 715, RecordBuilder(0x86, 715).number(4, 1234.0f).bytes, {"1.23", "KHZ", "HZ"}},
        {"type 86 on the 715: Hz", 715, RecordBuilder(0x86, 715).number(4, 50.0f).bytes, {"50.000", "HZ", "HZ"}},
        {"type 86 on the 715: MHz", 715, RecordBuilder(0x86, 715).number(4, 600000.0f).bytes, {"0.60", "MHZ", "HZ"}},
        {"type 86 on the 715: small", 715, RecordBuilder(0x86, 715).number(4, 5.0f).bytes, {"5.0000", "HZ", "HZ"}},
        {"type 86 elsewhere: reading at bytes 4-7 too", 7380,
         RecordBuilder(0x86).byte(2, 1).number(4, 1234.0f).bytes, {"1.23", "KHZ", "HZ", "Auto Range", "", "", "", "HOLD"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The row's own device type must be used, because the finder needs the same record length
        // that the builder used.
        const auto records = parseChunks(c.deviceType, {c.record});
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0], expectedA0(c.expected));
    }
}

TEST(DecoderA0, UnknownTypeAndShortBlockGiveEmptyTexts)
{
    VK73Sprotocal decoder;
    // Type 87 is not a known layout, so the texts come back empty and the continuity flag false.
    decoder.ReleasePacket(QByteArray::fromHex("a087000000a1"));
    EXPECT_EQ(decoder.GetDatavalue(), QStringLiteral(""));
    EXPECT_EQ(decoder.GetFun(), QStringLiteral(""));
    EXPECT_FALSE(decoder.GetFlagCall());
    // A record cut short reads zeros past its end, never beyond.
    decoder.ReleasePacket(QByteArray::fromHex("a08002"));
    EXPECT_EQ(decoder.GetFun(), QStringLiteral("VDC"));
    EXPECT_EQ(decoder.GetDatavalue(), QStringLiteral("")); // decimals code 0
}

TEST(DecoderA0, NumbersIgnoreTheUserLocale)
{
    // The suite also runs under LC_ALL=de_DE.UTF-8; make sure here even where it is missing.
    const char *previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied into a string because a later setlocale call may overwrite the text that the returned
    // pointer refers to.
    const std::string saved = previous ? previous : "C";
    bool switched = false;
    // The first locale that is installed wins: once switched is true, the remaining names are not
    // tried. A failed call returns null and leaves the locale as it was.
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        switched = switched || std::setlocale(LC_NUMERIC, name) != nullptr;
    // Formatting that followed the C locale would write "1,2345" here, and later number parsing
    // would misread it.
    EXPECT_EQ(VK73Sprotocal::FloatToString(1.2345f, 4), QStringLiteral("1.2345"));
    // Zero decimals does not mean a whole number: it gives six decimals, which is where the six
    // decimals of code 5 in the table above come from.
    EXPECT_EQ(VK73Sprotocal::FloatToString(-1234.5f, 0), QStringLiteral("-1234.500000"));
    const auto records = parseChunks(7380, {type80(2, 0, 1.2345f, 6.0f, "V   ", 1)});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].dataValue, QStringLiteral("1.2345"));
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one.
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!switched)
        GTEST_LOG_(INFO) << "no comma locale installed; checked under the C locale only";
}

// A reading that is no finite number, or past any display, is over range with its sign kept
// (NaN has none: "OL"), in every record layout; never a number such as "nan" or 0.
TEST(DecoderA0, NonFiniteAndImplausibleReadingsAreOverRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The expected problem is listed beside the text because "OL" alone cannot tell a non-finite
    // reading from an implausible one, or from an ordinary overload, whose problem is None.
    struct Case
    {
        const char *what;
        int deviceType;
        QByteArray record;
        QString value;
        VK73Sprotocal::Problem problem;
    };
    using P = VK73Sprotocal::Problem;
    // Type 85 keeps its decimals code at byte 11, ahead of the limit at byte 12, and has no unit
    // text to set.
    auto type85 = [](float reading) {
        return RecordBuilder(0x85).number(4, reading).byte(11, 4).number(12, 600.0f).bytes;
    };
    // The type 82 value shown is the one at byte 12, not the one at byte 4 that most other types
    // use.
    auto type82 = [](float reading, float limit) {
        return RecordBuilder(0x82).byte(2, 2).number(12, reading).number(16, limit).unit(20, "V   ").byte(24, 3).bytes;
    };
    // A comparison with NaN is false, so a NaN limit does not turn 1.5 into an overload. An
    // infinite limit cannot be exceeded either, which leaves the bound on plausible values to
    // catch 3e30. That bound is also what catches -3e30, as the limit has no effect below zero. It
    // is applied after scaling: 4e9 with "Mo" is 4000 and passes, while 3e12 in a type 86 record
    // is still 3000000 as MHz and does not.
    const Case cases[] = {
        {"type 80 NaN", 7380, type80(2, 0, nan, 6.0f, "V   ", 1), "OL", P::NotFinite},
        {"type 80 -NaN", 7380, type80(2, 0, -nan, 6.0f, "V   ", 1), "OL", P::NotFinite},
        {"type 80 +inf", 7380, type80(2, 0, inf, 6.0f, "V   ", 1), "OL", P::NotFinite},
        {"type 80 -inf", 7380, type80(2, 0, -inf, 6.0f, "V   ", 1), "-OL", P::NotFinite},
        {"NaN limit: the reading stands", 7380, type80(2, 0, 1.5f, nan, "V   ", 1), "1.5000", P::None},
        {"infinite limit, huge reading", 7380, type80(2, 0, 3e30f, inf, "V   ", 1), "OL", P::Implausible},
        {"huge negative reading", 7380, type80(2, 0, -3e30f, 6.0f, "V   ", 1), "-OL", P::Implausible},
        {"just below the plausible bound", 7380, type80(2, 0, 99999.0f, inf, "V   ", 4), "99999.0", P::None},
        {"scaled before the bound", 7380, type80(4, 0, 4e9f, inf, "Mo  ", 2), "4000.000", P::None},
        {"type 82 -inf", 7380, type82(-inf, 6.0f), "-OL", P::NotFinite},
        {"type 85 NaN", 7380, type85(nan), "OL", P::NotFinite},
        {"type 85 -inf", 7380, type85(-inf), "-OL", P::NotFinite},
        {"type 86 NaN", 715, RecordBuilder(0x86, 715).number(4, nan).bytes, "OL", P::NotFinite},
        {"type 86 +inf", 715, RecordBuilder(0x86, 715).number(4, inf).bytes, "OL", P::NotFinite},
        {"type 86 -inf", 7380, RecordBuilder(0x86).number(4, -inf).bytes, "-OL", P::NotFinite},
        {"type 86 past any display", 715, RecordBuilder(0x86, 715).number(4, 3e12f).bytes, "OL", P::Implausible},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Decoded directly first, because problem() belongs to the decoder and is not part of the
        // reading that the finder delivers.
        VK73Sprotocal decoder;
        decoder.ReleasePacket(c.record);
        EXPECT_EQ(decoder.GetDatavalue(), c.value);
        EXPECT_EQ(decoder.problem(), c.problem);
        // The frame finder delivers them all.
        const auto records = parseChunks(c.deviceType, {c.record});
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].dataValue, c.value);
    }
}

// A unit text with a control byte is a damaged record: no reading from it, and the good
// records around it still arrive.
TEST(DecoderA0, ControlCharacterInTheUnitDropsTheRecord)
{
    // With code 1 this shows 1.5000, the text that later identifies the surviving records.
    const QByteArray good = type80(2, 0, 1.5f, 6.0f, "V   ", 1);
    // The samples cover both control ranges: those below a blank, 0x7f, and 0x85 from the range
    // just above it. Each fills the four unit bytes exactly.
    const char units[][5] = {"V\x01  ", "\x1b[2J", "V\x7f  ", "m\x85V ", "\x0aV  "};
    for (const auto &unit : units) {
        // Traced as hex, since the raw bytes would garble the test output; the length is given to
        // keep to the four unit bytes.
        SCOPED_TRACE(QByteArray(unit, 4).toHex().toStdString());
        const QByteArray bad = type80(2, 0, 1.5f, 6.0f, unit, 1);
        VK73Sprotocal decoder;
        decoder.ReleasePacket(bad);
        EXPECT_TRUE(decoder.isMalformed());
        // The damaged record sits between two good ones, so two results show that it was skipped
        // whole and that the finder picked up again at the next start marker.
        const auto records = parseChunks(7380, {good, bad, good});
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[1].dataValue, QStringLiteral("1.5000"));
    }
    // A meter that sends such records sends many: a dropped one is warned about once, then
    // each is a debug line; one shown as over range is told once, at debug level.
    LogCapture log;
    const QByteArray nanRecord = type80(2, 0, std::numeric_limits<float>::quiet_NaN(), 6.0f, "V   ", 1);
    const QByteArray bad = type80(2, 0, 1.5f, 6.0f, units[0], 1);
    // Three damaged and three NaN records alternate within a single stream. The damaged ones log
    // three messages, of which the first is a warning; the NaN ones log one between them, at debug
    // level. That leaves exactly one warning in the capture.
    parseChunks(7380, {bad, nanRecord, bad, nanRecord, good, bad, nanRecord});
    EXPECT_EQ(log.count(QStringLiteral("control character in its unit")), 3);
    EXPECT_EQ(log.count(QStringLiteral("shown as over range")), 1);
    EXPECT_EQ(log.countOfType(QtWarningMsg), 1);
    // Latin-1 letters above the control range are texts a unit may hold.
    VK73Sprotocal decoder;
    // 0xb5 lies above the second control range, which ends at 0x9f.
    decoder.ReleasePacket(type80(2, 0, 1.5f, 6.0f, "\xb5V  ", 1));
    EXPECT_FALSE(decoder.isMalformed());
}

// Records that would otherwise become a reading by accident give none, and are warned about
// once each kind: a damaged unit whatever the value (over range included), and a
// decimals code no display has (an empty text would be stored as a plausible 0).
TEST(DecoderA0, RecordsThatWouldReadAsANumberByAccidentAreDropped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    using P = VK73Sprotocal::Problem;
    // No text is expected here, since a malformed record must not reach the reading at all.
    struct Case
    {
        const char *what;
        QByteArray record;
        P problem;
    };
    // The code is the parameter because type 81 looks at its low two bits: 0x04 is not zero as a
    // byte, yet counts as code 0.
    auto type81 = [](int code) {
        return RecordBuilder(0x81).byte(2, 2).number(4, 1.25f).number(20, 6.0f).unit(25, "V   ").byte(24, code).bytes;
    };
    auto type85 = [](int code) {
        return RecordBuilder(0x85).byte(2, 3).number(4, 229.5f).byte(11, code).number(12, 600.0f).bytes;
    };
    // The order of the checks matters. A damaged unit is reported before a non-finite or
    // implausible value and before a bad decimals code; otherwise the NaN rows would come out as
    // "OL" and be delivered with a broken unit.
    const Case cases[] = {
        {"damaged unit, NaN", type80(2, 0, nan, 6.0f, "V\x1b[2", 1), P::UnitControlCharacter},
        {"damaged unit, +inf", type80(2, 0, inf, 6.0f, "V\x1b[2", 1), P::UnitControlCharacter},
        {"damaged unit, -inf", type80(2, 0, -inf, 6.0f, "V\x01  ", 1), P::UnitControlCharacter},
        {"damaged unit, past any display", type80(2, 0, 100000.0f, inf, "V\x7f  ", 1), P::UnitControlCharacter},
        {"damaged unit, bad decimals too", type80(2, 0, 1.5f, 6.0f, "V\x01  ", 0), P::UnitControlCharacter},
        {"decimals code 0", type80(2, 0, 1.5f, 6.0f, "V   ", 0), P::UnsupportedDecimals},
        {"decimals code 6", type80(2, 0, 1.5f, 6.0f, "V   ", 6), P::UnsupportedDecimals},
        {"decimals code 9", type80(2, 0, 1.5f, 6.0f, "V   ", 9), P::UnsupportedDecimals},
        {"decimals code 255", type80(2, 0, 1.5f, 6.0f, "V   ", 255), P::UnsupportedDecimals},
        {"type 81, code bits 0", type81(0x04), P::UnsupportedDecimals},
        {"type 85, code 0", type85(0), P::UnsupportedDecimals},
        {"type 85, code 255", type85(255), P::UnsupportedDecimals},
    };
    const QByteArray good = type80(2, 0, 1.5f, 6.0f, "V   ", 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VK73Sprotocal decoder;
        decoder.ReleasePacket(c.record);
        EXPECT_EQ(decoder.problem(), c.problem);
        EXPECT_TRUE(decoder.isMalformed());
        // Created after the direct decoding, so it counts just the messages of the stream that
        // follows.
        LogCapture log;
        // The bad record comes twice to tell the first message from the repeat. Each row expects a
        // warning of its own, so the warned-once state must not carry over from one parseChunks
        // call to the next.
        const auto records = parseChunks(7380, {good, c.record, good, c.record});
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].dataValue, QStringLiteral("1.5000"));
        EXPECT_EQ(records[1].dataValue, QStringLiteral("1.5000"));
        EXPECT_EQ(log.count(QStringLiteral("dropped:")), 2);
        EXPECT_EQ(log.countOfType(QtWarningMsg), 1); // the first; the second is a debug line
    }
    // The supported codes and an overload past the limit still read as before.
    for (int code = 1; code <= 5; ++code)
        EXPECT_EQ(parseChunks(7380, {type80(2, 0, 1.5f, 6.0f, "V   ", code)}).size(), 1u) << code;
    // Code 0 does no harm here: 7 is above the limit of 6, and "OL" needs no decimals, so the
    // record is kept. Checking the code before the limit would lose such overloads.
    const auto over = parseChunks(7380, {type80(2, 0, 7.0f, 6.0f, "V   ", 0)});
    ASSERT_EQ(over.size(), 1u);
    EXPECT_EQ(over[0].dataValue, QStringLiteral("OL"));
}
