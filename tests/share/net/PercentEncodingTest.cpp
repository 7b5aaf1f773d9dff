/*
 * Checks the percent codec with two tables: the rows of the first are run in both directions, and
 * the second holds input for decoding alone.
 */
#include "PercentEncoding.h"

#include <gtest/gtest.h>

TEST(PercentEncodingTest, KeepsOnlyUnreservedAndWritesUpperCaseHex)
{
    const struct
    {
        QString in;
        QByteArray out;
    } cases[] = {
        {QString(), ""},
        {QStringLiteral("AZaz09-._~"), "AZaz09-._~"},
        {QStringLiteral("a b"), "a%20b"},
        {QStringLiteral("100%"), "100%25"},
        {QStringLiteral("a+b"), "a%2Bb"},
        // the reserved and other ASCII punctuation, each escaped
        {QStringLiteral("!*'();:@&=+$,/?#[]"), "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%23%5B%5D"},
        {QStringLiteral("{}|\\^`\"<>"), "%7B%7D%7C%5C%5E%60%22%3C%3E"},
        {QStringLiteral("\n\t"), "%0A%09"},
        // UTF-8 bytes, upper-case hex
        {QStringLiteral("\u00e9"), "%C3%A9"},
        {QStringLiteral("\u4e2d\u6587"), "%E4%B8%AD%E6%96%87"},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), "%F0%9F%98%80"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PercentEncoding::encode(c.in), c.out) << c.in.toStdString();
        // Decoding has to undo each row, so multi-byte text is put together again: "é" is written
        // as %C3%A9 and those two bytes must come back as one character.
        EXPECT_EQ(PercentEncoding::decode(c.out), c.in) << c.out.toStdString();
    }
}

// Lower-case hex is accepted when decoding, although encoding writes upper case. A "%" without two
// hex digits after it stays as text.
TEST(PercentEncodingTest, DecodesEscapesOnlyAndLeavesPlusAndBrokenEscapes)
{
    const struct
    {
        QByteArray in;
        QString out;
    } cases[] = {
        {"a+b", QStringLiteral("a+b")},
        {"a%20b", QStringLiteral("a b")},
        {"%e4%b8%ad", QStringLiteral("\u4e2d")},
        {"100%", QStringLiteral("100%")},
        {"%zz", QStringLiteral("%zz")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PercentEncoding::decode(c.in), c.out) << c.in.toStdString();
}
