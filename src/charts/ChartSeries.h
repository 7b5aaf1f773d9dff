#pragma once

#include "MinMaxPyramid.h"
#include "ReadingColumns.h"
#include "ZOVAHistoryDetailModel.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The columns a chart draws from: every reading's value and whether a line joins it to
// the reading before (both units present and equal). Built once per list so drawing a
// frame never walks the model objects. The columns change only through the calls below
// (appends, or clear and refill), which keeps the summaries in step.
class ChartSeries
{
public:
    static constexpr float kOverRange = 100000.0f;
    static bool isOverRange(float v) { return v == kOverRange || v == -kOverRange; }

    std::vector<float> values;
    std::vector<uint8_t> joinPrev;  // joinPrev[j]: a line from reading j - 1 to j

    long long size() const { return (long long)values.size(); }
    bool empty() const { return values.empty(); }
    void clear();
    void reserve(size_t n);
    void append(float value, const std::optional<QString> &unit);

    template<typename Container>
    void assign(const Container &readings)
    {
        clear();
        reserve(readings.size());
        for (const ZOVAHistoryDetailModel &m : readings)
            append(m.value, m.valueUnit);
    }

    // Loaded readings: the same columns as the models they stand for, read without
    // making one (equal unit keys are equal unit texts).
    void assign(const ReadingColumns &readings);

    // Plain values without units (no line joins any two readings unless joinAll).
    void assignValues(const std::vector<float> &v, bool joinAll);

    // Value extremes by block, brought up to date with the columns on use.
    const MinMaxPyramid &pyramid() const;

    // A number no other state of any series has had, taken anew by every call above that
    // changes the columns: a drawing made from them holds while it stays the same.
    quint64 generation() const { return m_generation; }

private:
    void changed();

    std::optional<QString> m_lastUnit;
    mutable MinMaxPyramid m_pyramid;
    quint64 m_generation = 0;
};
