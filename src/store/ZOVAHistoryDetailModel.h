#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// One stored reading, a row of tb_History_detail. A reading belongs either to a free
// recording (historyRecordID set, both project ids -1) or to a project record
// (historyRecordID -1, engineerID and engineerRecordID set). Absent texts are NULL columns.
struct ZOVAHistoryDetailModel
{
    float value = 0.0f;                   // 100000 stands for "OL", -100000 for "-OL"
    int32_t historyDetailRecordID = 0;    // rowid, given by SQLite
    int32_t recordNumble = 0;             // hundredths of a second since the recording started
    std::optional<QString> recordTime;    // "yyyy-MM-dd HH:mm:ss"
    int32_t historyRecordID = 0;
    std::optional<QString> valueName;
    int32_t engineerID = 0;
    int32_t engineerRecordID = 0;
    std::optional<QString> valueExtra;    // the reading as displayed
    std::optional<QString> valueUnit;
    std::optional<QString> valueType;     // the function text

    bool operator==(const ZOVAHistoryDetailModel &) const = default;
};
