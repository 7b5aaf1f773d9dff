/*
 * Checks how a JSON value behaves when it is changed, read as the wrong type, or assigned from one
 * of its own children. The first two tests run over one shared table of factories, so each round
 * starts from freshly made values. The last covers assignments whose source lives inside the
 * target being replaced.
 */
#include "JsonValue.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Values of every type, as the changing calls find them.
const std::vector<std::pair<const char *, std::function<JsonValue()>>> &starts()
{
    // The entries are functions, not values, because a test changes what it gets and may need a
    // second, untouched one from the same row.
    static const std::vector<std::pair<const char *, std::function<JsonValue()>>> all = {
        {"null", [] { return JsonValue(); }},
        {"bool", [] { return JsonValue(true); }},
        {"number", [] { return JsonValue(7); }},
        {"string", [] { return JsonValue(QStringLiteral("s")); }},
        {"array", [] { return JsonValue::array({1, 2}); }},
        {"object", [] { return JsonValue::object({{"k", 1}}); }},
    };
    return all;
}

TEST(JsonValue, AppendAndInsertMakeAContainerOfAnyOtherValue)
{
    for (const auto &[name, make] : starts()) {
        JsonValue v = make();
        const bool wasArray = v.isArray();
        v.append(JsonValue(QStringLiteral("added")));
        ASSERT_TRUE(v.isArray()) << name;
        // The array start holds 1 and 2, so it grows to 3; another start loses its old value and
        // holds just the added one.
        EXPECT_EQ(v.size(), wasArray ? 3 : 1) << name;
        EXPECT_EQ(v.arrayItems().back().toString(), QStringLiteral("added")) << name;

        JsonValue o = make();
        o.insert(QStringLiteral("k"), JsonValue(2));
        o.insert(QStringLiteral("n"), JsonValue(3));
        ASSERT_TRUE(o.isObject()) << name;
        // The object start already has k with 1: inserting k overwrites it with 2 in its place,
        // and n becomes the second member.
        EXPECT_EQ(o.size(), 2) << name;
        EXPECT_EQ(o.objectMembers().front().first, QStringLiteral("k")) << name;
        EXPECT_EQ(o.value(QStringLiteral("k"))->numberText(), QByteArray("2")) << name;
    }
}

TEST(JsonValue, ReadingAnotherTypeGivesNothingAndChangesNothing)
{
    for (const auto &[name, make] : starts()) {
        const JsonValue v = make();
        const JsonValue before = v;
        if (!v.isString()) {
            EXPECT_TRUE(v.toString().isEmpty()) << name;
        }
        if (!v.isNumber()) {
            EXPECT_TRUE(v.numberText().isEmpty()) << name;
        }
        if (!v.isArray()) {
            EXPECT_TRUE(v.arrayItems().empty()) << name;
        }
        if (!v.isObject()) {
            EXPECT_TRUE(v.objectMembers().empty()) << name;
            EXPECT_EQ(v.value(QStringLiteral("k")), nullptr) << name;
        }
        EXPECT_TRUE(v == before) << name;
        EXPECT_EQ(v.type(), before.type()) << name;
    }
}

TEST(JsonValue, TakesOverAValueItHoldsWhetherCopiedOrMoved)
{
    const JsonValue inner = JsonValue::object({{"deep", JsonValue::array({1, JsonValue::object({{"x", "y"}})})}});
    JsonValue copied = JsonValue::array({inner, 5});
    copied = copied.arrayItems().front();
    EXPECT_TRUE(copied == inner);

    JsonValue moved = JsonValue::array({inner, 5});
    // The source sits in storage the target owns, so its content has to be taken out before the
    // old array is freed.
    moved = std::move(moved.arrayItems().front());
    EXPECT_TRUE(moved == inner);

    JsonValue member = JsonValue::object({{"a", inner}});
    member = std::move(member.objectMembers().front().second);
    EXPECT_TRUE(member == inner);
}

} // namespace
