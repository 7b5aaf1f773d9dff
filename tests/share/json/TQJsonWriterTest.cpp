/*
 * Checks the JSON writer: the text it produces, the values it refuses and the errors it leaves
 * behind. Settings on a writer last between calls, so some tests switch options step by step on
 * one writer, while the UTF-8 test builds a new one for each set of options. The parser serves
 * only the round trip, where the output must match the input byte for byte.
 */
#include "TQJsonParser.h"
#include "TQJsonWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(TQJsonWriter, WritesCompactAndHumanReadableForms)
{
    const JsonValue value = JsonValue::object({{"b", JsonValue::array({1, true, nullptr})},
                                               {"a", JsonValue::object({})},
                                               {"c", JsonValue::array({})}});
    TQJsonWriter writer;
    // With no option set, members come out in the order they were given, without spaces.
    EXPECT_EQ(*writer.stringWithObject(value), QStringLiteral("{\"b\":[1,true,null],\"a\":{},\"c\":[]}"));
    writer.setSortKeys(true);
    EXPECT_EQ(*writer.stringWithObject(value), QStringLiteral("{\"a\":{},\"b\":[1,true,null],\"c\":[]}"));
    writer.setHumanReadable(true);
    // Sorting is still on from above. Each level indents by two spaces, but empty containers stay
    // on one line.
    EXPECT_EQ(*writer.stringWithObject(value), QStringLiteral("{\n  \"a\" : {},\n  \"b\" : [\n    1,\n    true,\n"
                                                              "    null\n  ],\n  \"c\" : []\n}"));
    EXPECT_EQ(*writer.stringWithObject(JsonValue::array({})), QStringLiteral("[]"));
    EXPECT_EQ(*writer.stringWithObject(JsonValue::object({})), QStringLiteral("{}"));
}

TEST(TQJsonWriter, SortsKeysByUtf16Units)
{
    // U+FF61 sorts after the surrogate pair's first unit (0xD83D) in UTF-16 order,
    // but before U+1F600 in code point order.
    const QString astral = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString bmp = QString(QChar(0xFF61));
    TQJsonWriter writer;
    writer.setSortKeys(true);
    // The keys go in as U+FF61, emoji, Z, a. Comparing first units gives 0x5A, 0x61, 0xD83D,
    // 0xFF61, so the order comes out exactly reversed except that Z stays before a.
    const auto text = writer.stringWithObject(JsonValue::object({{bmp, 1}, {astral, 2}, {"Z", 3}, {"a", 4}}));
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, QStringLiteral("{\"Z\":3,\"a\":4,\"%1\":2,\"%2\":1}").arg(astral, bmp));
}

TEST(TQJsonWriter, EscapesOnlyWhatMustBeEscaped)
{
    TQJsonWriter writer;
    const QString s = QStringLiteral("q\"b\\t\tn\nr\r") + QChar(8) + QChar(12) + QChar(1) + QChar(0x1F)
                      + QStringLiteral("/\x7f é");
    EXPECT_EQ(*writer.stringWithFragment(JsonValue(s)),
              QStringLiteral("\"q\\\"b\\\\t\\tn\\nr\\r\\b\\f\\u0001\\u001f/\x7f é\""));
}

TEST(TQJsonWriter, RefusesWhatItCannotWrite)
{
    TQJsonWriter writer;
    EXPECT_FALSE(writer.stringWithObject(JsonValue(QStringLiteral("s"))));
    EXPECT_EQ(writer.lastError()->code, 4);
    EXPECT_EQ(writer.lastError()->description, QStringLiteral("Not valid type for JSON"));
    EXPECT_EQ(*writer.stringWithFragment(JsonValue(QStringLiteral("s"))), QStringLiteral("\"s\""));

    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(writer.stringWithObject(JsonValue::object({{"k", JsonValue::array({bad})}})));
        // One error for the number and one for key k; the array between them adds none. The same
        // writer serves all three rounds, so the count also needs the trace to start afresh on
        // each call.
        ASSERT_EQ(writer.errorTrace().size(), 2);
        EXPECT_EQ(writer.errorTrace().first()->code, 1);
        EXPECT_TRUE(writer.errorTrace().first()->description.startsWith(QStringLiteral("JSON serialisation not supported for")));
        EXPECT_EQ(writer.lastError()->description, QStringLiteral("Unsupported value for key k in object"));
    }
}

TEST(TQJsonWriter, DepthLimitAppliesOnlyWhenSet)
{
    // One empty array wrapped 600 times gives 601 levels.
    JsonValue deep = JsonValue::array({});
    for (int i = 0; i < 600; ++i)
        deep = JsonValue(JsonValue::Array{std::move(deep)});
    TQJsonWriter writer;
    EXPECT_FALSE(writer.stringWithObject(deep));
    EXPECT_EQ(writer.errorTrace().first()->code, 7);
    // A new writer already has a limit, which 601 levels exceed; zero lifts it.
    writer.setMaxDepth(0);
    writer.setHumanReadable(true);
    const auto text = writer.stringWithObject(deep);
    ASSERT_TRUE(text);
    // The closing indent comes back to nothing: depth counted down as it was counted up.
    EXPECT_TRUE(text->startsWith(QStringLiteral("[\n  [\n    [")));
    EXPECT_TRUE(text->endsWith(QStringLiteral("\n    ]\n  ]\n]")));
    // The innermost array is indented by 600 * 2 = 1200 spaces, so a run of 1204 would mean that
    // the depth count had drifted upwards.
    EXPECT_FALSE(text->contains(QString(601 * 2 + 2, QLatin1Char(' '))));
}

TEST(TQJsonWriter, Utf8TextIsTheTextInUtf8)
{
    const QChar high(0xD83D), low(0xDE00);
    // In the row that mixes ASCII and non-ASCII, the literal is split before A, because A is a hex
    // digit and would be read as part of the escape before it.
    const struct
    {
        const char *name;
        JsonValue value;
    } cases[] = {
        {"plain", JsonValue::object({{"a", JsonValue::array({1, "x", nullptr, false})}})},
        {"escapes", JsonValue(QStringLiteral("q\"b\\\t\n\r") + QChar(8) + QChar(12) + QChar(1) + QChar(0x1F) + QStringLiteral("/"))},
        {"non-ASCII between ASCII", JsonValue(QString::fromUtf8("\xC2\xB5" "A \xE6\xB5\x8B\xE9\x87\x8F\n\xF0\x9F\x98\x80!"))},
        {"non-ASCII keys", JsonValue::object({{QString::fromUtf8("\xC3\xA9t\xC3\xA9"), 1}, {QString::fromUtf8("\xE6\xB8\xA9"), 2}})},
        {"lone high surrogate at the end", JsonValue(QStringLiteral("a") + high)},
        {"lone high surrogate before ASCII", JsonValue(QString(high) + QStringLiteral("b"))},
        {"lone low surrogate", JsonValue(QStringLiteral("\xE9") + low + QStringLiteral("c"))},
        {"pair then a lone half", JsonValue(QString(high) + low + high)},
    };
    for (const auto &c : cases) {
        // Bit 0 turns on sorting and bit 1 the human-readable form, so 0 to 3 cover the four
        // combinations.
        for (int options = 0; options < 4; ++options) {
            TQJsonWriter writer;
            writer.setSortKeys(options & 1);
            writer.setHumanReadable(options & 2);
            const auto text = writer.stringWithFragment(c.value);
            const auto data = writer.dataWithFragment(c.value);
            ASSERT_TRUE(text && data) << c.name;
            // toUtf8() is the reference for lone surrogates too: whatever Qt writes in their
            // place, the bytes from the writer must match.
            EXPECT_EQ(*data, text->toUtf8()) << c.name << " options " << options;
        }
    }
    TQJsonWriter writer;
    EXPECT_FALSE(writer.dataWithObject(JsonValue(QStringLiteral("s"))));
    EXPECT_EQ(writer.lastError()->code, 4);
    EXPECT_FALSE(writer.dataWithObject(JsonValue::object({{"k", JsonValue::array({std::nan("")})}})));
    EXPECT_EQ(writer.lastError()->description, QStringLiteral("Unsupported value for key k in object"));
}

TEST(TQJsonWriter, RoundTripKeepsNumberTextAndKeyOrder)
{
    // The 23-digit number is beyond a 64-bit integer and a double cannot hold it exactly, so it
    // comes back unchanged only if its text is kept.
    const QByteArray text = "{\"z\":-0.5e-3,\"a\":[1E2,12345678901234567890123,0],\"m\":\"x\"}";
    TQJsonParser parser;
    const auto value = parser.objectWithData(text);
    ASSERT_TRUE(value);
    TQJsonWriter writer;
    EXPECT_EQ(writer.stringWithObject(*value)->toUtf8(), text);
    // A value made from a double has no source text, so it must be written in a short form and not
    // with the long tail of its binary value.
    EXPECT_EQ(*writer.stringWithFragment(JsonValue(0.1)), QStringLiteral("0.1"));
}

} // namespace
