/*
 * Checks Base64 coding in the standard alphabet with '+' and '/' and the web-safe one with '-' and
 * '_'. One table fixes what the two decoders accept, another what the encoders produce, and random
 * data is then compared with Qt's own coding and decoded back. A refusal is an empty optional,
 * which is also the answer to empty input.
 */
#include "GTMBase64.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

struct DecodeCase
{
    // Carries its own length because one row holds a NUL: four letters, the NUL and four '!' make
    // 9 bytes.
    QByteArray input;
    std::optional<QByteArray> standard; // nullopt: refused
    std::optional<QByteArray> webSafe;
};

// Wraps an expected result so that it differs from a refusal. The text stops at its first NUL, so
// it suits only results without one.
std::optional<QByteArray> bytes(const char *s)
{
    return QByteArray(s);
}

TEST(GTMBase64, DecodingFollowsThePaddingWhitespaceAndLeftoverRules)
{
    const std::optional<QByteArray> none;
    // Four characters of 6 bits carry three bytes. In "TQ==" only the top two bits of 'Q' (010000)
    // belong to "M"; 'R' (010001) leaves a 1 among the unused four, so "TR==" is refused. "TWF="
    // fails likewise on the last two bits of 'F' (000101).
    const DecodeCase cases[] = {
        {"", none, none},
        {" \n\t", none, none},
        {"TWFu", bytes("Man"), bytes("Man")},
        {"TWE=", bytes("Ma"), bytes("Ma")},
        {"TQ==", bytes("M"), bytes("M")},
        {"TWE", none, bytes("Ma")},   // unpadded: web-safe only
        {"TQ", none, bytes("M")},
        {"T", none, none},            // a single leftover character
        {"TWFuT", none, none},
        {"=TWF", none, none},         // '=' as first of a group
        {"T=WF", none, none},         // '=' as second of a group
        {"TQ=", none, none},          // two characters and one '=' at the end
        {"TQ= =", bytes("M"), bytes("M")},
        {"TWE==", none, none},        // three characters need one '='
        {"TWE=x", none, none},        // nothing but whitespace after padding
        {"TWE= \n", bytes("Ma"), bytes("Ma")},
        {QByteArray("T\nW\tF u\xA0\xFF"), bytes("Man"), bytes("Man")},
        {QByteArray("TWFu\0!!!!", 9), bytes("Man"), bytes("Man")}, // NUL ends the text
        {"TR==", none, none},         // leftover bits set
        {"TWF=", none, none},
        {"+/+/", QByteArray("\xfb\xff\xbf"), none},
        {"-_-_", none, QByteArray("\xfb\xff\xbf")},
        {QByteArray("TW\x80u"), none, none}, // bytes 128-254 other than 160 are invalid
    };
    for (const DecodeCase &c : cases) {
        // The input is reported in hex, since several rows hold whitespace, a NUL or bytes above
        // 127.
        EXPECT_EQ(GTMBase64::decodeData(c.input), c.standard) << c.input.toHex().constData();
        EXPECT_EQ(GTMBase64::webSafeDecodeData(c.input), c.webSafe) << c.input.toHex().constData();
    }
}

TEST(GTMBase64, EncodingLengthsAndEmptyInput)
{
    // One, two and three bytes give 2, 3 and 4 characters unpadded, but 4 each when padded. The
    // last row is the one where the alphabets differ.
    const struct
    {
        const char *in;
        const char *padded;
        const char *webUnpadded;
    } cases[] = {{"M", "TQ==", "TQ"}, {"Ma", "TWE=", "TWE"}, {"Man", "TWFu", "TWFu"}, {"\xfb\xff\xbf", "+/+/", "-_-_"}};
    for (const auto &c : cases) {
        EXPECT_EQ(GTMBase64::encodeData(c.in), QByteArray(c.padded));
        EXPECT_EQ(GTMBase64::stringByEncodingData(c.in), QString::fromLatin1(c.padded));
        EXPECT_EQ(GTMBase64::webSafeEncodeData(c.in, false), QByteArray(c.webUnpadded));
    }
    EXPECT_EQ(GTMBase64::webSafeEncodeData("M", true), QByteArray("TQ=="));
    EXPECT_FALSE(GTMBase64::encodeData({}));
    EXPECT_FALSE(GTMBase64::encodeBytes(nullptr, 3));
    EXPECT_FALSE(GTMBase64::stringByWebSafeEncodingData({}, true));
}

TEST(GTMBase64, StringDecodingRefusesNonAscii)
{
    EXPECT_EQ(GTMBase64::decodeString(QStringLiteral("TWFu")), QByteArray("Man"));
    // U+00A0 is whitespace as a byte, but not as a character of a string.
    EXPECT_FALSE(GTMBase64::decodeString(QStringLiteral("TWFu") + QChar(0xA0)));
    // The low byte of U+0100 is 0, and a NUL ends the text. Cut down to bytes, this string would
    // decode like "TQ", so the characters themselves have to be checked.
    EXPECT_FALSE(GTMBase64::webSafeDecodeString(QStringLiteral("TQ") + QChar(0x100)));
    EXPECT_EQ(GTMBase64::webSafeDecodeString(QStringLiteral("TQ")), QByteArray("M"));
}

TEST(GTMBase64, MatchesQtOnRandomDataAndDecodesBack)
{
    // A fixed seed gives the same data in each run, so a failure can be repeated.
    QRandomGenerator rng(20261212);
    for (int round = 0; round < 300; ++round) {
        // The upper bound is exclusive, which makes 1 to 699 bytes. Length 0 is left out because
        // empty input is refused.
        QByteArray data(int(rng.bounded(1, 700)), Qt::Uninitialized);
        for (auto &b : data)
            b = char(rng.bounded(256));
        const auto encoded = GTMBase64::encodeData(data);
        ASSERT_TRUE(encoded);
        EXPECT_EQ(*encoded, data.toBase64());
        EXPECT_EQ(GTMBase64::decodeData(*encoded), data);
        const auto web = GTMBase64::webSafeEncodeData(data, false);
        EXPECT_EQ(*web, data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        EXPECT_EQ(GTMBase64::webSafeDecodeData(*web), data);
    }
}

} // namespace
