#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

// Lowest and highest value of every block of 16, 32, 64 ... values of a column, so the
// extremes of any index range are found in O(log n) steps and a chart's repaint costs what
// its width costs, not what its reading count costs. NaN is never an extreme; each block
// keeps its first NaN apart (charts draw NaN below the plot). Ties go to the lower index.
class MinMaxPyramid
{
public:
    static constexpr int kBaseShift = 4;
    static constexpr long long kBase = 1LL << kBaseShift;

    struct Extremes
    {
        long long minIndex = -1;  // first index of the lowest number; -1: no number in range
        long long maxIndex = -1;  // first index of the highest number
        long long nanIndex = -1;  // first NaN; -1: none
    };

    // Brings the blocks up to `values`. Values appended since the last call only redo the
    // blocks they touch; a shorter column is summarised anew. Values changed in place are
    // not noticed: clear() first.
    void update(const std::vector<float> &values);
    void clear();
    long long size() const { return m_size; }

    // Extremes of values[first..last] (inclusive; clamped to the column).
    Extremes extremes(const std::vector<float> &values, long long first, long long last) const;

    // Walks values[first..last] as the fewest whole blocks, coarse first. For each block
    // holding a number, look(lo, hi) says whether to look inside it (its lowest and highest
    // number); inside means its halves, down to single values, which go to value(j, v).
    // Blocks of NaN alone are passed over.
    template<typename Look, typename Value>
    void visit(const std::vector<float> &values, long long first, long long last, Look look, Value value) const;

private:
    static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
    struct Node
    {
        float lo = std::numeric_limits<float>::infinity();
        float hi = -std::numeric_limits<float>::infinity();
        uint32_t loIndex = kNone;
        uint32_t hiIndex = kNone;
        uint32_t nanIndex = kNone;
        bool hasNumber() const { return loIndex != kNone; }
    };

    static void merge(Node &into, const Node &n);
    Node rawNode(const std::vector<float> &values, long long first, long long last) const;

    template<typename Look, typename Value>
    void visitNode(const std::vector<float> &values, int level, long long i, long long first, long long last,
                   Look &look, Value &value) const;

    std::vector<std::vector<Node>> m_levels;  // m_levels[k]: blocks of kBase << k values
    long long m_size = 0;
};

template<typename Look, typename Value>
void MinMaxPyramid::visitNode(const std::vector<float> &values, int level, long long i, long long first,
                              long long last, Look &look, Value &value) const
{
    const long long span = kBase << level;
    const long long b0 = i * span;
    const long long b1 = b0 + span - 1;
    if (b1 < first || b0 > last)
        return;
    const bool whole = b0 >= first && b1 <= last;
    if (whole) {
        const Node &n = m_levels[size_t(level)][size_t(i)];
        if (!n.hasNumber() || !look(n.lo, n.hi))
            return;
    }
    if (level == 0) {
        const long long a = std::max(first, b0), b = std::min(last, b1);
        for (long long j = a; j <= b; ++j)
            value(j, values[size_t(j)]);
        return;
    }
    visitNode(values, level - 1, 2 * i, first, last, look, value);
    if (2 * i + 1 < (long long)m_levels[size_t(level - 1)].size())
        visitNode(values, level - 1, 2 * i + 1, first, last, look, value);
}

template<typename Look, typename Value>
void MinMaxPyramid::visit(const std::vector<float> &values, long long first, long long last, Look look,
                          Value value) const
{
    first = std::max<long long>(first, 0);
    last = std::min<long long>(last, std::min<long long>(m_size, (long long)values.size()) - 1);
    if (first > last || m_levels.empty())
        return;
    // Start from the coarsest level whose blocks are no longer than the range, so a narrow
    // range is not reached from the top.
    int level = 0;
    while (level + 1 < int(m_levels.size()) && (kBase << (level + 1)) <= last - first + 1)
        ++level;
    const long long span = kBase << level;
    for (long long i = first / span; i <= last / span; ++i)
        visitNode(values, level, i, first, last, look, value);
}
