// 7140 frames through the frame finder: one table of data bytes against the reading.
#include "LogCapture.h"
#include "ProtocolTestSupport.h"
#include "protocal7140b.h"

#include <gtest/gtest.h>

namespace {

// This is the Greek capital omega, U+03A9. The separate ohm sign U+2126 looks alike but would not
// compare equal.
const QString Ohm = QStringLiteral("\u03A9");

// Fills a whole record, because the tests compare records as a unit. The signs and flags that no
// row sets are fixed here as empty or false, so a decoder that set one of them by mistake would
// fail every row.
ReadingRecord expected7140(const QString &value, const QString &unit, const QString &fun,
                           const QString &hold = QStringLiteral(""))
{
    ReadingRecord r;
    r.dataValue = value;
    r.dataUnit = unit;
    r.dataFun = fun;
    r.dataAutosign = r.dataPeaksign = r.dataMaxsign = r.dataMinsign = QStringLiteral("");
    r.dataHoldsign = hold;
    r.dataFlagDiode = false;
    r.dataFlagCall = false;
    return r;
}

} // namespace

// Each row sends one complete frame and compares the full reading, so number, unit, function and
// symbols are checked together.
TEST(Decoder7140, FrameTable)
{
    struct Case
    {
        const char *what;
        QByteArray frame;
        ReadingRecord expected;
    };
    // Bytes 1 and 2 of the frame data form N, high byte first: 0x04, 0xd2 is 1234. N is padded to
    // five digits before the point goes in, so 01234 with 2 decimals reads 012.34. The sample
    // frame carries its data in the low halves of its bytes: paired up they start 00 00 25, so N
    // is 0x25 = 37. Over range depends on the function as well as on N: 0xa479 = 42105 is .0L in
    // an ohm range but 4.2105 in a volt range.
    const Case cases[] = {
        {"sample frame: N 37, 4 decimals", hexBytes("102030405265708190a0b0c0ddea"),
         expected7140("0.0037", "V", "ACV")},
        {"N 1234, 2 decimals", frame7140({0, 0x04, 0xd2, 0x00, 0x00, 0}), expected7140("012.34", "V", "ACV")},
        {"N 12345, 1 decimal", frame7140({0, 0x30, 0x39, 0x00, 0x04, 0}), expected7140("1234.5", "\u00B0C", "Temp")},
        {"N 5, 3 decimals", frame7140({0, 0x00, 0x05, 0x00, 0x05, 0}), expected7140("00.005", "A", "DCA")},
        {"minus sign", frame7140({0, 0x04, 0xd2, 0x10, 0x00, 0}), expected7140("-012.34", "V", "ACV")},
        {"4.2105 in an ohm range is over range", frame7140({0, 0xa4, 0x79, 0x01, 0x03, 0}),
         expected7140(".0L", " M" + Ohm, "RES")},
        {"4.2105 in a volt range is a value", frame7140({0, 0xa4, 0x79, 0x01, 0x01, 0}),
         expected7140("4.2105", "V", "DCV")},
        {"1346.0 in Celsius is over range", frame7140({0, 0x34, 0x94, 0x00, 0x04, 0}),
         expected7140("0L.", "\u00B0C", "Temp")},
        {"2454.8 in Fahrenheit is over range", frame7140({0, 0x5f, 0xe4, 0x00, 0x14, 0}),
         expected7140("0L.", "\u00B0F", "Temp")},
        {"AC+DC symbol then HOLD", frame7140({0, 0x04, 0xd2, 0x80, 0x00, 0x80}),
         expected7140("012.34", "V", "ACV", "AC+DCHOLD")},
        {"REL symbol", frame7140({0, 0x04, 0xd2, 0x00, 0x00, 0x40}), expected7140("012.34", "V", "ACV", "REL")},
        {"Range symbol", frame7140({0, 0x04, 0xd2, 0x00, 0x00, 0x20}), expected7140("012.34", "V", "ACV", "Range")},
        {"Peak symbol", frame7140({0, 0x04, 0xd2, 0x00, 0x00, 0x10}), expected7140("012.34", "V", "ACV", "Peak")},
        {"HOLD beats REL", frame7140({0, 0x04, 0xd2, 0x00, 0x00, 0xc0}), expected7140("012.34", "V", "ACV", "HOLD")},
        {"unknown function code: no texts, no decimals", frame7140({0, 0x00, 0x25, 0x00, 0x0a, 0}),
         expected7140("00037.", "", "")},
        {"range without a cell", frame7140({0, 0x00, 0x25, 0x00, 0x31, 0}), expected7140("00037.", "", "")},
        {"point index past a short table gives 0 decimals", frame7140({0, 0x00, 0x25, 0x02, 0x09, 0}),
         expected7140("00037.", "mV", "DCV")},
        {"micro ampere", frame7140({0, 0x00, 0x25, 0x00, 0x08, 0}), expected7140("000.37", "\u03BCA", "DCA")},
        {"capacitance", frame7140({0, 0x00, 0x25, 0x00, 0x33, 0}), expected7140("0.0037", "nF", "CAP")},
        {"4-20 mA", frame7140({0, 0x00, 0x25, 0x00, 0x07, 0}), expected7140("000.37", "%", "4~20mA")},
        {"diode", frame7140({0, 0x00, 0x25, 0x01, 0x13, 0}), expected7140("0.0037", "V", "Diode")},
        {"beep", frame7140({0, 0x00, 0x25, 0x00, 0x23, 0}), expected7140("000.37", Ohm, "Beep")},
        {"five digits need no padding", frame7140({0, 0xff, 0xff, 0x00, 0x01, 0}), expected7140("655.35", "V", "DCV")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto records = parseChunks(7380, {c.frame});
        // ASSERT ends the test here when the count is wrong, so records[0] is never read from an
        // empty result.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0], c.expected);
    }
}

// Follows one bad frame through the decoder, the frame finder and the receive buffer.
TEST(Decoder7140, FailedCheckDeliversNothingAndIsLogged)
{
    LogCapture log;
    // The data is that of the 1234 row in FrameTable; only the extra argument 1 makes the check
    // fail, so the empty texts below cannot come from unusual data.
    const QByteArray bad = frame7140({0, 0x04, 0xd2, 0x00, 0x00, 0}, 1);
    // The decoder itself keeps its initial values.
    const protocal7140b decoder(reinterpret_cast<const quint8 *>(bad.constData()));
    EXPECT_FALSE(decoder.checkPassed());
    EXPECT_EQ(decoder.getDataValue(), QStringLiteral(""));
    EXPECT_EQ(decoder.getUnit(), QStringLiteral(""));
    EXPECT_EQ(decoder.getFun(), QStringLiteral(""));
    // The finder delivers no reading: an empty unit would end a recording downstream.
    EXPECT_TRUE(parseChunks(7380, {bad}).empty());
    // The capture was opened before both the direct decode and parseChunks, so this holds
    // whichever of them writes the line.
    EXPECT_TRUE(log.contains(QStringLiteral("7140 frame fails its check")));
    // And it is not left in the buffer either.
    devicetype = 7380;
    // Feeds a manager directly, because its buffer has to be looked at after the frame. Leftover
    // bytes would stand in front of whatever arrives next.
    BTDataManager manager;
    manager.parseData(bad);
    EXPECT_TRUE(manager.receiveDataString().isEmpty());
}

// The frame is recognised by its bytes and not by the selected model, so the same sample has to
// give one reading for each type, 0 included.
TEST(Decoder7140, TakenWhateverTheModel)
{
    for (int type : {0, 7370, 7380, 715, 7140, 7260, 1000}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(parseChunks(type, {hexBytes("102030405265708190a0b0c0ddea")}).size(), 1u);
    }
}
