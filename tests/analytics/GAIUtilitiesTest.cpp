// Text helpers and device facts.
#include "GAIHitUtil.h"
#include "GAIParameters.h"
#include "GAIStringUtil.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>

namespace {

// Pins down the exact text that helpers produce for hits and how they read it back. Encoding rows
// are checked in both directions, numbers are formatted under a foreign locale, and parameters go
// through JSON and back. Input that can't be decoded gives an empty optional rather than partial
// text, which callers must tell apart from a valid empty result.
TEST(GAIStringUtil, PercentEncodingAndDecoding)
{
    // A space becomes "+" and a real plus "%2B", so decoding can tell them apart. Other text is
    // escaped by UTF-8 byte, which turns "é" into two escapes.
    const struct {
        QString text;
        QString encoded;
    } cases[] = {
        {"a b+c/d", "a+b%2Bc%2Fd"},
        {QString::fromUtf8("é"), "%C3%A9"},
        {"'", "%27"},
        {"-._~", "-._~"},
        {"%&=?#[]!$()*,;:@", "%25%26%3D%3F%23%5B%5D%21%24%28%29%2A%2C%3B%3A%40"},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(GAIStringUtil::percentEncode(c.text), c.encoded);
        EXPECT_EQ(GAIStringUtil::percentDecode(c.encoded), c.text);
    }
    EXPECT_EQ(GAIStringUtil::percentDecode("a+b%2Bc"), "a b+c");
    // These are UTF-8 sequences cut short, escapes cut short and digits that are not hexadecimal.
    // One bad escape fails the whole text.
    for (const char *broken : {"%E2%82", "%", "%4", "%zz", "%C3"})
        EXPECT_EQ(GAIStringUtil::percentDecode(broken), std::nullopt) << broken;
}

TEST(GAIStringUtil, NumbersAreWrittenInTheCLocaleWhateverTheUsersLocale)
{
    // A comma-decimal locale must not leak into hits.
    const QLocale before;
    // Qt and the C library keep separate locales, so both are switched. If the German C locale is
    // not installed, setlocale changes nothing and only the Qt half is exercised.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    // The second number is a maximum of decimals: 3.0 gives "3", while the zeros in 100 stay.
    // 0.125 lies halfway and rounds up to "0.13".
    const struct {
        double value;
        int decimals;
        QString text;
    } decimals[] = {{2.5, 2, "2.5"}, {3.0, 2, "3"}, {100.0, 2, "100"}, {12.0, 0, "12"}, {0.125, 2, "0.13"}, {-1.5, 1, "-1.5"}};
    for (const auto &c : decimals)
        EXPECT_EQ(GAIStringUtil::decimalString(c.value, c.decimals), c.text) << c.value;
    // A zero whole part is dropped, so 250000 gives ".25", but plain zero stays "0". The smallest
    // qint64 has no positive counterpart, so negating it first would overflow.
    const struct {
        qint64 micros;
        QString text;
    } amounts[] = {{0, "0"},        {2000000, "2"},     {-3000000, "-3"},  {1230000, "1.23"},
                   {1, ".000001"},  {250000, ".25"},    {-500000, "-.5"},  {1500000, "1.5"},
                   {std::numeric_limits<qint64>::min(), "-9223372036854.775808"}};
    for (const auto &c : amounts)
        EXPECT_EQ(GAIStringUtil::currencyMicrosString(c.micros), c.text) << c.micros;
    EXPECT_EQ(GAIStringUtil::intString(-42), "-42");
    EXPECT_EQ(GAIStringUtil::uintString(18446744073709551615ull), "18446744073709551615");
    // Both locales are process-wide and would otherwise affect later tests.
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(before);
}

TEST(GAIStringUtil, QueriesAndUrls)
{
    // The last "a" wins, "b" without a value is present but empty, and only the first "=" splits,
    // leaving "x=y" for "c".
    const auto q = GAIStringUtil::decodeParametersFromQuery("a=1&b&c=x=y&a=2&d=%C3%A9+f");
    EXPECT_EQ(q.value("a"), "2");
    EXPECT_TRUE(q.contains("b"));
    EXPECT_EQ(q.value("b"), "");
    EXPECT_EQ(q.value("c"), "x=y");
    EXPECT_EQ(q.value("d"), QString::fromUtf8("é f"));
    // A URL without a query gives an empty table, whereas one that can't be parsed gives no table
    // at all.
    EXPECT_EQ(GAIStringUtil::decodeParametersFromUrl("http://h/p"), (QHash<QString, QString>()));
    EXPECT_EQ(GAIStringUtil::decodeParametersFromUrl("http://h/p?utm_source=x")->value("utm_source"), "x");
    EXPECT_EQ(GAIStringUtil::decodeParametersFromUrl("http://[bad"), std::nullopt);
    EXPECT_EQ(GAIStringUtil::trim(" \n UA-1\t\n"), "UA-1");
}

TEST(GAIHitUtil, DeviceFacts)
{
    EXPECT_EQ(GAIHitUtil::userAgentStringWithProduct("GoogleAnalytics", "2.0b4", "iPhone", "iPhone OS", "8.2", "en", "us"),
              "GoogleAnalytics/2.0b4 (iPhone; U; CPU iPhone OS 8.2 like Mac OS X; en-us)");
    EXPECT_EQ(GAIHitUtil::systemLanguageFromLanguages({}), "en");
    // The first language in the list decides, in lower case; an empty list falls back to "en".
    EXPECT_EQ(GAIHitUtil::systemLanguageFromLanguages({"zh-Hans", "en"}), "zh-hans");
    EXPECT_EQ(GAIHitUtil::systemCountryFromLocale(QLocale(QLocale::English, QLocale::UnitedStates)), "us");
    EXPECT_EQ(GAIHitUtil::systemScreenColorDepth(), "24-bit");
    EXPECT_EQ(GAIHitUtil::millisecondsElapsedFrom(10.0, 10.0), 0);
    EXPECT_EQ(GAIHitUtil::millisecondsElapsedFrom(10.0, 11.5), 1500);
    // Arguments are seconds and the result milliseconds. It is signed, so a clock that moved back
    // gives (10.0 - 11.5) * 1000 = -1500.
    EXPECT_EQ(GAIHitUtil::millisecondsElapsedFrom(11.5, 10.0), -1500);
    EXPECT_TRUE(GAIHitUtil::userAgentString().contains(" like Mac OS X; "));
}

TEST(GAIParameters, KeepInsertionOrderAndRoundTripThroughTheStoreForm)
{
    GAIParameters p;
    p.set("v", "1");
    // Quotes, a non-ASCII letter and the empty value below are what the JSON form could most
    // easily lose.
    p.set("cd", QString::fromUtf8("Ä \"quoted\""));
    p.set("aip", "");
    p.set("v", "2"); // keeps its place
    EXPECT_EQ(p.keys(), QStringList({"v", "cd", "aip"}));
    EXPECT_EQ(GAIParameters::fromJson(p.toJson()), p);
    // Only an array of two-string pairs is accepted; an object, numbers, or pairs with one or
    // three entries are refused.
    for (const char *bad : {"", "{}", "[[1,2]]", "[[\"a\"]]", "not json", "[[\"a\",\"b\",\"c\"]]"})
        EXPECT_EQ(GAIParameters::fromJson(bad), std::nullopt) << bad;
}

} // namespace
