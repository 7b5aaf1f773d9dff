#pragma once

#include "ZOVAHistoryDetailModel.h"
#include "ZOVAHistoryModel.h"

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <vector>

class ZOVADBManager;

// A finished recording on its way into the record store: a free recording (header and
// readings) or the readings of a project record. It is plain data so that a save the store
// could not take yet can be held, and kept on disk at quit until the next start stores it.
struct RecordingSave
{
    bool project = false;
    ZOVAHistoryModel header;          // free recordings
    int32_t engineerID = -1;          // project records
    int32_t engineerRecordID = -1;
    std::vector<ZOVAHistoryDetailModel> readings;

    // Stores it through `db` (the writer's store), in one transaction; true when stored.
    bool store(ZOVADBManager &db) const;
    // What the user calls it ("Q1", or the project record's id).
    QString title() const;

    QByteArray toBytes() const;
    // nullptr-like empty optional for bytes that are not a whole save of this format.
    static std::optional<RecordingSave> fromBytes(const QByteArray &bytes);

    bool operator==(const RecordingSave &) const = default;
};
