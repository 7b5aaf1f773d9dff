#pragma once

#include "ZOVAEngineerRecordModel.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// One project, a row of tb_Engineer. engineerRecordArray is never stored in this row.
struct ZOVAEngineerModel
{
    int32_t engineerID = 0;                       // rowid, given by SQLite
    std::optional<QString> engineerCreateTime;    // column engineerCreatTime
    std::optional<QString> engineerModifyTime;
    std::optional<QString> engineerIntroduction;
    std::optional<QString> engineerName;
    std::optional<QString> engineerPicture;       // photo key
    std::optional<std::vector<ZOVAEngineerRecordModel>> engineerRecordArray;
    std::optional<QString> projectRecordCount;    // decimal text

    bool operator==(const ZOVAEngineerModel &) const = default;
};
