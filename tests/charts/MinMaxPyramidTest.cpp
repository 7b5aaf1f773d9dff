// Block extremes against a plain walk over the values, on columns whose lengths sit around
// the block sizes, with NaN, ties and appends.
#include "MinMaxPyramid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// NaN compares false with everything, itself included, so code here has to test for it with
// std::isnan.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The reference answer: one pass in index order. The strict comparisons keep the earliest index on
// a tie, and -0.0f and 0.0f count as a tie because they compare equal. An index below 0 means
// nothing found yet. The range must lie inside the column, since nothing is clamped here.
MinMaxPyramid::Extremes walk(const std::vector<float> &v, long long first, long long last)
{
    MinMaxPyramid::Extremes e;
    for (long long j = first; j <= last; ++j) {
        const float x = v[size_t(j)];
        // A NaN has to leave the loop here: if it became the first minIndex, no later value would
        // compare below it and it would stay.
        if (std::isnan(x)) {
            if (e.nanIndex < 0)
                e.nanIndex = j;
            continue;
        }
        if (e.minIndex < 0 || x < v[size_t(e.minIndex)])
            e.minIndex = j;
        if (e.maxIndex < 0 || x > v[size_t(e.maxIndex)])
            e.maxIndex = j;
    }
    return e;
}

// Values with many repeats (ties), a NaN every `nanEvery` values and an infinity or a
// signed zero every `oddEvery` (0: none).
std::vector<float> column(size_t n, int nanEvery, uint32_t seed, int oddEvery = 0)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float odd[] = {inf, -inf, -0.0f, 0.0f};
    std::vector<float> v;
    for (size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps, so a given seed yields the same column on each run. The tests
        // below take different bits of it.
        seed = seed * 1664525u + 1013904223u;
        // Checked before NaN, so an odd value wins when both would apply. The spacing is an
        // average, not a fixed period; nanEvery 1 makes each remaining value NaN.
        if (oddEvery > 0 && (seed >> 12) % unsigned(oddEvery) == 0)
            v.push_back(odd[(seed >> 20) % 4]);
        else
            v.push_back(nanEvery > 0 && (seed >> 8) % unsigned(nanEvery) == 0 ? kNaN : float(int(seed >> 27) - 16));
    }
    return v;
}

void expectSame(const std::vector<float> &v, const MinMaxPyramid &p, long long a, long long b)
{
    // Indexes are compared rather than values: this also checks which of several equal values is
    // reported, and it works where the value itself is NaN.
    const MinMaxPyramid::Extremes got = p.extremes(v, a, b), want = walk(v, a, b);
    EXPECT_EQ(got.minIndex, want.minIndex) << a << ".." << b;
    EXPECT_EQ(got.maxIndex, want.maxIndex) << a << ".." << b;
    EXPECT_EQ(got.nanIndex, want.nanIndex) << a << ".." << b;
}

struct Case
{
    size_t n;
    int nanEvery;
    int oddEvery = 0;
};
// With {5000, 1} the whole column is NaN, so minimum and maximum must stay unset; {64, 4, 3} mixes
// NaN with infinities and signed zeros.
const Case kCases[] = {{1, 0},    {15, 0},   {16, 3},   {17, 0},    {33, 5},    {255, 0},
                       {1000, 7}, {4099, 0}, {5000, 1}, {48, 0, 2}, {64, 4, 3}, {3000, 9, 2}};

TEST(MinMaxPyramid, ExtremesOfEveryRangeMatchAWalk)
{
    for (const Case &c : kCases) {
        const std::vector<float> v = column(c.n, c.nanEvery, uint32_t(c.n), c.oddEvery);
        MinMaxPyramid p;
        p.update(v);
        ASSERT_EQ(p.size(), (long long)c.n);
        const long long n = (long long)c.n;
        // Up to 64 values each range is tried, at most 64 x 65 / 2 = 2080 of them; longer columns
        // get 400 pseudo-random ranges and the full one.
        if (n <= 64) {
            for (long long a = 0; a < n; ++a)
                for (long long b = a; b < n; ++b)
                    expectSame(v, p, a, b);
        } else {
            uint32_t seed = 99;
            for (int k = 0; k < 400; ++k) {
                seed = seed * 1664525u + 1013904223u;
                const long long a = (long long)(seed >> 8) % n;
                seed = seed * 1664525u + 1013904223u;
                // As a is below n, the divisor is at least 1 and b falls between a and n - 1.
                const long long b = a + (long long)(seed >> 8) % (n - a);
                expectSame(v, p, a, b);
            }
            expectSame(v, p, 0, n - 1);
        }
    }
}

TEST(MinMaxPyramid, RangesOutsideTheColumnAreClampedOrEmpty)
{
    const std::vector<float> v = {3, 1, 2};
    MinMaxPyramid p;
    p.update(v);
    // -5..10 is cut to 0..2, where the smallest value, 1, sits at index 1 and the largest, 3, at
    // index 0.
    EXPECT_EQ(p.extremes(v, -5, 10).minIndex, 1);
    EXPECT_EQ(p.extremes(v, -5, 10).maxIndex, 0);
    EXPECT_EQ(p.extremes(v, 2, 1).minIndex, -1);
    EXPECT_EQ(p.extremes(v, 5, 9).maxIndex, -1);
    const std::vector<float> nan = {kNaN, kNaN};
    p.update(nan); // shorter: summarised anew
    EXPECT_EQ(p.extremes(nan, 0, 1).minIndex, -1);
    EXPECT_EQ(p.extremes(nan, 0, 1).nanIndex, 0);
}

TEST(MinMaxPyramid, AppendsGiveTheSameAnswersAsAFreshSummary)
{
    const std::vector<float> all = column(3000, 11, 5);
    std::vector<float> grown;
    // One summary is kept through all the steps, so each update has to extend what earlier ones
    // built. The column grows through 1, 2, 16, 17, 34, 234, 267, 1267 and 3000 values.
    MinMaxPyramid p;
    // Appends of odd sizes, crossing block edges at every level.
    for (size_t step : {1u, 1u, 14u, 1u, 17u, 200u, 33u, 1000u, 1733u}) {
        for (size_t k = 0; k < step && grown.size() < all.size(); ++k)
            grown.push_back(all[grown.size()]);
        p.update(grown);
        const long long n = (long long)grown.size();
        expectSame(grown, p, 0, n - 1);
        expectSame(grown, p, n / 3, n - 1);
        expectSame(grown, p, 0, n / 2);
    }
}

TEST(MinMaxPyramid, VisitHandsOverEveryValueOnceOrSkipsWholeBlocks)
{
    const std::vector<float> v = column(1000, 9, 3);
    MinMaxPyramid p;
    p.update(v);
    for (auto [a, b] : {std::pair{0LL, 999LL}, {17, 530}, {400, 400}, {31, 47}}) {
        std::vector<long long> seen;
        // The first callback gets a block's low and high and decides whether to look inside; the
        // second gets each index and value. NaN values must be handed over too, or the count falls
        // short.
        p.visit(v, a, b, [](float, float) { return true; }, [&](long long j, float) { seen.push_back(j); });
        ASSERT_EQ((long long)seen.size(), b - a + 1);
        for (long long j = a; j <= b; ++j)
            EXPECT_EQ(seen[size_t(j - a)], j);

        // Looking only into blocks that reach above 10 sees every value above 10.
        long long above = 0, expected = 0;
        // A block that is entered may also hold values of 10 or less, so the value callback tests
        // again. NaN fails x > 10 in both counts.
        p.visit(v, a, b, [](float, float hi) { return hi > 10; }, [&](long long, float x) { above += x > 10; });
        for (long long j = a; j <= b; ++j)
            expected += v[size_t(j)] > 10;
        EXPECT_EQ(above, expected);
    }
}

} // namespace
