#pragma once

#include "ZOVAEngineerRecordModel.h"
#include "ZOVAHistoryDetailModel.h"
#include "ZOVAHistoryModel.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

class QDataStream;
class ZOVADBManager;

// A finished recording on its way into the record store: a free recording (header and
// readings) or the readings of a project record. It is plain data so that a save the store
// could not take yet can be held, and kept on disk at quit until the next start stores it.
struct RecordingSave
{
    bool project = false;
    ZOVAHistoryModel header;          // free recordings, and the record's own for project records
    int32_t engineerID = -1;          // project records
    int32_t engineerRecordID = -1;
    std::vector<ZOVAHistoryDetailModel> readings;
    // The outbox key of a recording whose file could not take all of it: stored under it,
    // so the file and this save are one recording, stored once. Not part of toBytes().
    QByteArray outboxKey;

    // The project record's id; one posted without it is its project's newest record (ids
    // rise with inserts).
    int32_t resolvedRecordID(ZOVADBManager &store) const;
    // The newest of a project's records (ids rise with inserts); 0 when it has none.
    static int32_t newestRecordID(const std::vector<ZOVAEngineerRecordModel> &records);
    // What the user calls it ("Q1"; a project record without a name by its id: "#3").
    QString title() const;

    QByteArray toBytes() const;
    // nullptr-like empty optional for bytes that are not a whole save of this format.
    static std::optional<RecordingSave> fromBytes(const QByteArray &bytes);

    // The same fields as toBytes() writes them, shared with the outbox's frames.
    void writeHeader(QDataStream &out) const;
    void readHeader(QDataStream &in);
    static void writeReading(QDataStream &out, const ZOVAHistoryDetailModel &reading);
    static void readReading(QDataStream &in, ZOVAHistoryDetailModel &reading);
    // Bytes one reading takes at the least (six numbers and five presence flags).
    static constexpr int MinReadingBytes = 4 + 4 * 4 + 5 * 5;

    bool operator==(const RecordingSave &) const = default;
};
