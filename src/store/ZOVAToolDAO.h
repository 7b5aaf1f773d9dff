#pragma once

#include "BaseDao.h"
#include "ZOVAToolModel.h"

#include <cstdint>
#include <vector>

// Alarm presets (tb_Alarm_record). Lists hold at most 10000 presets, oldest first.
class ZOVAToolDAO : public BaseDao
{
public:
    explicit ZOVAToolDAO(std::shared_ptr<FMDatabase> db);

    bool delToolByAlarmID(int32_t alarmID);
    // Answers the new preset's id, or -1 when nothing was stored.
    int32_t addToolByToolModel(const ZOVAToolModel &tool);
    // `ok`, where given, is false when the read failed (the list then holds what was read).
    std::vector<ZOVAToolModel> getAllTools(bool *ok = nullptr);
    // A missing (deleted) id gives a fresh model: id 0, limits 0, no name or type.
    ZOVAToolModel getToolByAlarmID(int32_t alarmID);

    static ZOVAToolModel modelFromRow(const QVariantMap &row);

};
