/*
 * Checks the bytes and hex text that CommandEncoder makes from a send command and a map of values.
 * The tables build a profile with the support helpers, run it through plain, head, raw or rawHead,
 * and compare the optional result, so that a refusal (nullopt) stays distinct from an empty array.
 * plain and raw give binary bytes, while the two head forms give hex digits as text. On a value of
 * the wrong kind raw keeps the groups already built and the other three return nullopt; a
 * malformed profile gets nullopt from raw as well.
 */
#include "CodecTestSupport.h"
#include "CommandEncoder.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

using namespace codectest;

namespace {

// Two neighbouring byte fields: a = 5 and b = 1 add up to 5 + (1 << 8) = 0x0105, so b comes out as
// the leading byte.
const QVariantMap ab{{QStringLiteral("a"), field(0)}, {QStringLiteral("b"), field(8)}};

QVariantMap vals(std::initializer_list<std::pair<const char *, QVariant>> list)
{
    QVariantMap m;
    for (const auto &[k, v] : list)
        m.insert(QString::fromLatin1(k), v);
    return m;
}

// Wraps the text as a QString, the kind a plain field wants; a number in the QVariant makes the
// encoder stop, as WrongKindsStopAndRawKeepsWhatWasBuilt shows.
QVariant t(const char *s)
{
    return QString::fromLatin1(s);
}

} // namespace

// Each group is one sum of shifted field values, written big-endian without leading zero bytes.
// Only a sum of zero has its width taken from the profile.
TEST(CommandEncoder, PlainGroupsTable)
{
    struct Case
    {
        const char *what;
        QVariantList groups;
        QVariantMap values;
        std::optional<QByteArray> expected;
    };
    const QVariantMap limited{{QStringLiteral("a"), field(0, 255, 0, 7)}};
    // The default of 250 lies above the max of 200 on purpose: empty text picks the default, which
    // is then cut to 200 = 0xc8, while an absent value skips the default and gives the min, 10 =
    // 0x0a.
    const QVariantMap ranged{{QStringLiteral("a"), field(0, 200, 10, 250)}};
    // Worked rows: a zero group with widest shift 8 takes 8 / 8 + 1 = 2 bytes, and with shift 63
    // it takes 63 / 8 + 1 = 8. Fields are added, not masked, so a = 256 at shift 0 and b = 1 at
    // shift 8 give 256 + 256 = 0x0200. Groups are encoded separately and joined: 10 gives 0a and
    // 2828 gives 0b0c.
    const Case cases[] = {
        {"5 and 1", {group(ab)}, vals({{"a", t("5")}, {"b", t("1")}}), hex("0105")},
        {"no leading zero byte", {group(ab)}, vals({{"a", t("5")}, {"b", t("0")}}), hex("05")},
        {"zero group is widest shift / 8 + 1 bytes", {group(ab)}, vals({{"a", t("0")}, {"b", t("0")}}), hex("0000")},
        {"zero group, shift 63: 8 bytes", {group({{QStringLiteral("x"), field(63)}})}, {}, hex("0000000000000000")},
        {"300 limited to max", {group(limited)}, vals({{"a", t("300")}}), hex("ff")},
        {"-1 is huge unsigned, so max", {group(limited)}, vals({{"a", t("-1")}}), hex("ff")},
        {"empty text takes default", {group(limited)}, vals({{"a", t("")}}), hex("07")},
        {"default is limited too", {group(ranged)}, vals({{"a", t("")}}), hex("c8")},
        {"absent value encodes min", {group(ranged)}, {}, hex("0a")},
        {"leading blanks, sign, junk", {group(limited)}, vals({{"a", t("  +12abc")}}), hex("0c")},
        {"no digits read 0", {group(limited)}, vals({{"a", t("zz")}}), hex("00")},
        {"same shift adds", {group({{QStringLiteral("a"), field(0)}, {QStringLiteral("b"), field(0)}})},
         vals({{"a", t("3")}, {"b", t("4")}}), hex("07")},
        {"wide value carries into next field",
         {group({{QStringLiteral("a"), field(0, 1000)}, {QStringLiteral("b"), field(8)}})},
         vals({{"a", t("256")}, {"b", t("1")}}), hex("0200")},
        {"groups in order", {group({{QStringLiteral("a"), field(0)}}), group({{QStringLiteral("b"), field(0, 65535)}})},
         vals({{"a", t("10")}, {"b", t("2828")}}), hex("0a0b0c")},
        {"profile numbers as texts",
         {group({{QStringLiteral("a"), QVariantMap{{"shift", "4"}, {"max", "15"}, {"min", "0"}}}})},
         vals({{"a", t("9")}}), hex("90")},
        {"group without fields is one zero byte", {group({})}, {}, hex("00")},
        {"empty Config gives nil", {}, {}, std::nullopt},
    };
    for (const Case &c : cases) {
        // Names the row in a failure message, since all rows share the same expectation.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CommandEncoder::plain(sendCommand(c.groups), c.values), c.expected);
    }
}

// The result holds hex characters, not binary: the value 10 becomes the two characters "0a". The
// header is put in front only when the flag is set and the command has one.
TEST(CommandEncoder, HeadFormsAreHexText)
{
    const QVariantList groups{group({{QStringLiteral("a"), field(0)}}), group({{QStringLiteral("b"), field(0)}})};
    const QVariantMap v = vals({{"a", t("10")}, {"b", t("11")}});
    struct Case
    {
        const char *what;
        QVariantMap command;
        bool head;
        std::optional<QByteArray> plainHead;
        std::optional<QByteArray> rawHead;
    };
    // An empty Config is no failure here: the result is the header alone, or empty text with the
    // flag clear, whereas plain returns nullopt for the same Config.
    const Case cases[] = {
        {"with head", sendCommand(groups, QStringLiteral("ff")), true, QByteArray("ff0a0b"), QByteArray("ff0a0b")},
        {"flag clear", sendCommand(groups, QStringLiteral("ff")), false, QByteArray("0a0b"), QByteArray("0a0b")},
        // Blanks inside the header are removed by the plain form, kept by the raw form.
        {"header with blanks", sendCommand(groups, QStringLiteral("aa bb")), true, QByteArray("aabb0a0b"),
         QByteArray("aa bb0a0b")},
        {"no header", sendCommand(groups), true, QByteArray("0a0b"), QByteArray("0a0b")},
        {"empty Config, head", sendCommand({}, QStringLiteral("ff")), true, QByteArray("ff"), QByteArray("ff")},
        {"empty Config, no head", sendCommand({}, QStringLiteral("ff")), false, QByteArray(""), QByteArray("")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CommandEncoder::head(c.command, v, c.head), c.plainHead);
        EXPECT_EQ(CommandEncoder::rawHead(c.command, v, c.head), c.rawHead);
    }
}

// raw differs from plain in two ways: a raw field supplies its group's bytes directly, and
// total_length pads a short group with zero bytes in front.
TEST(CommandEncoder, RawGroupsSpliceBytesAndPadToTotalLength)
{
    // Once the group holds a raw field the number beside it is dropped: a = 9 with data 010203
    // gives 010203, with no 09.
    const QVariantMap spliced{{QStringLiteral("a"), field(0)}, {QStringLiteral("data"), rawField()}};
    // The large max lets 1099511627775 = 0xffffffffff through unlimited, so the sum has five bytes
    // and can exceed a total length of 4.
    const QVariantMap wide{{QStringLiteral("a"), field(0, 0x7fffffffffffLL)}};
    struct Case
    {
        const char *what;
        QVariantList groups;
        QVariantMap values;
        std::optional<QByteArray> expected;
    };
    // The length is a minimum, not a cut: 258 = 0x0102 becomes 00000102, but five bytes stay five.
    // A raw field without a value empties its whole group and also skips the padding, so only the
    // second group's 05 remains in that row.
    const Case cases[] = {
        {"padded to 4", {group(wide, 4)}, vals({{"a", t("258")}}), hex("00000102")},
        {"longer than length written whole", {group(wide, 4)}, vals({{"a", t("1099511627775")}}), hex("ffffffffff")},
        {"zero group padded", {group({}, 3)}, {}, hex("000000")},
        {"raw field: exactly its bytes", {group(spliced)},
         QVariantMap{{"a", t("9")}, {"data", QByteArray::fromHex("010203")}}, hex("010203")},
        {"raw field without value: empty group", {group(spliced, 4), group(wide)}, vals({{"a", t("5")}}), hex("05")},
        {"raw then plain", {group(spliced), group(wide)},
         QVariantMap{{"data", QByteArray::fromHex("010203")}, {"a", t("5")}}, hex("01020305")},
        {"raw flag as text", {group({{QStringLiteral("d"), QVariantMap{{"raw", "YES"}}}})},
         QVariantMap{{"d", QByteArray("\x7f")}}, hex("7f")},
        {"raw flag text 0 is false", {group({{QStringLiteral("d"), QVariantMap{{"raw", "0"}, {"max", 255}}}})},
         QVariantMap{{"d", t("7")}}, hex("07")},
        {"empty Config", {}, {}, QByteArray()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CommandEncoder::raw(sendCommand(c.groups), c.values), c.expected);
    }
}

// Covers input that goes wrong after a first good group, where the difference between raw and the
// other forms shows.
TEST(CommandEncoder, WrongKindsStopAndRawKeepsWhatWasBuilt)
{
    const QVariantMap good{{QStringLiteral("a"), field(0)}};
    const QVariantList groups{group(good), group(good), group({{QStringLiteral("a"), field(8)}})};
    // A number object where a text is wanted stops in the second group.
    const QVariantList mixed{group(good), group({{QStringLiteral("n"), field(0)}})};
    const QVariantMap values{{"a", t("1")}, {"n", 5}};
    // The first group encodes to 01 before n = 5 stops the second. Only raw returns that 01;
    // rawHead drops it even with the head flag clear.
    EXPECT_EQ(CommandEncoder::plain(sendCommand(mixed), values), std::nullopt);
    EXPECT_EQ(CommandEncoder::head(sendCommand(mixed), values, true), std::nullopt);
    EXPECT_EQ(CommandEncoder::raw(sendCommand(mixed), values), hex("01"));
    EXPECT_EQ(CommandEncoder::rawHead(sendCommand(mixed), values, false), std::nullopt);

    // Here the fault is in the profile: Bits of the second group is a text instead of a map. The
    // outcome is the same as for a value of the wrong kind.
    const QVariantMap badBits{{QStringLiteral("Config"), QVariantList{group(good), QVariantMap{{"Bits", "x"}}}}};
    EXPECT_EQ(CommandEncoder::plain(badBits, values), std::nullopt);
    EXPECT_EQ(CommandEncoder::raw(badBits, values), hex("01"));

    // A text where a raw field wants bytes: the plain raw form keeps the groups before it.
    const QVariantMap spliced{{QStringLiteral("data"), rawField()}};
    const QVariantMap textForBytes{{"a", t("1")}, {"data", t("010203")}};
    EXPECT_EQ(CommandEncoder::raw(sendCommand({group(good), group(spliced)}), textForBytes), hex("01"));
    EXPECT_EQ(CommandEncoder::rawHead(sendCommand({group(good), group(spliced)}), textForBytes, false),
              std::nullopt);

    // Missing command or Config: nil from every form.
    for (const std::optional<QVariantMap> &cmd : {std::optional<QVariantMap>(), std::optional<QVariantMap>(QVariantMap{})}) {
        EXPECT_EQ(CommandEncoder::plain(cmd, values), std::nullopt);
        EXPECT_EQ(CommandEncoder::head(cmd, values, true), std::nullopt);
        EXPECT_EQ(CommandEncoder::raw(cmd, values), std::nullopt);
        EXPECT_EQ(CommandEncoder::rawHead(cmd, values, true), std::nullopt);
    }
    // The same values work with a well-formed profile, so the nullopts above come from the
    // commands. The third group has a at shift 8: 1 << 8 = 0x0100, hence two bytes.
    EXPECT_EQ(CommandEncoder::plain(sendCommand(groups), values), hex("01 01 0100"));
}

// Shifts must lie in 0 to 63 and total lengths in 0 to 4096. Outside that raw gives nullopt too,
// not the groups built so far.
TEST(CommandEncoder, MalformedProfilesAreRefusedWithALogLine)
{
    struct Case
    {
        const char *what;
        QVariantList groups;
    };
    const Case cases[] = {
        {"shift 64", {group({{QStringLiteral("a"), field(64)}})}},
        {"negative shift", {group({{QStringLiteral("a"), field(-1)}})}},
        {"huge shift text", {group({{QStringLiteral("a"), QVariantMap{{"shift", "99999999999999999999"}}}})}},
        {"length above 4096", {group({{QStringLiteral("a"), field(0)}}, 4097)}},
        {"negative length", {group({{QStringLiteral("a"), field(0)}}, -1)}},
        {"length in the billions", {group({{QStringLiteral("a"), field(0)}}, 4000000000LL)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        const QVariantMap cmd = sendCommand(c.groups, QStringLiteral("ff"));
        // The empty value map is not what causes the refusal, since an absent value simply encodes
        // the min.
        EXPECT_EQ(CommandEncoder::raw(cmd, {}), std::nullopt);
        EXPECT_EQ(CommandEncoder::rawHead(cmd, {}, true), std::nullopt);
        // The row's label decides what is checked: rows with "length" in their name skip plain and
        // head. Renaming a row can therefore add or remove these two expectations.
        if (!QByteArray(c.what).contains("length")) {
            EXPECT_EQ(CommandEncoder::plain(cmd, {}), std::nullopt);
            EXPECT_EQ(CommandEncoder::head(cmd, {}, true), std::nullopt);
        }
        EXPECT_TRUE(log.contains(QStringLiteral("refused")));
    }
    // 4096 itself is allowed.
    EXPECT_EQ(CommandEncoder::raw(sendCommand({group({}, 4096)}), {})->size(), 4096);
}
