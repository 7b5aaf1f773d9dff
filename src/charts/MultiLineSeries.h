#pragma once

#include "ZOVAEngineerRecordModel.h"
#include "ZOVAHistoryModel.h"

#include <QList>

#include <vector>

// The series of the multi-line chart and the drag curve view, copied out of the recordings
// (mode 0) or project records (any other mode). The charts clamp and move these copies;
// the caller's reading objects keep their values.
struct MultiLineSeries
{
    int modelType = 0;
    std::vector<std::vector<ZOVAHistoryDetailModel>> series;

    static MultiLineSeries fromRecordings(const QList<ZOVAHistoryModel> &recordings);
    static MultiLineSeries fromProjectRecords(const QList<ZOVAEngineerRecordModel> &records);
    std::vector<int> counts() const;
    // The reading, or none for an identifier outside the series.
    const ZOVAHistoryDetailModel *reading(long long series, long long index) const;
};
