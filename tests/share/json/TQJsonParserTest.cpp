/*
 * Runs the JSON parser, the facade over it and the logging helpers on good, broken and extreme
 * input. A failed parse leaves a trace of errors, innermost first, each linked to the one before
 * it, and the failure checks read the ends of that trace by code and message. Other tests compare
 * parsed values with ones built by hand, down to number text and key order. The rest push nesting
 * to the limit, then far past it with the limit switched off, where the work must not depend on
 * the depth of the call stack.
 */
#include "TQJSON.h"
#include "TQJsonCategories.h"
#include "TQJsonParser.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row of the failure table: an input with the code and message expected at each end of the
// error chain. Both ends are the same when no further error is wrapped around the first, as for
// "[1,]".
struct FailCase
{
    // Held as a bare pointer to NUL-terminated text, so the characters must stay alive until the
    // tests have run.
    const char *text;
    int innerCode;
    const char *innerMessage;
    int outerCode;
    const char *outerMessage;
};

class ParserFailure : public ::testing::TestWithParam<FailCase>
{
};

TEST_P(ParserFailure, ReportsInnermostAndOutermostError)
{
    const FailCase &c = GetParam();
    TQJsonParser parser;
    EXPECT_FALSE(parser.fragmentWithData(QByteArray(c.text)).has_value()) << c.text;
    // last() needs a non-empty list, so the test stops here if the failure recorded nothing.
    ASSERT_FALSE(parser.errorTrace().isEmpty());
    const ShareError &outer = *parser.errorTrace().last();
    // innermost() goes down the chain from the last error. For "[fals]" it reaches "Expected
    // 'false'", while the last error itself speaks of the array.
    EXPECT_EQ(outer.innermost().code, c.innerCode) << c.text;
    EXPECT_EQ(outer.innermost().description, QString::fromUtf8(c.innerMessage)) << c.text;
    EXPECT_EQ(outer.code, c.outerCode) << c.text;
    EXPECT_EQ(outer.description, QString::fromUtf8(c.outerMessage)) << c.text;
    EXPECT_EQ(outer.domain, QStringLiteral("org.kolvendar.JSON.ErrorDomain"));
}

// 309 digits before the point, beyond the double range without an exponent.
const std::string kPastTheDoubleRange = "[2" + std::string(308, '0') + "]";

// A fault in a container's own punctuation is reported once, while a bad element is wrapped on the
// way out: "[{"k":[x]}]" starts with the unrecognised x and ends with the outer array's message.
// Bytes that are not valid UTF-8 count as nil input with code 12, even after a good start as in
// the last row. The long number comes from a string at namespace scope, so the pointer from
// c_str() outlives the rows.
INSTANTIATE_TEST_SUITE_P(
    Table, ParserFailure,
    ::testing::Values(
        FailCase{"", 11, "Unexpected end of string", 11, "Unexpected end of string"},
        FailCase{" \t\r\n", 11, "Unexpected end of string", 11, "Unexpected end of string"},
        FailCase{"[1,]", 9, "Trailing comma disallowed in array", 9, "Trailing comma disallowed in array"},
        FailCase{"{\"a\":1,}", 9, "Trailing comma disallowed in object", 9, "Trailing comma disallowed in object"},
        FailCase{"[", 11, "End of input while parsing array", 11, "End of input while parsing array"},
        FailCase{"{", 11, "End of input while parsing object", 11, "End of input while parsing object"},
        FailCase{"[1,", 11, "End of input while parsing array", 11, "End of input while parsing array"},
        FailCase{"01", 2, "Leading 0 disallowed in number", 2, "Leading 0 disallowed in number"},
        FailCase{"-", 2, "No digits after initial minus", 2, "No digits after initial minus"},
        FailCase{"1.", 2, "No digits after decimal point", 2, "No digits after decimal point"},
        FailCase{"1e+", 2, "No digits after exponent", 2, "No digits after exponent"},
        FailCase{"+1", 2, "Leading + disallowed in number", 2, "Leading + disallowed in number"},
        FailCase{"1e400", 2, "Failed creating decimal instance", 2, "Failed creating decimal instance"},
        FailCase{"-123456789e308", 2, "Failed creating decimal instance", 2, "Failed creating decimal instance"},
        FailCase{kPastTheDoubleRange.c_str(), 2, "Failed creating decimal instance", 3,
                 "Expected value while parsing array"},
        FailCase{"true false", 10, "Garbage after JSON", 10, "Garbage after JSON"},
        FailCase{"truex", 10, "Garbage after JSON", 10, "Garbage after JSON"},
        FailCase{"tru", 3, "Expected 'true'", 3, "Expected 'true'"},
        FailCase{"[tru]", 3, "Expected 'true'", 3, "Expected value while parsing array"},
        FailCase{"[fals]", 3, "Expected 'false'", 3, "Expected value while parsing array"},
        FailCase{"nul", 3, "Expected 'null'", 3, "Expected 'null'"},
        FailCase{"x", 3, "Unrecognised leading character", 3, "Unrecognised leading character"},
        FailCase{"\"abc", 5, "Unescaped control character '0x0'", 5, "Unescaped control character '0x0'"},
        FailCase{"\"a\x01\"", 5, "Unescaped control character '0x1'", 5, "Unescaped control character '0x1'"},
        FailCase{"\"\\n", 11, "Unexpected EOF while parsing string", 11, "Unexpected EOF while parsing string"},
        FailCase{"\"\\x\"", 8, "Illegal escape sequence '0x78'", 8, "Illegal escape sequence '0x78'"},
        FailCase{"\"\\", 8, "Illegal escape sequence '0x0'", 8, "Illegal escape sequence '0x0'"},
        FailCase{"\"\\uDC00\"", 6, "Invalid high character in surrogate pair", 6, "Broken unicode character"},
        FailCase{"\"\\uD800x\"", 6, "Missing low character in surrogate pair", 6, "Broken unicode character"},
        FailCase{"\"\\uD800\\u0041\"", 6, "Invalid low surrogate char", 6, "Broken unicode character"},
        FailCase{"[\"\\u12\"]", 6, "Missing hex digit in quad", 3, "Expected value while parsing array"},
        FailCase{"{1:2}", 3, "Object key string expected", 3, "Object key string expected"},
        FailCase{"{\"a\x02\":2}", 5, "Unescaped control character '0x2'", 3, "Object key string expected"},
        FailCase{"{\"a\" 2}", 3, "Expected ':' separating key and value", 3, "Expected ':' separating key and value"},
        FailCase{"{\"k\":tru}", 3, "Expected 'true'", 3, "Object value expected for key: k"},
        FailCase{"[{\"k\":[x]}]", 3, "Unrecognised leading character", 3, "Expected value while parsing array"},
        FailCase{"[1 2]", 3, "Expected ',' or ']' while parsing array", 3, "Expected ',' or ']' while parsing array"},
        FailCase{"{\"a\":1 \"b\":2}", 3, "Expected ',' or '}' while parsing object", 3,
                 "Expected ',' or '}' while parsing object"},
        FailCase{"\"\xC3\x28\"", 12, "Input was 'nil'", 12, "Input was 'nil'"},
        FailCase{"[1, \xFF]", 12, "Input was 'nil'", 12, "Input was 'nil'"}));

TEST(TQJsonParser, ChainsEveryErrorOfANestedFailureInnermostFirst)
{
    TQJsonParser parser;
    // The short quad gives three errors inside the string, then one for the array and one for the
    // object around it, five in all.
    EXPECT_FALSE(parser.fragmentWithString(QStringLiteral("{\"k\":[\"\\u12\"]}")));
    QStringList messages;
    for (const auto &e : parser.errorTrace())
        messages << e->description;
    EXPECT_EQ(messages, (QStringList{"Missing hex digit in quad", "Missing hex quad", "Broken unicode character",
                                     "Expected value while parsing array", "Object value expected for key: k"}));
    // Each error carries the one before it.
    EXPECT_EQ(parser.errorTrace().last()->underlying, parser.errorTrace().at(3));
}

TEST(TQJsonParser, NilTextIsCode12AndEmptyTextIsCode11)
{
    TQJsonParser parser;
    EXPECT_FALSE(parser.fragmentWithString(QString()));
    EXPECT_EQ(parser.lastError()->code, 12);
    EXPECT_EQ(parser.lastError()->description, QStringLiteral("Input was 'nil'"));
    // This text is empty but not null, unlike QString() above, and the parser tells the two apart.
    // The new code also shows that lastError() speaks for the latest call.
    EXPECT_FALSE(parser.fragmentWithString(QStringLiteral("")));
    EXPECT_EQ(parser.lastError()->code, 11);
}

// One parser takes all the inputs in turn, so nothing from an earlier text may show in a later
// result.
TEST(TQJsonParser, ParsesValuesExactly)
{
    TQJsonParser parser;
    auto v = parser.fragmentWithString(QStringLiteral("-0.5e-3"));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->numberText(), QByteArray("-0.5e-3"));
    EXPECT_DOUBLE_EQ(*v->toDouble(), -0.0005);
    v = parser.fragmentWithString(QStringLiteral("1E2"));
    ASSERT_TRUE(v);
    EXPECT_DOUBLE_EQ(*v->toDouble(), 100.0);
    // Tiny numbers are no failure: the exact text is kept.
    v = parser.fragmentWithString(QStringLiteral("1e-400"));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->numberText(), QByteArray("1e-400"));
    // 308 digits before the point stay within the double range.
    const QByteArray widest = QByteArray(308, '9') + ".5";
    // The 308 nines come to just under 1e308, and the largest double is about 1.8e308. The failing
    // row with a 2 and 308 zeros is 2e308, which is past it.
    v = parser.fragmentWithData(widest);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->numberText(), widest);
    v = parser.fragmentWithString(QStringLiteral(" [true] "));
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, JsonValue::array({true}));
    v = parser.fragmentWithString(QStringLiteral("\"\\uD83D\\uDE00 \\u0000\\/\\b\\f\\n\\r\\t\\\"\\\\ é\""));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->toString(), QString::fromUtf8("\xF0\x9F\x98\x80 ") + QChar(0) + QStringLiteral("/\b\f\n\r\t\"\\ é"));
    // Two units for the emoji, then space, NUL, slash, five control characters, quote, backslash,
    // space and é make fourteen.
    EXPECT_EQ(v->toString().size(), 14); // the emoji is one code point, two UTF-16 units
    v = parser.fragmentWithString(QStringLiteral("{\"a\":1,\"b\":null,\"a\":2}"));
    ASSERT_TRUE(v);
    // The repeated a adds no third member: it keeps its first place and takes the later value 2.
    ASSERT_EQ(v->size(), 2);
    EXPECT_EQ(v->objectMembers()[0].first, QStringLiteral("a"));
    EXPECT_EQ(v->value(QStringLiteral("a"))->numberText(), QByteArray("2"));
    EXPECT_TRUE(v->value(QStringLiteral("b"))->isNull());
    // The text ends at its first NUL.
    v = parser.fragmentWithData(QByteArray("[1]\0garbage", 11));
    // The length 11 puts the NUL and the bytes after it into the array. Without it QByteArray
    // itself would stop at the NUL, and the parser would never meet the garbage.
    ASSERT_TRUE(v);
    EXPECT_EQ(v->size(), 1);
}

// A reply repeats its keys, short texts and small numbers over and over, in containers
// within containers; each must come back as written, wherever it sits.
TEST(TQJsonParser, RepeatedAndManyDistinctTextsAndNestsComeBackAsWritten)
{
    QByteArray text = "[";
    // Built in step with the text, so element i here says what element i there must parse to.
    JsonValue::Array expected;
    for (int i = 0; i < 3000; ++i) {
        // 3000 distinct keys and texts (more than any table of them holds), each seen twice,
        // beside keys every element shares; long texts and long numbers among them.
        const QByteArray k = "k" + QByteArray::number(i % 1500);
        // 1500 divides by both 3 and 2, so rounds i and i + 1500 take the same branches and yield
        // identical elements. Round 0 gives the long text ending in 0 and the number
        // 1123456789.25; round 1 gives t1 and 2.
        const QByteArray t = (i % 3 ? "t" : "a longer text than a short one ") + QByteArray::number(i % 1500);
        const QByteArray n = QByteArray::number(i % 1500 + 1) + (i % 2 ? "" : "123456789.25");
        // The key id appears twice, first with the number and at the end with the key text. The
        // later value wins but stays in the first place, which is why the expected object opens
        // with id holding a text.
        text += (i ? "," : "") + ("{\"id\":" + n + ",\"" + k + "\":\"" + t + "\",\"in\":[{\"" + k + "\":[" + n
                                  + ",{}]},[],\"" + t + "\"],\"id\":\"" + k + "\"}");
        const JsonValue number = JsonValue::numberFromText(n);
        expected.push_back(JsonValue::object(
            {{"id", JsonValue(QString::fromLatin1(k))},
             {QString::fromLatin1(k), JsonValue(QString::fromLatin1(t))},
             {"in", JsonValue::array({JsonValue::object({{QString::fromLatin1(k), JsonValue::array({number, JsonValue::object({})})}}),
                                      JsonValue::array({}), JsonValue(QString::fromLatin1(t))})}}));
    }
    text += "]";
    TQJsonParser parser;
    const auto v = parser.objectWithData(text);
    ASSERT_TRUE(v);
    EXPECT_TRUE(*v == JsonValue(expected));
}

TEST(TQJsonParser, RepeatedKeysInALargeObjectKeepTheLaterValueInTheFirstPlace)
{
    QString text = QStringLiteral("{");
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("\"k%1\":%1,").arg(i);
    // Keys k0 to k39 are already there with their own numbers as values, so this second k3 must
    // leave 40 members and put its text at index 3.
    text += QStringLiteral("\"k3\":\"late\"}");
    TQJsonParser parser;
    const auto v = parser.objectWithString(text);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->size(), 40);
    EXPECT_EQ(v->objectMembers()[3].second.toString(), QStringLiteral("late"));
}

TEST(TQJsonParser, ObjectWithStringRefusesAScalarThatFragmentTakes)
{
    TQJsonParser parser;
    // A bare number is a complete text but no container, so this call refuses it with code 4,
    // while the fragment call below accepts the same text.
    EXPECT_FALSE(parser.objectWithString(QStringLiteral("42")));
    EXPECT_EQ(parser.lastError()->code, 4);
    EXPECT_EQ(parser.lastError()->description, QStringLiteral("Valid fragment, but not JSON"));
    const auto v = parser.fragmentWithString(QStringLiteral("42"));
    ASSERT_TRUE(v);
    EXPECT_EQ(*v->toInt64(), 42);
}

TEST(TQJsonParser, NestingLimit)
{
    TQJsonParser parser;
    // nested(2) gives [[]], so n is the exact depth of the text.
    const auto nested = [](int n) { return QByteArray(n, '[') + QByteArray(n, ']'); };
    EXPECT_TRUE(parser.fragmentWithData(nested(512)));
    // One level past the default limit of 512. The code 7 error is recorded first and the
    // enclosing arrays add theirs after it, so the last error no longer mentions depth.
    EXPECT_FALSE(parser.fragmentWithData(nested(513)));
    EXPECT_EQ(parser.errorTrace().first()->code, 7);
    EXPECT_EQ(parser.errorTrace().first()->description, QStringLiteral("Nested too deep"));
    EXPECT_EQ(parser.lastError()->description, QStringLiteral("Expected value while parsing array"));
    // Zero switches the limit off; it does not forbid nesting.
    parser.setMaxDepth(0);
    EXPECT_TRUE(parser.fragmentWithData(nested(2000)));
}

TEST(TQJsonParser, DeepNestsParseWriteCopyCompareAndFreeWithNoLimit)
{
    TQJSON json;
    json.setMaxDepth(0);
    // One stack frame or more for each of 300000 levels would be likely to exhaust a usual stack.
    const int n = 300000;
    const QByteArray text = QByteArray(n, '[') + QByteArray(n, ']');
    ShareError error;
    auto value = json.objectWithData(text, false, &error);
    ASSERT_TRUE(value);
    const auto written = json.stringWithObject(*value, &error);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->toUtf8(), text);
    // Copying, assigning over a value it holds, and comparing walk the nest without recursing.
    JsonValue copy = *value;
    EXPECT_TRUE(copy == *value);
    // The right side is a full copy made before the assignment, so the outer array now holds a
    // whole nest and copy is n + 1 levels deep. Its first element equals the original again, and
    // assigning that element over copy below brings the depth back to n.
    copy.arrayItems().front() = JsonValue(copy);
    EXPECT_FALSE(copy == *value);
    JsonValue inner = copy.arrayItems().front();
    EXPECT_TRUE(inner == *value);
    copy = copy.arrayItems().front();
    EXPECT_TRUE(copy == *value);
    value.reset(); // frees without recursion
    // An unclosed nest that deep fails cleanly too.
    EXPECT_FALSE(json.objectWithData(QByteArray(n, '['), false, &error));
    // The caller gets the outermost error, an array lacking its value, and not the end of input
    // with code 11 at the bottom of the chain.
    EXPECT_EQ(error.code, 3);
}

TEST(TQJsonParser, UnclosedNestsFarDeeperThanTheStackFailWithoutALimit)
{
    // Each open container adds one error to the trace; the chain must free without recursing,
    // whether the parser or the caller's copy lets go of it last.
    struct Case
    {
        const char *name;
        QByteArray open;
        int code;
    };
    // The opening text is repeated n times, so the mixed row opens two containers per repeat,
    // 600000 in all. The rows all run out of input, hence 11 as the innermost code.
    const Case cases[] = {{"arrays", "[", 11}, {"objects", "{\"k\":", 11}, {"mixed", "[{\"k\":", 11}};
    const int n = 300000;
    for (const Case &c : cases) {
        ShareError outer;
        {
            TQJSON json;
            json.setMaxDepth(0);
            EXPECT_FALSE(json.objectWithData(c.open.repeated(n), false, &outer)) << c.name;
            // A lower bound, since the number of open containers differs between rows. For arrays,
            // the innermost reports the end of input and the n - 1 around it add one error each.
            // Stopping here also protects first() below from an empty list.
            ASSERT_GE(json.errorTrace().size(), n) << c.name;
            EXPECT_EQ(json.errorTrace().first()->code, c.code) << c.name;
            EXPECT_EQ(outer.innermost().code, c.code) << c.name;
        } // the parser's trace goes first; `outer` holds the whole chain alone
        EXPECT_EQ(outer.code, 3) << c.name;
    }
}

TEST(TQJSON, FacadeHandsOutTheOutermostErrorAndKeepsACopyOfTheTrace)
{
    TQJSON json;
    ShareError error;
    // The trace holds two errors here, the bad literal and the array around it, and the out
    // parameter receives the second.
    EXPECT_FALSE(json.objectWithString(QStringLiteral("[tru]"), &error));
    EXPECT_EQ(error.code, 3);
    EXPECT_EQ(error.description, QStringLiteral("Expected value while parsing array"));
    EXPECT_EQ(json.errorTrace().size(), 2);
    EXPECT_FALSE(json.fragmentWithString(QString(), &error));
    EXPECT_EQ(error.code, 12);
    EXPECT_TRUE(json.fragmentWithString(QStringLiteral("\"s\""), &error));
    // One call sets the limit in both the parser and the writer. The text [[]] has two levels, so
    // a limit of 1 refuses it.
    json.setMaxDepth(1);
    EXPECT_EQ(json.jsonParser().maxDepth(), 1u);
    EXPECT_EQ(json.jsonWriter().maxDepth(), 1u);
    EXPECT_FALSE(json.objectWithString(QStringLiteral("[[]]"), &error));
}

TEST(TQJsonCategories, LogOneLineWithTheTraceOnFailure)
{
    // Set up before the calls below, so that it is in place when they log.
    LogCapture log;
    EXPECT_FALSE(TQJsonCategories::JSONValue(QStringLiteral("42")));
    EXPECT_TRUE(log.contains(QStringLiteral("-JSONValue failed. Error trace is:")));
    EXPECT_TRUE(log.contains(QStringLiteral("Valid fragment, but not JSON")));
    EXPECT_TRUE(TQJsonCategories::JSONFragmentValue(QStringLiteral("42")));
    // A lone string is a fragment, so JSONRepresentation refuses it, while JSONFragment below
    // writes the same value with its quotes.
    EXPECT_FALSE(TQJsonCategories::JSONRepresentation(JsonValue(QStringLiteral("s"))));
    EXPECT_TRUE(log.contains(QStringLiteral("-JSONRepresentation failed. Error trace is:")));
    EXPECT_EQ(*TQJsonCategories::JSONFragment(JsonValue(QStringLiteral("s"))), QStringLiteral("\"s\""));
}

} // namespace
