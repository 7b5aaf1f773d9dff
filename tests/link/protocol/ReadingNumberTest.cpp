/*
 * Checks how the text of a reading becomes a number. Overload texts and non-finite values count as
 * plus or minus 100000, other texts give the number they begin with, or 0 if there is none.
 * Integers too large for int stop at its limits.
 */
#include "ReadingNumber.h"

#include <gtest/gtest.h>

TEST(ReadingNumberTest, OverloadTextsOfEveryFamilyCountAsPlusOrMinusOverRange)
{
    struct Case { const char *text; int sign; float value; int whole; };
    // An overload must fill the whole text apart from surrounding white space, so "OLD" and "info"
    // give 0. Whole values are cut toward zero: -600.2 gives -600 and -0.9 gives 0.
    const Case cases[] = {
        {"OL", 1, 100000.0f, 100000},     {"-OL", -1, -100000.0f, -100000},
        {"    OL", 1, 100000.0f, 100000}, {"   -OL", -1, -100000.0f, -100000},
        {".0L", 1, 100000.0f, 100000},    {"0L.", 1, 100000.0f, 100000},
        {"0L", 1, 100000.0f, 100000},     {"0.L", 1, 100000.0f, 100000},
        {"-0L", -1, -100000.0f, -100000}, {" 0L \n", 1, 100000.0f, 100000},
        // Texts of readings that are no finite number; NaN has no side.
        {"nan", 1, 100000.0f, 100000},    {"-nan", 1, 100000.0f, 100000},
        {" NaN ", 1, 100000.0f, 100000},  {"inf", 1, 100000.0f, 100000},
        {"-inf", -1, -100000.0f, -100000}, {"-Infinity", -1, -100000.0f, -100000},
        {"info", 0, 0.0f, 0},             {"nano", 0, 0.0f, 0},
        // Not overloads.
        {"L", 0, 0.0f, 0},                {"0LL", 0, 0.0f, 0},
        {"OLD", 0, 0.0f, 0},              {"", 0, 0.0f, 0},
        {"12.5", 0, 12.5f, 12},           {"-600.2", 0, -600.2f, -600},
        {"  7", 0, 7.0f, 7},              {"abc", 0, 0.0f, 0},
        {"1.5V", 0, 1.5f, 1},             {"-0.9", 0, -0.9f, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(ReadingNumber::overRangeSign(text), c.sign);
        EXPECT_FLOAT_EQ(ReadingNumber::value(text), c.value);
        EXPECT_EQ(ReadingNumber::wholeValue(text), c.whole);
    }
    EXPECT_EQ(ReadingNumber::value(std::nullopt), 0.0f);
    // leadingFloat knows no overload texts, so "OL" gives 0 here but 100000 through value().
    EXPECT_EQ(ReadingNumber::leadingFloat(u"OL"), 0.0f);
}

TEST(ReadingNumberTest, HugeNumbersClampInsteadOfOverflowing)
{
    EXPECT_EQ(ReadingNumber::leadingInt(u"99999999999999"), std::numeric_limits<int>::max());
    EXPECT_EQ(ReadingNumber::leadingInt(u"-99999999999999"), std::numeric_limits<int>::min());
}
