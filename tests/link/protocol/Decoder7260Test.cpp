// 7260 frames through the frame finder: one table of frames against the reading.
#include "ProtocolTestSupport.h"
#include "protocal7260b.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Sign, four digit characters, point code and the four status bytes.
QByteArray frame7260(const char *display, char point, quint8 s1, quint8 s2, quint8 s3, quint8 s4)
{
    // Takes exactly five bytes, sign included, so every literal passed here needs at least five
    // characters.
    QByteArray f(display, 5);
    f += '0';
    // The point code lands at offset 6, and the four status bytes follow at offsets 7 to 10.
    f += point;
    f += char(s1);
    f += char(s2);
    f += char(s3);
    f += char(s4);
    // Appended as a single char, so the zero byte counts towards the length, where an empty string
    // literal would add nothing. It puts CR at offset 12 and LF at offset 13, the byte that the CR
    // LF test below overwrites.
    f += '\0';
    f += "\r\n";
    return f;
}

// The sign texts default to present but empty, while acdc defaults to absent: a frame with neither
// the AC nor the DC bit yields no kind at all, not an empty one.
struct Expect
{
    QString value;
    QString unit;
    std::optional<QString> acdc = std::nullopt;
    QString autosign = QStringLiteral("");
    QString maxsign = QStringLiteral("");
    QString minsign = QStringLiteral("");
    QString hold = QStringLiteral("");
    bool diode = false;
    bool call = false;
};

ReadingRecord expected7260(const Expect &e)
{
    ReadingRecord r;
    r.dataValue = e.value;
    r.dataUnit = e.unit;
    // This is the four-letter text, not a missing value; the decoder reports it for each frame of
    // the table, whatever the unit.
    r.dataFun = QStringLiteral("NULL");
    r.dataAutosign = e.autosign;
    r.dataMaxsign = e.maxsign;
    r.dataMinsign = e.minsign;
    r.dataHoldsign = e.hold;
    r.dataACDC = e.acdc;
    r.dataFlagDiode = e.diode;
    r.dataFlagCall = e.call;
    return r;
}

} // namespace

TEST(Decoder7260, FrameTable)
{
    const QString ohm = QStringLiteral("\u03A9");
    struct Case
    {
        const char *what;
        QByteArray frame;
        Expect expected;
    };
    // The point code counts digits before the point for 1 to 3, so "+1234" with '2' gives 12.34;
    // '4' acts like '3', and other codes give no point. An overload, ?0:? on the display, becomes
    // 0L with the point placed by the same code: .0L, 0.L, 0L. for 1 to 3, and none for 4. The
    // unit is a prefix and a base joined: 0x40 in the third status byte and 0x80 in the fourth
    // give "mV".
    const Case cases[] = {
        {"DC volts", frame7260("+1234", '2', 0x10, 0, 0, 0x80), {"12.34", "V", QStringLiteral("DC")}},
        {"minus sign, point code 4", frame7260("-0456", '4', 0, 0, 0, 0x80), {"-045.6", "V"}},
        {"point code 3", frame7260("-0456", '3', 0, 0, 0, 0x80), {"-045.6", "V"}},
        {"point code 1", frame7260("+1234", '1', 0, 0, 0, 0x80), {"1.234", "V"}},
        {"no point", frame7260("+1234", '0', 0, 0, 0, 0x80), {"1234", "V"}},
        {"unknown point code", frame7260("+1234", '7', 0, 0, 0, 0x80), {"1234", "V"}},
        {"over range, code 0", frame7260("+?0:?", '0', 0, 0, 0, 0x80), {"0L", "V"}},
        {"over range ignores the sign", frame7260("-?0:?", '1', 0, 0, 0, 0x80), {".0L", "V"}},
        {"over range, code 2", frame7260("+?0:?", '2', 0, 0, 0, 0x80), {"0.L", "V"}},
        {"over range, code 3", frame7260("+?0:?", '3', 0, 0, 0, 0x80), {"0L.", "V"}},
        {"over range, code 4", frame7260("+?0:?", '4', 0, 0, 0, 0x80), {"0L", "V"}},
        {"milli volts", frame7260("+1234", '2', 0, 0, 0x40, 0x80), {"12.34", "mV"}},
        {"percent alone", frame7260("+1234", '2', 0, 0, 0x02, 0x00), {"12.34", "%"}},
        {"percent beats kilo and joins a base", frame7260("+1234", '2', 0, 0, 0x22, 0x80), {"12.34", "%V"}},
        {"kilo ohm", frame7260("+1234", '2', 0, 0, 0x20, 0x20), {"12.34", "k" + ohm}},
        {"nano farad", frame7260("+1234", '2', 0, 0x02, 0, 0x04), {"12.34", "nF"}},
        {"n with milli", frame7260("+1234", '2', 0, 0x02, 0x40, 0x04), {"12.34", "nmF"}},
        {"micro ampere", frame7260("+1234", '2', 0, 0, 0x80, 0x40), {"12.34", "\u03BCA"}},
        {"mega beats kilo", frame7260("+1234", '2', 0, 0, 0x30, 0x20), {"12.34", "M" + ohm}},
        {"Fahrenheit beats Celsius", frame7260("+0234", '3', 0, 0, 0, 0x03), {"023.4", "\u00B0F"}},
        {"hertz", frame7260("+5000", '3', 0, 0, 0, 0x08), {"500.0", "Hz"}},
        {"hFE", frame7260("+0123", '0', 0, 0, 0, 0x10), {"0123", "hFE"}},
        {"no unit", frame7260("+0123", '0', 0, 0, 0, 0x00), {"0123", ""}},
        {"AC", frame7260("+1234", '2', 0x08, 0, 0, 0x80), {"12.34", "V", QStringLiteral("AC")}},
        {"AC and DC: DC wins", frame7260("+1234", '2', 0x18, 0, 0, 0x80), {"12.34", "V", QStringLiteral("DC")}},
        {"symbols", frame7260("+1234", '2', 0x22, 0x30, 0x0c, 0x80),
         {"12.34", "V", std::nullopt, "AUTO", "MAX", "MIN", "HOLD", true, true}},
        {"blanks and the overload's characters copied as they are", frame7260("+ 1;?", '0', 0, 0, 0, 0x80), {" 1;?", "V"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto records = parseChunks(7380, {c.frame});
        // Stops the test here when the count is off, because the next lines index the first
        // record.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0], expected7260(c.expected));
        // The 7260 reading leaves the peak sign absent, unlike the other two decoders, which give
        // an empty text.
        EXPECT_FALSE(records[0].dataPeaksign.has_value());
    }
}

TEST(Decoder7260, DisplayBytesAreCopiedAsTheyAre)
{
    // The decoder copies what it is given; the stream takes only display characters.
    struct Case { QByteArray frame; QString value; };
    // The literal is split after \xb5 because a hex escape swallows every hex digit that follows,
    // and '4' is one. The byte comes out as U+00B5, so the decoder reads bytes as Latin-1.
    const Case cases[] = {
        {frame7260("+1A3 ", '0', 0, 0, 0, 0x80), QStringLiteral("1A3 ")},
        {frame7260("+12\xb5" "4", '0', 0, 0, 0, 0x80), QStringLiteral("12\u00B54")},
    };
    for (const Case &c : cases) {
        // The decoder gets a bare pointer without a length, so its caller must hand it a whole
        // frame. That is the frame finder's job in normal use.
        EXPECT_EQ(protocal7260b(reinterpret_cast<const quint8 *>(c.frame.constData())).getValue(), c.value);
        EXPECT_TRUE(parseChunks(7380, {c.frame}).empty());
    }
}

TEST(Decoder7260, OnlySignedFramesEndingInCrLfAreTaken)
{
    // Each frame is a good one with a single byte changed, so a refusal can be put down to that
    // byte alone.
    QByteArray noSign = frame7260("+1234", '2', 0x10, 0, 0, 0x80);
    noSign[0] = ' ';
    QByteArray noCrLf = frame7260("+1234", '2', 0x10, 0, 0, 0x80);
    noCrLf[13] = '\r';
    for (const QByteArray &f : {noSign, noCrLf}) {
        // The device type is a global, set before the manager sees any data. The manager is built
        // by hand here, not through parseChunks, because its leftover buffer is checked
        // afterwards.
        devicetype = 7380;
        BTDataManager manager;
        Collector collector(manager);
        manager.parseData(f);
        EXPECT_TRUE(collector.records.empty());
        // No start of any frame either: nothing is kept.
        EXPECT_EQ(manager.receiveDataString(), QString());
    }
}
