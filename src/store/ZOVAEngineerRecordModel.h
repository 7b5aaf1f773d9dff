#pragma once

#include "ZOVAHistoryDetailModel.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// One project record, a row of tb_Engineer_record. engineerRecDataArray is never stored
// in this row; it is filled only by the loads that include readings.
struct ZOVAEngineerRecordModel
{
    std::optional<QString> engineerRecordName;
    std::optional<QString> engineerRecordPicture; // photo key, " " when there is none
    std::optional<QString> engineerRecordNote;
    int32_t engineerRecordID = 0;                 // rowid, given by SQLite
    std::optional<QString> engineerRecordType;
    int32_t engineerID = 0;                       // owning project
    std::optional<QString> engineerRecGPS;
    std::optional<QString> engineerRecordRate;
    std::optional<QString> engineerRecordSize;
    std::optional<QString> engineerRecTime;       // "yyyy-MM-dd HH:mm:ss"
    std::optional<std::vector<ZOVAHistoryDetailModel>> engineerRecDataArray;
    std::optional<QString> engineerRecordFunction;
    std::optional<QString> engineerRecordCount;   // decimal text

    bool operator==(const ZOVAEngineerRecordModel &) const = default;
};
