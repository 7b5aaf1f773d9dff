#include "RecordingOutbox.h"

#include "AppPaths.h"
#include "FMDatabase.h"
#include "Logging.h"
#include "OutboxReader.h"
#include "StoreTransaction.h"
#include "ZOVAHistoryDetailDAO.h"
#include "ZOVADBManager.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <cstdio>

namespace {

// One row per recording taken from the outbox: older versions of the app, and our other
// tables, never read it.
const char *const kCreateKeys = "CREATE TABLE IF NOT EXISTS tb_Outbox_stored(outboxKey blob primary key, "
                                 "historyRecordID integer, engineerID integer, engineerRecordID integer, "
                                 "readings integer)";

bool bindKeyAndStep(sqlite3 *handle, const char *sql, const QByteArray &key, int *rc)
{
    sqlite3_stmt *statement = nullptr;
    *rc = sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr);
    if (*rc != SQLITE_OK)
        return false;
    sqlite3_bind_blob(statement, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
    *rc = sqlite3_step(statement);
    sqlite3_finalize(statement);
    return true;
}

} // namespace

const char *RecordingOutbox::keysTableStatement()
{
    return kCreateKeys;
}

QString RecordingOutbox::folder()
{
    return QDir(AppPaths::library()).filePath(QStringLiteral("held-recordings"));
}

QStringList RecordingOutbox::files()
{
    // Whatever carries the name, links, pipes and folders too: the reader opens only
    // regular files, and the rest is set aside with the unreadable ones.
    const QDir dir(folder());
    QStringList list;
    for (const QString &name : dir.entryList({QStringLiteral("*.zrec")},
                                             QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                             QDir::Name))
        list << dir.filePath(name);
    return list;
}

bool RecordingOutbox::insertReadings(FMDatabase &db, ZOVADBManager &store, OutboxReader &reader, const int32_t owner[3])
{
    std::vector<ZOVAHistoryDetailModel> batch;
    std::vector<OutboxReader::RawReading> raw;
    if (!reader.nextRaw(raw)) {
        // A whole file of an earlier run holds models, not a journal's frames.
        while (reader.next(batch, BatchReadings)) {
            for (ZOVAHistoryDetailModel &reading : batch) {
                reading.historyRecordID = owner[0];
                reading.engineerID = owner[1];
                reading.engineerRecordID = owner[2];
            }
            if (!store.addHistoryDetailWithArr(batch))
                return false;
        }
        return true;
    }
    // The file's UTF-8 texts are bound as they are, as many readings to a statement as the
    // store's own saves put there.
    const auto group = db.preparedStatement(ZOVAHistoryDetailDAO::groupInsertSQL());
    const auto single = db.preparedStatement(ZOVAHistoryDetailDAO::insertSQL());
    if (!group || !single)
        return false;
    const int perGroup = sqlite3_bind_parameter_count(group->statement()) / 10;
    auto bindRow = [&owner](sqlite3_stmt *stmt, int first, const OutboxReader::RawReading &r) {
        sqlite3_bind_int(stmt, first + 1, owner[0]);
        sqlite3_bind_int(stmt, first + 2, r.recordNumble);
        sqlite3_bind_double(stmt, first + 3, double(r.value));
        sqlite3_bind_int(stmt, first + 6, owner[1]);
        sqlite3_bind_int(stmt, first + 7, owner[2]);
        // recordTime, valueName, valueExtra, valueUnit, valueType go to these columns.
        const int columns[5] = {5, 4, 9, 8, 10};
        for (int t = 0; t < 5; ++t) {
            if (r.texts[t].data())
                sqlite3_bind_text(stmt, first + columns[t], r.texts[t].data(), int(r.texts[t].size()), SQLITE_STATIC);
            else
                sqlite3_bind_null(stmt, first + columns[t]);
        }
    };
    auto step = [&db](sqlite3_stmt *stmt) {
        const int rc = db.stepStatement(stmt);
        sqlite3_reset(stmt);
        return rc == SQLITE_DONE;
    };
    do {
        size_t next = 0;
        for (; next + size_t(perGroup) <= raw.size(); next += size_t(perGroup)) {
            for (int r = 0; r < perGroup; ++r)
                bindRow(group->statement(), r * 10, raw[next + size_t(r)]);
            if (!step(group->statement()))
                return false;
        }
        for (; next < raw.size(); ++next) {
            bindRow(single->statement(), 0, raw[next]);
            if (!step(single->statement()))
                return false;
        }
        // The texts belong to this frame: nothing stays bound to them.
        sqlite3_clear_bindings(group->statement());
        sqlite3_clear_bindings(single->statement());
    } while (reader.nextRaw(raw));
    return true;
}

bool RecordingOutbox::holds(FMDatabase &db, const QByteArray &key)
{
    int rc = SQLITE_OK;
    // A store without the table has taken no recording from the outbox.
    return bindKeyAndStep(db.sqliteHandle(), "SELECT 1 FROM tb_Outbox_stored WHERE outboxKey = ?", key, &rc)
           && rc == SQLITE_ROW;
}

QByteArray RecordingOutbox::keyOf(const QString &file)
{
    auto reader = OutboxReader::open(file);
    return reader ? reader->key() : QByteArray();
}

QString RecordingOutbox::setAside(const QString &file)
{
    // A file only this app may not read (yet) stays where it is, for the next start.
    bool denied = false;
    if (OutboxReader::open(file, nullptr, &denied) || denied)
        return file;
    // The entry itself moves, whatever it is or points to; one set aside earlier under the
    // same name gives way.
    const QString aside = file + QStringLiteral(".unreadable");
    if (::rename(QFile::encodeName(file).constData(), QFile::encodeName(aside).constData()) != 0)
        return file;
    return aside;
}

RecordingOutbox::Result RecordingOutbox::store(FMDatabase &db, ZOVADBManager &store, const QString &file)
{
    QString why;
    return storeFrom(db, store, OutboxReader::open(file, &why), why);
}

RecordingOutbox::Result RecordingOutbox::storeBytes(FMDatabase &db, ZOVADBManager &store, const QByteArray &bytes,
                                                    const QByteArray &key)
{
    QString why;
    return storeFrom(db, store, OutboxReader::fromBytes(bytes, &why, key), why);
}

RecordingOutbox::Result RecordingOutbox::storeFrom(FMDatabase &db, ZOVADBManager &store,
                                                   std::unique_ptr<OutboxReader> reader, const QString &why)
{
    Result result;
    if (!reader) {
        result.outcome = Outcome::Unreadable;
        result.reason = why;
        return result;
    }
    RecordingSave save = reader->header();
    result.title = save.title();
    result.interrupted = !reader->finished();
    result.readings = reader->count();
    StoreTransaction transaction(&db);
    if (!transaction.ok()) {
        result.code = db.lastErrorCode();
        result.reason = db.lastErrorMessage();
        return result;
    }
    if (holds(db, reader->key())) {
        result.outcome = Outcome::AlreadyStored;
        return result;
    }
    sqlite3 *handle = db.sqliteHandle();
    if (sqlite3_exec(handle, keysTableStatement(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        result.code = sqlite3_errcode(handle);
        result.reason = QString::fromUtf8(sqlite3_errmsg(handle));
        return result;
    }
    int32_t historyRecordID = -1, engineerID = -1, engineerRecordID = -1;
    if (save.project) {
        engineerID = save.engineerID;
        engineerRecordID = save.resolvedRecordID(store);
        if (!store.modifyEnineerRecordCount(QString::number(reader->count()), engineerRecordID)) {
            result.code = db.lastErrorCode();
            result.reason = db.lastErrorMessage();
            return result;
        }
    } else {
        // The count of a recording cut off by a crash is what it got to.
        save.header.historyRecordCount = QString::number(reader->count());
        if (!save.header.sampleRate || save.header.sampleRate->isEmpty())
            save.header.sampleRate = QStringLiteral("1");
        save.header.historyDetailArray.reset();
        historyRecordID = store.addHistory(save.header);
        if (historyRecordID < 0) {
            result.code = db.lastErrorCode();
            result.reason = db.lastErrorMessage();
            return result;
        }
    }
    const int32_t owner[3] = {historyRecordID, engineerID, engineerRecordID};
    if (!insertReadings(db, store, *reader, owner)) {
        result.code = db.lastErrorCode();
        result.reason = db.lastErrorMessage();
        return result;
    }
    sqlite3_stmt *statement = nullptr;
    int rc = sqlite3_prepare_v2(handle,
                                "INSERT INTO tb_Outbox_stored(outboxKey, historyRecordID, engineerID, engineerRecordID, "
                                "readings) VALUES (?, ?, ?, ?, ?)",
                                -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        const QByteArray key = reader->key();
        sqlite3_bind_blob(statement, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(statement, 2, historyRecordID);
        sqlite3_bind_int(statement, 3, engineerID);
        sqlite3_bind_int(statement, 4, engineerRecordID);
        sqlite3_bind_int64(statement, 5, sqlite3_int64(reader->count()));
        rc = sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE || !transaction.commit()) {
        result.code = sqlite3_errcode(handle);
        result.reason = QString::fromUtf8(sqlite3_errmsg(handle));
        return result;
    }
    result.outcome = Outcome::Stored;
    return result;
}

namespace {

qint64 single(sqlite3 *handle, const char *sql, std::initializer_list<qint64> arguments, bool *found = nullptr)
{
    sqlite3_stmt *statement = nullptr;
    qint64 value = -1;
    if (found)
        *found = false;
    if (sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) == SQLITE_OK) {
        int index = 1;
        for (const qint64 argument : arguments)
            sqlite3_bind_int64(statement, index++, argument);
        if (sqlite3_step(statement) == SQLITE_ROW) {
            value = sqlite3_column_int64(statement, 0);
            if (found)
                *found = true;
        }
    }
    sqlite3_finalize(statement);
    return value;
}

bool run(sqlite3 *handle, const char *sql, std::initializer_list<qint64> arguments)
{
    sqlite3_stmt *statement = nullptr;
    int rc = sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        int index = 1;
        for (const qint64 argument : arguments)
            sqlite3_bind_int64(statement, index++, argument);
        rc = sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE;
}

} // namespace

RecordingOutbox::Result RecordingOutbox::storeAgain(FMDatabase &db, ZOVADBManager &store, const QString &file)
{
    // Opened once: opening checks every frame of the file.
    QString why;
    std::unique_ptr<OutboxReader> reader = OutboxReader::open(file, &why);
    if (!reader)
        return storeFrom(db, store, nullptr, why);
    const QByteArray key = reader->key();
    sqlite3 *handle = db.sqliteHandle();
    qint64 historyRecordID = -1, engineerID = -1, engineerRecordID = -1, readings = -1;
    {
        sqlite3_stmt *statement = nullptr;
        bool found = false;
        if (sqlite3_prepare_v2(handle,
                               "SELECT historyRecordID, engineerID, engineerRecordID, readings FROM tb_Outbox_stored "
                               "WHERE outboxKey = ?",
                               -1, &statement, nullptr)
            == SQLITE_OK) {
            sqlite3_bind_blob(statement, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(statement) == SQLITE_ROW) {
                found = true;
                historyRecordID = sqlite3_column_int64(statement, 0);
                engineerID = sqlite3_column_int64(statement, 1);
                engineerRecordID = sqlite3_column_int64(statement, 2);
                readings = sqlite3_column_int64(statement, 3);
            }
        }
        sqlite3_finalize(statement);
        if (!found)
            return storeFrom(db, store, std::move(reader), why);
    }
    Result result;
    const bool project = historyRecordID == -1;
    bool owner = false;
    if (project)
        single(handle, "SELECT 1 FROM tb_Engineer_record WHERE engineerRecordID = ?", {engineerRecordID}, &owner);
    else
        single(handle, "SELECT 1 FROM tb_History WHERE historyRecordID = ?", {historyRecordID}, &owner);
    if (!owner) {
        // Its header went with a delete the user made since it was stored.
        result.outcome = Outcome::Deleted;
        return result;
    }
    const qint64 counted =
        project ? single(handle,
                         "SELECT count(*) FROM tb_History_detail WHERE engineerID = ? AND engineerRecordID = ? "
                         "AND engineerID <> -1",
                         {engineerID, engineerRecordID})
                : single(handle,
                         "SELECT count(*) FROM tb_History_detail WHERE historyRecordID = ? AND historyRecordID <> -1",
                         {historyRecordID});
    if (counted == readings) {
        result.outcome = Outcome::AlreadyStored;
        return result;
    }
    // Part of it was lost with the damage: what is left goes, and the whole comes again.
    StoreTransaction transaction(&db);
    const bool cleared =
        transaction.ok()
        && (project ? run(handle,
                          "DELETE FROM tb_History_detail WHERE engineerID = ? AND engineerRecordID = ? AND engineerID <> -1",
                          {engineerID, engineerRecordID})
                    : run(handle, "DELETE FROM tb_History_detail WHERE historyRecordID = ? AND historyRecordID <> -1",
                          {historyRecordID})
                          && run(handle, "DELETE FROM tb_History WHERE historyRecordID = ?", {historyRecordID}));
    sqlite3_stmt *statement = nullptr;
    bool keyGone = false;
    if (cleared && sqlite3_prepare_v2(handle, "DELETE FROM tb_Outbox_stored WHERE outboxKey = ?", -1, &statement, nullptr)
                       == SQLITE_OK) {
        sqlite3_bind_blob(statement, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        keyGone = sqlite3_step(statement) == SQLITE_DONE;
    }
    sqlite3_finalize(statement);
    if (!keyGone) {
        result.code = sqlite3_errcode(handle);
        result.reason = QString::fromUtf8(sqlite3_errmsg(handle));
        return result;
    }
    result = storeFrom(db, store, std::move(reader), why);
    if (result.outcome == Outcome::Stored && !transaction.commit()) {
        result.outcome = Outcome::NotStored;
        result.code = sqlite3_errcode(handle);
        result.reason = QString::fromUtf8(sqlite3_errmsg(handle));
    }
    return result;
}
