/*
 * Checks the text helpers of WBEncode: URL encoding by a table, digests and Base64 against known
 * values, and GUIDs by their form and by having no repeats.
 */
#include "WBEncode.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

TEST(WBEncode, UrlEncodingKeepsOnlyTheUnreservedCharacters)
{
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("a b&c/d"), QStringLiteral("a%20b%26c%2Fd")},
        {QStringLiteral("AZaz09-._~"), QStringLiteral("AZaz09-._~")},
        {QStringLiteral("=,!$&'()*+;@?\n\"<>#\t :/"),
         QStringLiteral("%3D%2C%21%24%26%27%28%29%2A%2B%3B%40%3F%0A%22%3C%3E%23%09%20%3A%2F")},
        {QStringLiteral("100%"), QStringLiteral("100%25")}, // a bare "%" must not be read back as an escape
        {QStringLiteral("[]{}|\\^`"), QStringLiteral("%5B%5D%7B%7D%7C%5C%5E%60")},
        {QStringLiteral("微"), QStringLiteral("%E5%BE%AE")},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WBEncode::URLEncodedString(c.in), c.out) << c.in.toStdString();
}

TEST(WBEncode, DigestsMatchTheirPublishedValues)
{
    // MD5 comes back as upper-case hex text, and empty data still has a digest. HMAC-SHA1 returns
    // raw bytes, hence the toHex() below.
    EXPECT_EQ(WBEncode::MD5EncodedString(QByteArray()), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
    EXPECT_EQ(WBEncode::MD5EncodedString(QStringLiteral("abc")), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
    // RFC 2202 test case 2.
    EXPECT_EQ(WBEncode::HMACSHA1EncodedDataWithKey(QStringLiteral("what do ya want for nothing?"), QStringLiteral("Jefe"))
                  .toHex(),
              QByteArray("effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"));
    // Four bytes make one full group of three with one byte left over, which gives the "=="
    // padding.
    EXPECT_EQ(WBEncode::base64EncodedString(QStringLiteral("abcd")), QStringLiteral("YWJjZA=="));
    // Empty data gives no value at all, so callers have to test the result before using it.
    EXPECT_FALSE(WBEncode::base64EncodedString(QByteArray()).has_value());
}

TEST(WBEncode, GuidsAreUpperCaseAndFresh)
{
    // The anchors also rule out surrounding braces.
    static const QRegularExpression form(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString guid = WBEncode::GUIDString();
        EXPECT_TRUE(form.match(guid).hasMatch()) << guid.toStdString();
        seen.insert(guid);
    }
    // The set drops repeats, so 50 entries mean 50 different GUIDs.
    EXPECT_EQ(seen.size(), 50);
}
