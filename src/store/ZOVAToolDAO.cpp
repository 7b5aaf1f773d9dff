#include "ZOVAToolDAO.h"

namespace {
const QString kTable = QStringLiteral("tb_Alarm_record");
}

ZOVAToolDAO &ZOVAToolDAO::defaultDAO()
{
    static ZOVAToolDAO dao;
    return dao;
}

ZOVAToolModel ZOVAToolDAO::modelFromRow(const QVariantMap &row)
{
    ZOVAToolModel m;
    m.alarmMin = integer(row, QStringLiteral("alarmMin"));
    m.alarmMax = integer(row, QStringLiteral("alarmMax"));
    m.alarmID = integer(row, QStringLiteral("alarmID"));
    m.alarmName = text(row, QStringLiteral("alarmName"));
    m.alarmType = text(row, QStringLiteral("alarmType"));
    return m;
}

bool ZOVAToolDAO::delToolByAlarmID(int32_t alarmID)
{
    return removeIsInTable(QStringLiteral("alarmID"), alarmID, kTable);
}

int32_t ZOVAToolDAO::addToolByToolModel(const ZOVAToolModel &m)
{
    const FMColumnValues dict = {
        {QStringLiteral("alarmName"), text(m.alarmName)},
        {QStringLiteral("alarmType"), text(m.alarmType)},
        {QStringLiteral("alarmMax"), m.alarmMax},
        {QStringLiteral("alarmMin"), m.alarmMin},
    };
    return int32_t(insertReturningRowId(dict, kTable));
}

std::vector<ZOVAToolModel> ZOVAToolDAO::getAllTools()
{
    return modelsForQuery(QStringLiteral("select * from tb_Alarm_record"), modelFromRow);
}

ZOVAToolModel ZOVAToolDAO::getToolByAlarmID(int32_t alarmID)
{
    const FMRows rows = queryByConfitionCurrentPagePageSize(QStringLiteral("select * from tb_Alarm_record where alarmID = ?"),
                                                            0, kPageSize, {alarmID});
    return rows.isEmpty() ? ZOVAToolModel() : modelFromRow(rows.first());
}
