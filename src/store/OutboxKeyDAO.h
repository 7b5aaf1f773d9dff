#pragma once

#include "BaseDao.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <optional>

// The outbox's keys of the recordings it handed to the store (tb_Outbox_stored): a stored
// recording is known by its key, never by a row id SQLite may hand out again. A row lives
// exactly as long as its recording: the deletes of recordings, project records and projects
// take their key rows in the same transaction.
class OutboxKeyDAO : public BaseDao
{
public:
    explicit OutboxKeyDAO(std::shared_ptr<FMDatabase> db);

    struct Entry
    {
        int32_t historyRecordID = -1; // a free recording's header
        int32_t engineerID = -1;      // a project record's project and record
        int32_t engineerRecordID = -1;
        int64_t readings = 0;         // as many as were stored with it
        bool project() const { return historyRecordID == -1; }
    };
    // The entry of `key`; nullopt when there is none. `ok` is false when the read failed (a
    // store that cannot tell must not be taken as one without the recording).
    std::optional<Entry> find(const QByteArray &key, bool *ok);
    bool add(const QByteArray &key, const Entry &entry);
    bool setReadings(const QByteArray &key, int64_t readings);

    // The key rows of what a delete takes; answers the keys removed (nullopt: the statement
    // failed).
    std::optional<QList<QByteArray>> removeForRecording(int32_t historyRecordID);
    std::optional<QList<QByteArray>> removeForProjectRecord(int32_t engineerRecordID);
    std::optional<QList<QByteArray>> removeForProject(int32_t engineerID);

private:
    std::optional<QList<QByteArray>> removeWhere(const QString &condition, const QVariant &value);
};
