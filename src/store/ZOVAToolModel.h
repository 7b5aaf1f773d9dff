#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// One alarm preset, a row of tb_Alarm_record.
struct ZOVAToolModel
{
    std::optional<QString> alarmName;
    std::optional<QString> alarmType;   // "<coupling> <unit>"
    int32_t alarmMin = 0;
    int32_t alarmMax = 0;
    int32_t alarmID = 0;                // rowid, given by SQLite

    bool operator==(const ZOVAToolModel &) const = default;
};
