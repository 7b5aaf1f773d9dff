/*
 * Checks the conversion of hex text to bytes and of numbers to bytes, along with byte sums,
 * lengths and the comparison of two maps. The text route has two halves: insertSpaceIntoString
 * cuts a text into pairs, and stringToData turns the blank-separated parts into bytes.
 * dataFromString is held to the result of both halves run in turn. Text that cannot be converted
 * gives std::nullopt, so the tables can tell a refusal from converted bytes.
 */
#include "ZPRMobileConvertor.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

ZPRMobileConvertor &conv()
{
    return ZPRMobileConvertor::defaultConvertor();
}

std::optional<QByteArray> bytes(const char *hex)
{
    // Wrapped in an optional so that a table column can hold either these bytes or std::nullopt.
    return QByteArray::fromHex(hex);
}

} // namespace

TEST(ZPRMobileConvertor, StringToDataCases)
{
    struct Case { QString text; std::optional<QByteArray> expected; };
    const Case cases[] = {
        {QStringLiteral("B0 94 00 B1"), bytes("b09400b1")},
        {QStringLiteral(" B0 94 00 B1\n"), bytes("b09400b1")},          // ends trimmed
        {QStringLiteral("B0  94"), bytes("b00094")},                    // empty part is 00
        {QStringLiteral("B0 9"), std::nullopt},                         // one-character part
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
        {QStringLiteral("B0A 94"), bytes("b094")},                      // third character ignored
        {QStringLiteral("b0\t94"), bytes("b0")},                        // a tab does not split
        {QStringLiteral("Ff fF"), bytes("ffff")},
        {QStringLiteral("gg"), bytes("10")},                            // g counts 16: 16*16+16
        {QStringLiteral("a5 fa aa 22 11 11 fd 11 11 11 11 11 11 11 11"),
         bytes("a5faaa221111fd1111111111111111")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(conv().stringToData(c.text), c.expected);
    }
}

TEST(ZPRMobileConvertor, StringToByte)
{
    bool ok = false;
    EXPECT_EQ(conv().stringToByte(u"Ff", &ok), 255);
    EXPECT_TRUE(ok);
    EXPECT_EQ(conv().stringToByte(u"fF"), 255);
    // An empty text is a valid 0, unlike a single character, which clears ok below. This is the
    // rule behind "B0  94" giving 00 for its empty part.
    EXPECT_EQ(conv().stringToByte(u"", &ok), 0);
    EXPECT_TRUE(ok);
    conv().stringToByte(u"f", &ok);
    EXPECT_FALSE(ok);
    // Below '0' the arithmetic goes negative; the byte keeps the low 8 bits.
    EXPECT_EQ(conv().stringToByte(u"!0"), quint8(((33 - 87) * 16 + 0) & 0xFF));
}

TEST(ZPRMobileConvertor, DataFromStringBothForms)
{
    struct Case { const char *text; std::optional<QByteArray> expected; };
    const Case cases[] = {
        {"a0801234", bytes("a0801234")},
        {"A0801234", bytes("a0801234")},
        {"a08", std::nullopt},
        {"", std::nullopt},
        {"zz", bytes("53")},                     // (35*16 + 35) & 0xff: converted, not rejected
        {" 1a ", std::nullopt},                  // pairs " 1" "a " trim to one-character parts
        {"12 4", std::nullopt},                  // "12  4": an empty part, then a lone "4"
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        const auto viaText = conv().dataFromString(text);
        // The literal route: pairs joined by blanks, then stringToData.
        const auto literal = conv().stringToData(conv().insertSpaceIntoString(text));
        // The byte-view overload has to agree with the QString one on refusals as well as on
        // bytes.
        EXPECT_EQ(conv().dataFromString(QByteArrayView(c.text)), viaText);
        EXPECT_EQ(viaText, c.expected);
        // Four rows get this far: both spellings of a0801234, " 1a " and "12 4". The last two
        // compare one refusal with another.
        if (text.size() > 2 && text.size() % 2 == 0) {
            EXPECT_EQ(viaText, literal);
        }
    }
}

TEST(ZPRMobileConvertor, InsertSpaceIntoString)
{
    EXPECT_EQ(conv().insertSpaceIntoString(QStringLiteral("ab")), QStringLiteral("ab"));
    EXPECT_EQ(conv().insertSpaceIntoString(QStringLiteral("abcd")), QStringLiteral("ab cd"));
    EXPECT_EQ(conv().insertSpaceIntoString(QStringLiteral("abcdef")), QStringLiteral("ab cd ef"));
    // Odd length: the lone last character stays a part of its own, nothing read past the end.
    EXPECT_EQ(conv().insertSpaceIntoString(QStringLiteral("abcde")), QStringLiteral("ab cd e"));
    // The lone "e" is a one-character part, so the whole text is refused; the bytes ab cd are not
    // returned on their own.
    EXPECT_EQ(conv().stringToData(conv().insertSpaceIntoString(QStringLiteral("abcde"))), std::nullopt);
}

TEST(ZPRMobileConvertor, DataToHexAndSums)
{
    EXPECT_EQ(conv().dataToHex(0x1234), bytes("1234"));
    // 0x123 has three hex digits and 0 has one, and neither gives bytes; 0x1234 fills two whole
    // bytes, high byte first.
    EXPECT_EQ(conv().dataToHex(0x123), std::nullopt);
    EXPECT_EQ(conv().dataToHex(0), std::nullopt);
    EXPECT_EQ(conv().dataToHex(0xfedcba9876543210ULL), bytes("fedcba9876543210"));
    // 255 + 255 = 510: the sum is not cut down to one byte.
    EXPECT_EQ(conv().checkSumOfData(QByteArray::fromHex("ffff")), 510);
    EXPECT_EQ(conv().checkSumOfData(QByteArray()), 0);
    EXPECT_EQ(conv().getLengthOfData(QByteArray::fromHex("a0801234")), 4);
}

TEST(ZPRMobileConvertor, CompareWithDictionary)
{
    auto shift = [](int v) { return QVariantMap{{QStringLiteral("shift"), v}}; };
    EXPECT_EQ(compareWithDictionary(shift(3), shift(3)), 0);
    // Not a three-way comparison: a smaller first shift gives 0 just as an equal one does, and 1
    // means the first is greater.
    EXPECT_EQ(compareWithDictionary(shift(2), shift(5)), 0);
    EXPECT_EQ(compareWithDictionary(shift(5), shift(2)), 1);
    EXPECT_EQ(compareWithDictionary(shift(1), QVariantMap()), 1);   // absent counts 0
    // The absent shift counts 0 on the left side too, and 0 is greater than -1.
    EXPECT_EQ(compareWithDictionary(QVariantMap(), shift(-1)), 1);
}
