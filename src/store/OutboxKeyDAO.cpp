/*
 * Keeps the table that ties an outbox key to the rows its recording was stored as. find looks a
 * key up, add and setReadings write its row, and the three public removals differ only in the
 * condition they hand to removeWhere. A historyRecordID of -1 marks a project record's row.
 */
#include "OutboxKeyDAO.h"

#include "FMResultSet.h"
#include "StoreTables.h"

#include <sqlite3.h>

namespace {
const QString kTable = QString::fromLatin1(StoreTables::OutboxKeys);
}

OutboxKeyDAO::OutboxKeyDAO(std::shared_ptr<FMDatabase> db) : BaseDao(std::move(db)) {}

std::optional<OutboxKeyDAO::Entry> OutboxKeyDAO::find(const QByteArray &key, bool *ok)
{
    const auto guard = lock();
    auto rs = db()->executeQuery(QStringLiteral("SELECT historyRecordID, engineerID, engineerRecordID, readings FROM "
                                                "tb_Outbox_stored WHERE outboxKey = ?"),
                                 {key});
    std::optional<Entry> entry;
    // No statement means the query did not prepare, which is reported as a failed read and not as
    // a missing key.
    sqlite3_stmt *stmt = rs && rs->statement() ? rs->statement()->statement() : nullptr;
    if (stmt && rs->next()) {
        Entry e;
        e.historyRecordID = sqlite3_column_int(stmt, 0);
        e.engineerID = sqlite3_column_int(stmt, 1);
        e.engineerRecordID = sqlite3_column_int(stmt, 2);
        e.readings = sqlite3_column_int64(stmt, 3);
        entry = e;
    }
    *ok = stmt && !rs->failed();
    if (rs)
        rs->close();
    // `ok` is written without a check, so callers must pass one.
    return *ok ? entry : std::nullopt;
}

bool OutboxKeyDAO::add(const QByteArray &key, const Entry &entry)
{
    return run(QStringLiteral("INSERT INTO tb_Outbox_stored(outboxKey, historyRecordID, engineerID, engineerRecordID, "
                              "readings) VALUES (?, ?, ?, ?, ?)"),
               {key, entry.historyRecordID, entry.engineerID, entry.engineerRecordID, qint64(entry.readings)});
}

bool OutboxKeyDAO::setReadings(const QByteArray &key, int64_t readings)
{
    return run(QStringLiteral("UPDATE tb_Outbox_stored SET readings = ? WHERE outboxKey = ?"), {qint64(readings), key});
}

// The condition becomes part of the SQL text, so it must be fixed text with a single "?" for the
// value.
std::optional<QList<QByteArray>> OutboxKeyDAO::removeWhere(const QString &condition, const QVariant &value)
{
    // Held from the select to the delete, so the keys answered are the rows deleted.
    const auto guard = lock();
    QList<QByteArray> keys;
    {
        // The result set ends with this block, before the delete runs on the same table.
        auto rs = db()->executeQuery(QStringLiteral("SELECT outboxKey FROM %1 WHERE %2").arg(kTable, condition), {value});
        sqlite3_stmt *stmt = rs && rs->statement() ? rs->statement()->statement() : nullptr;
        while (stmt && rs->next())
            keys << QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, 0)), sqlite3_column_bytes(stmt, 0));
        const bool read = stmt && !rs->failed();
        if (rs)
            rs->close();
        if (!read)
            return std::nullopt;
    }
    if (!run(QStringLiteral("DELETE FROM %1 WHERE %2").arg(kTable, condition), {value}))
        return std::nullopt;
    return keys;
}

std::optional<QList<QByteArray>> OutboxKeyDAO::removeForRecording(int32_t historyRecordID)
{
    // Excluding -1 keeps a call with that id from taking the rows of all project records.
    return removeWhere(QStringLiteral("historyRecordID = ? AND historyRecordID <> -1"), historyRecordID);
}

std::optional<QList<QByteArray>> OutboxKeyDAO::removeForProjectRecord(int32_t engineerRecordID)
{
    return removeWhere(QStringLiteral("engineerRecordID = ? AND historyRecordID = -1"), engineerRecordID);
}

std::optional<QList<QByteArray>> OutboxKeyDAO::removeForProject(int32_t engineerID)
{
    return removeWhere(QStringLiteral("engineerID = ? AND historyRecordID = -1"), engineerID);
}
