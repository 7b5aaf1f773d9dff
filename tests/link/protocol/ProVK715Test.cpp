/*
 * Builds VK715 records in memory and checks which of them the reader accepts and what texts it
 * makes of their floats. A record starts as zero bytes between its frame bytes, then floats and a
 * four-character unit text are written at the offsets that record type uses. A proVK715 built from
 * the bytes is read back through testdata(). Type and length matching come first, then the layouts
 * of four record types, then the number and unit formatting without a record.
 */
#include "LogCapture.h"
#include "proVK715.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <limits>

namespace {

// The bytes between the type and the closing 0xa1 stay zero, so a float the test does not put
// reads as 0. With length 27 the end byte is at index 26. A length below 3 would let the end byte
// overwrite the type.
QByteArray record(int type, int length)
{
    QByteArray r(length, '\0');
    r[0] = char(0xa0);
    r[1] = char(type);
    r[length - 1] = char(0xa1);
    return r;
}

void put(QByteArray &r, int offset, float v)
{
    qToLittleEndian<float>(v, r.data() + offset);
}

// Taking the array by reference makes the compiler demand four characters plus the terminator, so
// a unit must be padded with spaces, as in "ko  ".
void putText(QByteArray &r, int offset, const char (&t)[5])
{
    for (int k = 0; k < 4; ++k)
        r[offset + k] = t[k];
}

} // namespace

TEST(ProVK715, AcceptsOnlyKnownKindsWithTheirLengths)
{
    LogCapture log;
    struct Case { int type; int length; bool accepted; int kind; };
    // A type counts only with its own length: 0x80 passes with 27 bytes and fails with 28. The
    // kind is not the type's low digit, as 0x86 gives 5.
    const Case cases[] = {
        {0x80, 27, true, 0}, {0x81, 59, true, 1}, {0x82, 35, true, 2}, {0x83, 47, true, 3},
        {0x84, 36, true, 4}, {0x86, 30, true, 5}, {0x85, 34, false, -1}, {0x80, 28, false, -1},
        {0x86, 21, false, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        const QByteArray r = record(c.type, c.length);
        EXPECT_EQ(proVK715::getDataType(reinterpret_cast<const quint8 *>(r.constData()), r.size()), c.kind);
        // Cleared here so that only lines from initFromData below are counted.
        log.clear();
        proVK715 reader;
        EXPECT_EQ(reader.initFromData(r), c.accepted);
        EXPECT_EQ(log.contains(QStringLiteral("not vk715 data!")), !c.accepted);
    }
    QByteArray notA0 = record(0x80, 27);
    notA0[0] = char(0xb0);
    EXPECT_FALSE(proVK715::is715RevData(notA0));
    // A null pointer must give -1 without being read.
    EXPECT_EQ(proVK715::getDataType(nullptr, 2), -1);
}

TEST(ProVK715, Readings)
{
    {
        // The float at offset 4 (7) exceeds the one at offset 8 (6), so the value shows as
        // overload "0L".
        QByteArray r = record(0x80, 27);
        put(r, 4, 7.0f);
        put(r, 8, 6.0f);
        putText(r, 12, "ko  ");
        proVK715 reader(r);
        EXPECT_EQ(reader.testdata().value, QStringLiteral("0L"));
        EXPECT_EQ(reader.testdata().unit, QStringLiteral("k\u03A9  "));
        EXPECT_EQ(reader.testdata().data_type, 0);
    }
    {
        // The float at offset 20 is the limit here: the 100 at offset 16 is above 60 and turns
        // into "0L", while 12.5, 13 and 3 are shown.
        QByteArray r = record(0x81, 59);
        put(r, 4, 12.5f);
        put(r, 8, 13.0f);
        put(r, 12, 3.0f);
        put(r, 16, 100.0f);
        put(r, 20, 60.0f);
        putText(r, 25, "VE  ");
        proVK715 reader(r);
        const auto &t = reader.testdata();
        EXPECT_EQ(t.data_type, 1);
        EXPECT_EQ(t.value, QStringLiteral("12.5"));
        EXPECT_EQ(t.value1, QStringLiteral("MAX      13    V  "));
        EXPECT_EQ(t.value2, QStringLiteral("AVG      0L    V  "));
        EXPECT_EQ(t.value3, QStringLiteral("MIN      3    V  "));
        EXPECT_EQ(t.unit, QStringLiteral("V  "));
    }
    {
        // In this layout the main value comes from offset 12, value3 from offset 4 and value2 from
        // offset 8, where 0.00001 rounds to "0".
        QByteArray r = record(0x84, 36);
        put(r, 4, 1.25f);
        put(r, 8, 0.00001f);
        put(r, 12, 2.0f);
        putText(r, 16, "s   ");
        put(r, 20, 60.0f);
        proVK715 reader(r);
        const auto &t = reader.testdata();
        EXPECT_EQ(t.value, QStringLiteral("2"));
        EXPECT_EQ(t.value2, QString(14, u' ') + QStringLiteral("0     \u2103~"));
        EXPECT_EQ(t.value3, QString(14, u' ') + QStringLiteral("1.25     \u2103="));
    }
    {
        QByteArray r = record(0x86, 30);
        put(r, 4, 50.0f);
        put(r, 8, 0.25f);
        put(r, 12, 20.0f);
        putText(r, 16, "ms  ");
        proVK715 reader(r);
        EXPECT_EQ(reader.testdata().unit, QStringLiteral("Hz"));
        EXPECT_EQ(reader.testdata().value2, QString(14, u' ') + QStringLiteral("20     ms  "));
        EXPECT_EQ(reader.testdata().value3, QString(14, u' ') + QStringLiteral("25     %"));
        // With this bit set in byte 3 the value2 text goes empty, while the main value still reads
        // 50.
        r[3] = 0x10;
        proVK715 quiet(r);
        EXPECT_EQ(quiet.testdata().value2, QStringLiteral(""));
        EXPECT_EQ(quiet.testdata().value, QStringLiteral("50"));
    }
}

TEST(ProVK715, FloatStringFormat)
{
    EXPECT_EQ(proVK715::floatStringFormat(0.0f), QStringLiteral("0"));
    EXPECT_EQ(proVK715::floatStringFormat(12.5f), QStringLiteral("12.5"));
    EXPECT_EQ(proVK715::floatStringFormat(3.0f), QStringLiteral("3"));
    // Dropping trailing zeros must not reach the digits before the decimal point, or 100 would
    // become 1.
    EXPECT_EQ(proVK715::floatStringFormat(100.0f), QStringLiteral("100"));
    EXPECT_EQ(proVK715::floatStringFormat(0.00001f), QStringLiteral("0"));
    EXPECT_EQ(proVK715::floatStringFormat(std::numeric_limits<float>::quiet_NaN()), QStringLiteral("0L"));
    EXPECT_EQ(proVK715::floatStringFormat(std::numeric_limits<float>::infinity()), QStringLiteral("0L"));
    EXPECT_EQ(proVK715::floatStringFormat(-std::numeric_limits<float>::infinity()), QStringLiteral("-0L"));
    // The letter o becomes the ohm sign, @ and E are removed, and the space stays.
    EXPECT_EQ(proVK715::subUnitString(QStringLiteral("o@ E")), QStringLiteral("\u03A9 "));
}
