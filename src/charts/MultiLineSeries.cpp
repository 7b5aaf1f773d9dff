/*
 * Flattens recordings or project records into one vector of readings per source, so the charts can
 * address a reading by series and index alone. A source without readings still gets an empty
 * vector, which keeps series numbers equal to source positions.
 */
#include "MultiLineSeries.h"

MultiLineSeries MultiLineSeries::fromRecordings(const QList<ZOVAHistoryModel> &recordings)
{
    MultiLineSeries s;
    s.modelType = 0;
    for (const ZOVAHistoryModel &r : recordings)
        s.series.push_back(r.historyDetailArray.value_or(std::vector<ZOVAHistoryDetailModel>{}));
    return s;
}

MultiLineSeries MultiLineSeries::fromProjectRecords(const QList<ZOVAEngineerRecordModel> &records)
{
    MultiLineSeries s;
    s.modelType = 1;
    for (const ZOVAEngineerRecordModel &r : records)
        s.series.push_back(r.engineerRecDataArray.value_or(std::vector<ZOVAHistoryDetailModel>{}));
    return s;
}

std::vector<int> MultiLineSeries::counts() const
{
    std::vector<int> out;
    // The cap at INT_MAX - 2 keeps the int conversion from overflowing and leaves room to add 2.
    for (const auto &list : series)
        out.push_back(int(std::min<size_t>(list.size(), size_t(INT_MAX - 2))));
    return out;
}

const ZOVAHistoryDetailModel *MultiLineSeries::reading(long long s, long long index) const
{
    if (s < 0 || s >= (long long)series.size() || index < 0 || index >= (long long)series[size_t(s)].size())
        return nullptr;
    return &series[size_t(s)][size_t(index)];
}
