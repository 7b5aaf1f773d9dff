// 7370 frames through the frame finder: one table of frames against the reading.
#include "ProtocolTestSupport.h"
#include "VK7370protocal.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace {

// The defaults make a plain volts frame: function 4 and divisor code 0x10, which divides by 10.
// Table rows fill the fields in this order, with the count last.
struct Bytes
{
    quint8 b3 = 4, b5 = 0, b6 = 0, b7 = 0, b8 = 0, b9 = 0x10;
    qint32 count = 0;
};

QByteArray frame7370(const Bytes &b)
{
    // Offsets that are not set below stay zero. The length of 50 is also what the simulator test
    // expects for each 7370 chunk.
    QByteArray f(50, '\0');
    f[0] = char(0xf0);
    f[1] = char(0xaa);
    f[2] = char(0x55);
    f[3] = char(b.b3);
    f[5] = char(b.b5);
    f[6] = char(b.b6);
    f[7] = char(b.b7);
    f[8] = char(b.b8);
    f[9] = char(b.b9);
    // The count is a signed 32-bit number in bytes 10 to 13, low byte first whatever the host's
    // byte order.
    qToLittleEndian<qint32>(b.count, f.data() + 10);
    return f;
}

// Unit and function are optional because the decoder leaves them absent for codes it does not
// know, which differs from an empty text. The sign texts are always present.
struct Expect
{
    QString value;
    std::optional<QString> unit;
    std::optional<QString> fun;
    QString autosign = QStringLiteral("");
    QString peak = QStringLiteral("");
    QString max = QStringLiteral("");
    QString min = QStringLiteral("");
    QString hold = QStringLiteral("");
    bool diode = false;
    bool call = false;
};

// AC or DC is not a field of its own here: dataACDC stays unset, and the kind shows up inside the
// unit and function texts, as in "mVAC".
ReadingRecord expected7370(const Expect &e)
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
    r.dataFlagDiode = e.diode;
    r.dataFlagCall = e.call;
    return r;
}

const QString Ohm = QStringLiteral("\u03A9");
const std::optional<QString> None = std::nullopt;

} // namespace

TEST(Decoder7370, FrameTable)
{
    // The high half of b9 picks the divisor: 0x10, 0x20, 0x40 and 0x80 stand for 10, 100, 1000 and
    // 10000. The digits are padded with zeros to five, so 123 over 10 reads 0012.3 and 29 over 100
    // reads 000.29. Going through floating point and cutting off could turn that 29 into 28.
    struct Case
    {
        const char *what;
        Bytes bytes;
        Expect expected;
    };
    // The lowest count has no positive qint32 counterpart, so its magnitude needs a wider or
    // unsigned type. Bit 0x08 of b9 means over range; the text is then six characters wide and
    // takes its minus from bit 0x10 of b5, not from the count. For function 8, bit 0x01 of b8 must
    // be set for any hertz unit: 0x03 gives KHz, 0x02 alone gives none, and the duty cycle bit in
    // b6 overrides both.
    const Case cases[] = {
        {"VDC, divisor 10", {4, 0x08, 0, 0, 0, 0x10, 123}, {"0012.3", "VDC", "VDC"}},
        {"negative, divisor 100", {4, 0x08, 0, 0, 0, 0x20, -123}, {"-001.23", "VDC", "VDC"}},
        {"digits exactly", {4, 0x08, 0, 0, 0, 0x20, 29}, {"000.29", "VDC", "VDC"}},
        {"divisor 1000", {4, 0, 0, 0, 0, 0x40, 1234}, {"01.234", "V", "V"}},
        {"divisor 10000", {4, 0, 0, 0, 0, 0x80, 12345}, {"1.2345", "V", "V"}},
        {"first field takes the rest", {4, 0, 0, 0, 0, 0x10, 123456}, {"12345.6", "V", "V"}},
        {"unknown divisor: empty", {4, 0, 0, 0, 0, 0x30, 123}, {"", "V", "V"}},
        {"unknown divisor, negative: minus alone", {4, 0, 0, 0, 0, 0x00, -5}, {"-", "V", "V"}},
        {"most negative count", {4, 0, 0, 0, 0, 0x10, std::numeric_limits<qint32>::min()},
         {"-214748364.8", "V", "V"}},
        {"over range", {4, 0, 0, 0, 0, 0x18, 123}, {"    OL", "V", "V"}},
        {"negative over range", {4, 0x10, 0, 0, 0, 0x18, 123}, {"   -OL", "V", "V"}},
        {"AC wins only without DC", {1, 0x20, 0, 0, 0, 0x10, 1}, {"0000.1", "uAAC", "uAAC"}},
        {"DC wins over AC", {2, 0x28, 0, 0, 0, 0x10, 1}, {"0000.1", "mADC", "mADC"}},
        {"amperes", {3, 0x08, 0, 0, 0, 0x10, 1}, {"0000.1", "ADC", "ADC"}},
        {"milli volts AC", {5, 0x20, 0, 0, 0, 0x10, 1}, {"0000.1", "mVAC", "mVAC"}},
        {"resistance", {6, 0, 0, 0, 0, 0x10, 1}, {"0000.1", Ohm, "RBD"}},
        {"kilo ohm", {6, 0, 0, 0x10, 0, 0x10, 1}, {"0000.1", "K" + Ohm, "RBD"}},
        {"mega ohm wins", {6, 0, 0, 0x30, 0, 0x10, 1}, {"0000.1", "M" + Ohm, "RBD"}},
        {"continuity", {6, 0, 0, 0, 0, 0x11, 1}, {"0000.1", Ohm, "RBD", "", "", "", "", "", false, true}},
        {"diode", {6, 0, 0, 0, 0, 0x12, 1}, {"0000.1", "V", "RBD", "", "", "", "", "", true, false}},
        {"ohm sub-mode 3: no unit", {6, 0, 0, 0, 0, 0x13, 1}, {"0000.1", None, "RBD"}},
        {"capacitance mF", {7, 0, 0, 0, 0, 0x10, 1}, {"0000.1", "mF", "CAP"}},
        {"capacitance nF", {7, 0, 0, 0, 0x10, 0x10, 1}, {"0000.1", "nF", "CAP"}},
        {"capacitance uF wins", {7, 0, 0, 0, 0x30, 0x10, 1}, {"0000.1", "uF", "CAP"}},
        {"hertz", {8, 0, 0, 0, 0x01, 0x10, 1}, {"0000.1", "Hz", "Hz%"}},
        {"kilohertz", {8, 0, 0, 0, 0x03, 0x10, 1}, {"0000.1", "KHz", "Hz%"}},
        {"megahertz", {8, 0, 0, 0, 0x05, 0x10, 1}, {"0000.1", "MHz", "Hz%"}},
        {"duty cycle wins", {8, 0, 0x01, 0, 0x03, 0x10, 1}, {"0000.1", "%", "Hz%"}},
        {"frequency without unit bits", {8, 0, 0, 0, 0x02, 0x10, 1}, {"0000.1", None, "Hz%"}},
        {"Celsius", {9, 0, 0, 0x80, 0, 0x10, 1}, {"0000.1", "\u00B0C", "Temperature"}},
        {"Fahrenheit wins", {9, 0, 0, 0xc0, 0, 0x10, 1}, {"0000.1", "\u00B0F", "Temperature"}},
        {"temperature without unit bits", {9, 0, 0, 0, 0, 0x10, 1}, {"0000.1", None, "Temperature"}},
        {"unknown function: no unit, no function", {0, 0, 0, 0, 0, 0x10, 1}, {"0000.1", None, None}},
        {"function 10", {10, 0, 0, 0, 0, 0x10, 1}, {"0000.1", None, None}},
        {"symbols", {4, 0x03, 0xe0, 0, 0, 0x10, 1}, {"0000.1", "V", "V", "AUTO", "PEAK", "MAX", "MIN", "HOLD"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The bytes go through the frame finder, so a row also fails when a good frame is not
        // recognised.
        const auto records = parseChunks(7370, {frame7370(c.bytes)});
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0], expected7370(c.expected));
    }
}

TEST(Decoder7370, ShortBlockReadsAsZeroFilled)
{
    VK7370protocal decoder;
    // Four bytes reach only as far as the function code 4, hence the unit V. Byte 9 then reads as
    // zero, which matches no divisor, and the value is empty; a count of zero adds no minus
    // either.
    decoder.ReleasePacket(QByteArray::fromHex("f0aa5504"));
    EXPECT_EQ(decoder.GetDatavalue(), QString());
    EXPECT_EQ(decoder.GetUnit(), QStringLiteral("V"));
}
