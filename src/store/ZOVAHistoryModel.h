#pragma once

#include "ZOVAHistoryDetailModel.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// The header of one free recording, a row of tb_History. historyDetailArray is never
// stored in this row: it is absent after loads without readings, present (possibly
// empty) after loads with them.
struct ZOVAHistoryModel
{
    int32_t historyRecordID = 0;          // rowid, given by SQLite
    int32_t sampleSize = 0;
    std::optional<QString> recordName;
    std::optional<QString> recordMode;    // "Auto" or "Manual"
    std::optional<QString> sampleRate;
    std::optional<QString> recordDate;    // "yyyy-MM-dd HH:mm:ss"
    std::optional<QString> gps;
    std::optional<QString> recordType;    // History filter type ("A", "V", "CAP", ...)
    std::optional<std::vector<ZOVAHistoryDetailModel>> historyDetailArray;
    std::optional<QString> recordFunction;
    std::optional<QString> historyRecordCount; // column recordCount, decimal text

    bool operator==(const ZOVAHistoryModel &) const = default;
};
