#include "StoreSalvage.h"

#include "Logging.h"
#include "StoreTables.h"

#include <QFile>

#include <sqlite3.h>
#include <unistd.h>

#include <iterator>
#include <limits>

namespace {

constexpr qint64 kRange = 4096;
constexpr qint64 kMaxSingleRows = 8 * kRange;

// -1 when the statement fails.
qint64 singleNumber(sqlite3 *db, const QByteArray &sql)
{
    sqlite3_stmt *statement = nullptr;
    qint64 value = -1;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

// Copies rows with ids in [low, high]; answers how many, or -1 when the range failed.
qint64 copyRange(sqlite3 *db, const QByteArray &insert, qint64 low, qint64 high)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, insert.constData(), -1, &statement, nullptr) != SQLITE_OK)
        return -1;
    sqlite3_bind_int64(statement, 1, low);
    sqlite3_bind_int64(statement, 2, high);
    const int rc = sqlite3_step(statement);
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE)
        qCDebug(lcStore).noquote() << "rows" << low << "to" << high << "could not be read:" << sqlite3_errmsg(db);
    return rc == SQLITE_DONE ? sqlite3_changes(db) : -1;
}

} // namespace

StoreSalvage::Counts StoreSalvage::copyReadable(sqlite3 *from, const QString &freshPath)
{
    Counts counts;
    if (!from)
        return counts;
    sqlite3_stmt *attach = nullptr;
    if (sqlite3_prepare_v2(from, "ATTACH DATABASE ? AS renewed", -1, &attach, nullptr) != SQLITE_OK) {
        sqlite3_finalize(attach);
        return counts;
    }
    const QByteArray fresh = QFile::encodeName(freshPath);
    sqlite3_bind_text(attach, 1, fresh.constData(), int(fresh.size()), SQLITE_TRANSIENT);
    const int attached = sqlite3_step(attach);
    sqlite3_finalize(attach);
    if (attached != SQLITE_DONE) {
        qCWarning(lcStore).noquote() << "the new record store could not be opened for the rows of the damaged one:"
                                     << sqlite3_errmsg(from);
        return counts;
    }
    // Each range is a statement of its own: a read that meets the damage ends the
    // transaction it is in. The new file is synced once, when it is whole.
    sqlite3_exec(from, "PRAGMA renewed.journal_mode=OFF; PRAGMA renewed.synchronous=OFF", nullptr, nullptr, nullptr);
    for (const StoreTables::Table &each : StoreTables::all()) {
        const char *table = each.name;
        const QByteArray name = QByteArray("'") + table + "'";
        // A table either side lacks (or whose schema cannot be read) has nothing to give.
        if (singleNumber(from, "SELECT count(*) FROM main.sqlite_master WHERE type = 'table' AND name = " + name) != 1
            || singleNumber(from, "SELECT count(*) FROM renewed.sqlite_master WHERE type = 'table' AND name = " + name)
                   != 1)
            continue;
        const QByteArray insert = QByteArray("INSERT OR IGNORE INTO renewed.") + table + " SELECT * FROM main." + table
                                  + " WHERE rowid BETWEEN ? AND ?";
        // Ids below 1 come only from stores made by hand.
        if (const qint64 low = copyRange(from, insert, std::numeric_limits<qint64>::min(), 0); low > 0)
            counts.copied += low;
        // A table whose first page cannot be read has nothing to give.
        if (singleNumber(from, QByteArray("SELECT count(*) FROM (SELECT rowid FROM main.") + table + " LIMIT 1)") < 0) {
            ++counts.lost;
            continue;
        }
        qint64 top = singleNumber(from, QByteArray("SELECT max(rowid) FROM main.") + table);
        // Row by row only so far: a store damaged all over is not read a row at a time.
        qint64 singles = kMaxSingleRows;
        if (top < 0) {
            // The table's last page is unreadable: its ids stay within what was handed out,
            // and only whole ranges are tried.
            top = singleNumber(from, "SELECT seq FROM main.sqlite_sequence WHERE name = " + name);
            if (top < 0)
                top = qint64(1) << 20;
            singles = 0;
            ++counts.lost;
        }
        for (qint64 low = 1; low <= top; low += kRange) {
            const qint64 high = low + kRange - 1;
            const qint64 copied = copyRange(from, insert, low, high);
            if (copied >= 0) {
                counts.copied += copied;
                continue;
            }
            if (singles <= 0) {
                ++counts.lost;
                continue;
            }
            singles -= kRange;
            for (qint64 id = low; id <= high; ++id) {
                const qint64 one = copyRange(from, insert, id, id);
                if (one >= 0)
                    counts.copied += one;
                else
                    ++counts.lost;
            }
        }
    }
    // Readings whose owner was lost keep an owner: they stay in sight, and a recording made
    // later never takes over their ids.
    const char *const owners[] = {
        "INSERT INTO renewed.tb_History(historyRecordID, recordName, recordMode, sampleRate, sampleSize, recordDate, "
        "recordType, recordFunction, recordCount) SELECT d.historyRecordID, 'Recovered ' || d.historyRecordID, 'Auto', "
        "'1', 0, min(d.recordTime), 'N', max(d.valueType), count(*) FROM renewed.tb_History_detail d WHERE "
        "d.historyRecordID <> -1 AND NOT EXISTS (SELECT 1 FROM renewed.tb_History h WHERE h.historyRecordID = "
        "d.historyRecordID) GROUP BY d.historyRecordID",
        "INSERT INTO renewed.tb_Engineer_record(engineerRecordID, engineerRecordName, engineerRecordPicture, engineerID, "
        "engineerRecTime, engineerRecordCount) SELECT d.engineerRecordID, 'Recovered ' || d.engineerRecordID, ' ', "
        "min(d.engineerID), min(d.recordTime), count(*) FROM renewed.tb_History_detail d WHERE d.engineerID <> -1 AND "
        "NOT EXISTS (SELECT 1 FROM renewed.tb_Engineer_record r WHERE r.engineerRecordID = d.engineerRecordID) GROUP BY "
        "d.engineerRecordID",
        "INSERT INTO renewed.tb_Engineer(engineerID, engineerName, engineerPicture, engineerCreatTime, "
        "engineerModifyTime, projectRecordCount) SELECT r.engineerID, 'Recovered ' || r.engineerID, ' ', "
        "min(r.engineerRecTime), max(r.engineerRecTime), count(*) FROM renewed.tb_Engineer_record r WHERE NOT EXISTS "
        "(SELECT 1 FROM renewed.tb_Engineer e WHERE e.engineerID = r.engineerID) GROUP BY r.engineerID",
    };
    for (const char *sql : owners)
        if (sqlite3_exec(from, sql, nullptr, nullptr, nullptr) == SQLITE_OK && sqlite3_changes(from) > 0)
            qCWarning(lcStore) << sqlite3_changes(from)
                               << "recordings, records or projects lost their header with the damage; their readings"
                               << "are kept under \"Recovered\"";
    sqlite3_exec(from, "DETACH DATABASE renewed", nullptr, nullptr, nullptr);
    if (QFile file(freshPath); file.open(QIODevice::ReadWrite))
        ::fsync(file.handle());
    qCInfo(lcStore) << "rows carried over from the damaged record store:" << counts.copied << "- unreadable:" << counts.lost;
    return counts;
}
