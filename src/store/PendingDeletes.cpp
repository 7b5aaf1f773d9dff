#include "PendingDeletes.h"

#include "AppPaths.h"
#include "DB.h"
#include "FMDatabase.h"
#include "Logging.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <sqlite3.h>

#include <unistd.h>

namespace {

// Answers the number of rows it removed, or -1 when the statement failed.
int step(sqlite3 *handle, int32_t historyRecordID, int limit)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(handle,
                           "DELETE FROM tb_History_detail WHERE rowid IN (SELECT rowid FROM tb_History_detail "
                           "WHERE historyRecordID = ?1 AND historyRecordID <> -1 LIMIT ?2)",
                           -1, &statement, nullptr)
        != SQLITE_OK)
        return -1;
    sqlite3_bind_int(statement, 1, historyRecordID);
    sqlite3_bind_int(statement, 2, limit);
    const int rc = sqlite3_step(statement);
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE ? sqlite3_changes(handle) : -1;
}

} // namespace

QString PendingDeletes::notePath()
{
    return QDir(AppPaths::library()).filePath(QStringLiteral("store-pending-deletes"));
}

QList<int32_t> PendingDeletes::noted()
{
    QList<int32_t> ids;
    QFile file(notePath());
    if (!file.open(QIODevice::ReadOnly))
        return ids;
    while (!file.atEnd()) {
        bool ok = false;
        const int32_t id = file.readLine().trimmed().toInt(&ok);
        if (ok && id != -1 && !ids.contains(id))
            ids << id;
    }
    return ids;
}

bool PendingDeletes::note(int32_t historyRecordID)
{
    QFile file(notePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray line = QByteArray::number(historyRecordID) + '\n';
    // On disk before the header goes: a kill right after still finds it.
    return file.write(line) == line.size() && file.flush() && ::fsync(file.handle()) == 0;
}

void PendingDeletes::forget(int32_t historyRecordID)
{
    QList<int32_t> left = noted();
    left.removeAll(historyRecordID);
    if (left.isEmpty()) {
        QFile::remove(notePath());
        return;
    }
    QSaveFile file(notePath());
    if (!file.open(QIODevice::WriteOnly))
        return;
    for (int32_t id : left)
        file.write(QByteArray::number(id) + '\n');
    file.commit();
}

bool PendingDeletes::large(FMDatabase &db, int32_t historyRecordID)
{
    std::lock_guard guard(db.lock());
    sqlite3 *handle = db.sqliteHandle();
    sqlite3_stmt *statement = nullptr;
    if (!handle
        || sqlite3_prepare_v2(handle,
                              "SELECT 1 FROM tb_History_detail WHERE historyRecordID = ?1 AND historyRecordID <> -1 "
                              "LIMIT 1 OFFSET ?2",
                              -1, &statement, nullptr)
               != SQLITE_OK)
        return false;
    sqlite3_bind_int(statement, 1, historyRecordID);
    sqlite3_bind_int(statement, 2, StepReadings);
    const bool more = sqlite3_step(statement) == SQLITE_ROW;
    sqlite3_finalize(statement);
    return more;
}

bool PendingDeletes::removeReadings(FMDatabase &db, int32_t historyRecordID)
{
    std::lock_guard guard(db.lock());
    sqlite3 *handle = db.sqliteHandle();
    while (handle && !DB::quitAsked()) {
        const int removed = step(handle, historyRecordID, StepReadings);
        if (removed < 0) {
            qCWarning(lcStore).noquote() << "the readings of a deleted recording could not all be removed yet:"
                                         << sqlite3_errmsg(handle) << "- the next start goes on";
            return false;
        }
        if (removed < StepReadings)
            return true;
    }
    return false;
}

bool PendingDeletes::deleteRecording(FMDatabase &db, int32_t historyRecordID, const std::function<bool()> &removeHeader)
{
    if (!note(historyRecordID)) {
        qCWarning(lcStore).noquote() << "a delete could not be noted in" << notePath() << "- the recording stays";
        forget(historyRecordID);
        return false;
    }
    if (!removeHeader()) {
        forget(historyRecordID);
        return false;
    }
    if (removeReadings(db, historyRecordID))
        forget(historyRecordID);
    else
        qCInfo(lcStore) << "the readings of the deleted recording" << historyRecordID << "go at the next start";
    return true;
}

void PendingDeletes::finish(FMDatabase &db)
{
    const QList<int32_t> ids = noted();
    for (int32_t id : ids) {
        if (!removeReadings(db, id))
            return;
        forget(id);
        qCInfo(lcStore) << "the readings of the recording" << id << "deleted before the last quit are removed";
    }
}
