/*
 * Summarises a column in levels of blocks, each level halving the block count of the one below,
 * and answers range queries from them. update must run before extremes or visit can see appended
 * values, since both stop at m_size. rawNode scans values directly, for base blocks and the ragged
 * ends of a range; merge joins its results with stored blocks.
 */
#include "MinMaxPyramid.h"

#include <cmath>

void MinMaxPyramid::clear()
{
    m_levels.clear();
    m_size = 0;
}

// Ties are settled by comparing indexes, not by arrival, so nodes may be merged in any order.
// extremes relies on this: it merges the tail of a range before the blocks in the middle.
void MinMaxPyramid::merge(Node &into, const Node &n)
{
    if (n.nanIndex != kNone && (into.nanIndex == kNone || n.nanIndex < into.nanIndex))
        into.nanIndex = n.nanIndex;
    if (!n.hasNumber())
        return;
    if (into.loIndex == kNone || n.lo < into.lo || (n.lo == into.lo && n.loIndex < into.loIndex)) {
        into.lo = n.lo;
        into.loIndex = n.loIndex;
    }
    if (into.hiIndex == kNone || n.hi > into.hi || (n.hi == into.hi && n.hiIndex < into.hiIndex)) {
        into.hi = n.hi;
        into.hiIndex = n.hiIndex;
    }
}

MinMaxPyramid::Node MinMaxPyramid::rawNode(const std::vector<float> &values, long long first, long long last) const
{
    // The extremes first without a branch (NaN fails both comparisons), then where each is
    // first met: a random walk's readings make every branch of a one-pass search a guess.
    const float *v = values.data();
    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    bool nan = false;
    for (long long j = first; j <= last; ++j) {
        const float x = v[j];
        lo = x < lo ? x : lo;
        hi = x > hi ? x : hi;
        nan |= x != x;
    }
    Node n;
    for (long long j = first; j <= last; ++j) {
        const float x = v[j];
        if (x == lo && n.loIndex == kNone)
            n.loIndex = uint32_t(j);
        if (x == hi && n.hiIndex == kNone)
            n.hiIndex = uint32_t(j);
        if (nan && x != x && n.nanIndex == kNone)
            n.nanIndex = uint32_t(j);
    }
    // Stays unset only when there was no number, as NaN equals nothing. A block of infinities
    // still gets its indexes, because the comparison is with the extreme itself.
    if (n.loIndex != kNone) {
        n.lo = lo;
        n.hi = hi;
    }
    return n;
}

void MinMaxPyramid::update(const std::vector<float> &values)
{
    const long long n = (long long)values.size();
    // Indexes are kept in 32 bits; a longer column is summarised up to that length.
    const long long limit = std::min<long long>(n, (long long)kNone);
    if (limit < m_size)
        clear();
    if (limit == m_size)
        return;
    // The first block at each level that the new values touch.
    long long dirty = m_size >> kBaseShift;
    // Rounded up, so a part-filled last block counts. Growing from 40 to 50 values gives dirty 2
    // and count 4: base blocks 2 and 3 are redone, then block 1 above them, then the single top
    // block.
    long long count = (limit + kBase - 1) >> kBaseShift;
    for (int level = 0;; ++level) {
        if (int(m_levels.size()) <= level)
            m_levels.emplace_back();
        // Taken after emplace_back, which may move the level vectors and would leave an earlier
        // reference dangling.
        std::vector<Node> &nodes = m_levels[size_t(level)];
        nodes.resize(size_t(count));
        for (long long i = dirty; i < count; ++i) {
            if (level == 0) {
                nodes[size_t(i)] = rawNode(values, i * kBase, std::min(limit, (i + 1) * kBase) - 1);
            } else {
                const std::vector<Node> &below = m_levels[size_t(level - 1)];
                Node node = below[size_t(2 * i)];
                // With an odd count below, the last block has one half only and is a copy of it.
                if (2 * i + 1 < (long long)below.size())
                    merge(node, below[size_t(2 * i + 1)]);
                nodes[size_t(i)] = node;
            }
        }
        if (count <= 1)
            break;
        dirty /= 2;
        count = (count + 1) / 2;
    }
    m_size = limit;
}

MinMaxPyramid::Extremes MinMaxPyramid::extremes(const std::vector<float> &values, long long first, long long last) const
{
    Extremes e;
    first = std::max<long long>(first, 0);
    last = std::min<long long>(last, std::min<long long>(m_size, (long long)values.size()) - 1);
    if (first > last)
        return e;
    Node acc;
    // Whole base blocks [a, b) in the middle; the ragged ends are read value by value.
    long long a = (first + kBase - 1) >> kBaseShift;
    // For 5 to 70, a is 1 and b is 4: blocks 1 to 3 cover 16 to 63, while 5 to 15 and 64 to 70 are
    // read singly.
    long long b = (last + 1) >> kBaseShift;
    if (a >= b) {
        acc = rawNode(values, first, last);
    } else {
        if (first < a * kBase)
            merge(acc, rawNode(values, first, a * kBase - 1));
        if (b * kBase <= last)
            merge(acc, rawNode(values, b * kBase, last));
        for (size_t level = 0; a < b && level < m_levels.size(); ++level, a >>= 1, b >>= 1) {
            const std::vector<Node> &nodes = m_levels[level];
            // An odd a is the right half of a parent whose left half lies outside the range, so it
            // is merged here before moving up. An odd b likewise leaves a left half without its
            // partner.
            if (a & 1)
                merge(acc, nodes[size_t(a++)]);
            if (b & 1)
                merge(acc, nodes[size_t(--b)]);
        }
    }
    const auto index = [](uint32_t i) { return i == kNone ? -1LL : (long long)i; };
    e.minIndex = index(acc.loIndex);
    e.maxIndex = index(acc.hiIndex);
    e.nanIndex = index(acc.nanIndex);
    return e;
}
