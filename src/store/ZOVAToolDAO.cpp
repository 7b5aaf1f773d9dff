/*
 * Reads, adds and deletes alarm presets in one SQLite table. A single column-to-member table turns
 * rows into models for both the full list and the lookup by id, while inserts name their columns
 * separately. A column added to the model therefore has to be added in both places.
 */
#include "ZOVAToolDAO.h"

#include "ModelRows.h"

namespace {
const QString kTable = QStringLiteral("tb_Alarm_record");

using Rows = ModelRows<ZOVAToolModel>;
const Rows::Field kFields[] = {
    Rows::number("alarmMin", &ZOVAToolModel::alarmMin),
    Rows::number("alarmMax", &ZOVAToolModel::alarmMax),
    Rows::number("alarmID", &ZOVAToolModel::alarmID),
    Rows::text("alarmName", &ZOVAToolModel::alarmName),
    Rows::text("alarmType", &ZOVAToolModel::alarmType),
};
} // namespace

ZOVAToolDAO::ZOVAToolDAO(std::shared_ptr<FMDatabase> db) : BaseDao(std::move(db)) {}

ZOVAToolModel ZOVAToolDAO::modelFromRow(const QVariantMap &row)
{
    return Rows::fromMap(row, kFields);
}

bool ZOVAToolDAO::delToolByAlarmID(int32_t alarmID)
{
    return removeIsInTable(QStringLiteral("alarmID"), alarmID, kTable);
}

// The model's own alarmID is ignored: it is left out of the inserted columns, so SQLite assigns
// the id that is returned.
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

std::vector<ZOVAToolModel> ZOVAToolDAO::getAllTools(bool *ok)
{
    // The guard is declared before the database pointer, so the pointer is released first and the
    // whole read runs under the lock.
    const auto guard = lock();
    auto database = db();
    return Rows::firstPage(database.get(), QStringLiteral("select * from tb_Alarm_record"), {}, kFields, ok);
}

ZOVAToolModel ZOVAToolDAO::getToolByAlarmID(int32_t alarmID)
{
    const FMRows rows = queryByConfitionCurrentPagePageSize(QStringLiteral("select * from tb_Alarm_record where alarmID = ?"),
                                                            0, kPageSize, {alarmID});
    // An id that matches no row yields a default model instead of an error.
    return rows.isEmpty() ? ZOVAToolModel() : modelFromRow(rows.first());
}
