/*
 * Checks how a reply's data bytes are split into named values. A command map names the fields,
 * each a range of hex digits, and a field may hold bit entries of its own. decode() is run over
 * the same two bytes in the number, raw and hex forms, which differ in what they return for a
 * field. The remaining tests cover whole-byte fields, the data length entry, very large numbers
 * and the small helper functions.
 */
#include "CodecTestSupport.h"
#include "ReplyDecoder.h"

#include <gtest/gtest.h>

#include <limits>

using namespace codectest;
using Form = ReplyDecoder::Form;

namespace {

// As hex digits this is 1, 2, 3, 4 at indexes 0 to 3, and the closing > follows at index 4.
const QByteArray data1234 = QByteArray::fromHex("1234");

// Wraps one field in a command under the name f and returns its value, or an invalid QVariant when
// decode() left the field out.
QVariant decoded(const QVariantMap &field, Form form, const QByteArray &data = data1234)
{
    return ReplyDecoder::decode(QVariantMap{{QStringLiteral("f"), field}}, data, form).value(QStringLiteral("f"));
}

} // namespace

TEST(ReplyDecoder, FieldRangesInEveryForm)
{
    struct Case
    {
        const char *what;
        // Digit indexes, both inclusive: 1 to 2 picks "23".
        qlonglong begin, end;
        QVariant number;  // number and raw decoders (field not marked raw)
        QVariant hex;
    };
    const QVariant absent;
    // The number form reads the digits as hex and shows them in decimal: "23" is 0x23, or 35. A
    // closing > does not add to the number, so "34>" gives 52 and ">" alone 0. Index 4 is the last
    // one allowed; a range reaching 5 drops the whole field instead of being shortened.
    const Case cases[] = {
        {"whole data", 0, 3, QStringLiteral("4660"), QStringLiteral("1234")},
        {"middle digits", 1, 2, QStringLiteral("35"), QStringLiteral("23")},
        {"closing > ends the reading", 2, 4, QStringLiteral("52"), QStringLiteral("34>")},
        {"only the >", 4, 4, QStringLiteral("0"), QStringLiteral(">")},
        {"one digit", 2, 2, QStringLiteral("3"), QStringLiteral("3")},
        {"beyond the data is left out", 6, 7, absent, absent},
        {"end one past the >", 3, 5, absent, absent},
        {"empty field is left out", 3, 2, absent, absent},
        {"negative begin is left out", -1, 1, absent, absent},
        {"huge end is left out", 0, std::numeric_limits<qlonglong>::max(), absent, absent},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QVariantMap f = recvField(c.begin, c.end);
        EXPECT_EQ(decoded(f, Form::Number), c.number);
        // For a field not marked raw, the raw form must give the same number text.
        EXPECT_EQ(decoded(f, Form::Raw), c.number);
        EXPECT_EQ(decoded(f, Form::Hex), c.hex);
    }
}

TEST(ReplyDecoder, BitFieldsComeFromTheFieldsFirstByte)
{
    struct Case
    {
        const char *what;
        qlonglong begin, end, beginBit, endBit;
        QVariant expected;
    };
    // Bits count from the lowest, both ends inclusive, so bits 4 to 7 of 0x12 give 1. A width over
    // eight or below one gives "0", while a field outside the data gives no entry. The extreme
    // limits would overflow a plain end - begin + 1, so they must be caught before that sum.
    const Case cases[] = {
        {"high half of 0x12", 0, 1, 4, 7, QStringLiteral("1")},
        {"low half of 0x12", 0, 1, 0, 3, QStringLiteral("2")},
        {"bit 1", 0, 1, 1, 1, QStringLiteral("1")},
        {"width 9", 0, 1, 0, 8, QStringLiteral("0")},
        {"begin bit 9", 0, 1, 9, 9, QStringLiteral("0")},
        {"negative width", 0, 1, 5, 2, QStringLiteral("0")},
        {"byte begin / 2: field from digit 3 reads byte 1 (0x34)", 3, 4, 4, 7, QStringLiteral("3")},
        {"one digit field reads 0", 2, 2, 0, 7, QStringLiteral("0")},
        {"field beyond the data has none", 6, 7, 0, 7, QVariant()},
        {"hostile begin bit", 0, 1, std::numeric_limits<qlonglong>::min(), 0, QStringLiteral("0")},
        {"hostile end bit", 0, 1, 0, std::numeric_limits<qlonglong>::max(), QStringLiteral("0")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QVariantMap cmd{{QStringLiteral("status"), recvField(c.begin, c.end, {{QStringLiteral("power"), bit(c.beginBit, c.endBit)}})}};
        for (Form form : {Form::Number, Form::Raw}) {
            // A bit's result is stored under the field name, a hyphen and the bit name.
            const QVariantMap r = ReplyDecoder::decode(cmd, data1234, form);
            EXPECT_EQ(r.value(QStringLiteral("status-power")), c.expected);
        }
    }
    // A bit entry of the wrong kind stops there; earlier ones stay, the field still reads.
    const QVariantMap cmd{{QStringLiteral("s"),
                           recvField(0, 1, {{QStringLiteral("a"), bit(0, 3)}, {QStringLiteral("b"), 7},
                                            {QStringLiteral("c"), bit(4, 7)}})}};
    // The names are also in sorted order, so a map walked by key meets the bad entry b between the
    // good ones a and c.
    const QVariantMap r = ReplyDecoder::decode(cmd, data1234, Form::Number);
    EXPECT_EQ(r.value(QStringLiteral("s-a")), QStringLiteral("2"));
    EXPECT_FALSE(r.contains(QStringLiteral("s-c")));
    EXPECT_EQ(r.value(QStringLiteral("s")), QStringLiteral("18"));
}

TEST(ReplyDecoder, RawFieldsAndDataLength)
{
    // A field marked raw yields the bytes themselves, which takes an even number of hex digits.
    EXPECT_EQ(decoded(recvField(0, 3, {}, true), Form::Raw), QByteArray::fromHex("1234"));
    EXPECT_EQ(decoded(recvField(0, 2, {}, true), Form::Raw), QVariant());  // three digits
    EXPECT_EQ(decoded(recvField(3, 4, {}, true), Form::Raw), QVariant());  // "4>" is no byte
    EXPECT_EQ(decoded(recvField(6, 7, {}, true), Form::Raw), QVariant());

    // "data_length": with each field in the number form, always in the others.
    for (Form form : {Form::Number, Form::Raw, Form::Hex}) {
        SCOPED_TRACE(int(form));
        const QVariantMap one = ReplyDecoder::decode({{QStringLiteral("f"), recvField(0, 3)}}, data1234, form);
        EXPECT_EQ(one.value(QStringLiteral("data_length")), QStringLiteral("2"));
        const QVariantMap none = ReplyDecoder::decode({}, data1234, form);
        EXPECT_EQ(none.contains(QStringLiteral("data_length")), form != Form::Number);
    }
    // Entries that are no fields (send-command keys) are skipped, the rest still read.
    const QVariantMap mixed{{QStringLiteral("Config"), QVariantList{1}},
                            {QStringLiteral("package_header"), QStringLiteral("ff")},
                            {QStringLiteral("f"), recvField(0, 1)}};
    EXPECT_EQ(ReplyDecoder::decode(mixed, data1234, Form::Number),
              (QVariantMap{{QStringLiteral("f"), QStringLiteral("18")}, {QStringLiteral("data_length"), QStringLiteral("2")}}));
}

TEST(ReplyDecoder, NumbersHelpersAndSaturation)
{
    // Nine 0xff bytes, named for their eighteen hex digits. Sixteen of them fill 64 bits, which
    // read as signed is -1; all eighteen do not fit and stop at the same largest value.
    const QByteArray eighteen = QByteArray::fromHex("ff") + QByteArray(8, '\xff');
    EXPECT_EQ(decoded(recvField(0, 15), Form::Number, eighteen), QStringLiteral("-1"));            // 2^64-1 as %lld
    EXPECT_EQ(decoded(recvField(0, 17), Form::Number, eighteen), QStringLiteral("-1"));            // saturates
    EXPECT_EQ(decoded(recvField(0, 15), Form::Number, QByteArray::fromHex("8000000000000000")),
              QStringLiteral("-9223372036854775808"));
    EXPECT_EQ(ReplyDecoder::hexValue(u"00000000000000000001"), 1u);  // leading zeros do not overflow

    // 3 and 12 are the high and low halves of the third byte, 0x3c. With two bytes there is
    // nothing to split, so no list comes back.
    EXPECT_EQ(ReplyDecoder::getFunction(QByteArray::fromHex("01023c")), (QStringList{"3", "12"}));
    EXPECT_EQ(ReplyDecoder::getFunction(QByteArray::fromHex("0102")), std::nullopt);
    // The result is a mask of the n lowest bits, 3 giving 7 and 8 giving 255. Counts above eight
    // or below zero give 0.
    const int masks[] = {0, 1, 3, 7, 15, 31, 63, 127, 255, 0};
    for (int n = 0; n <= 9; ++n)
        EXPECT_EQ(ReplyDecoder::rightShiftByte(n), masks[n]) << n;
    EXPECT_EQ(ReplyDecoder::rightShiftByte(-3), 0);
}
