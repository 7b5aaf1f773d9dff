/*
 * Turns a recording into one self-checking block of bytes and back, and settles which record and
 * title a save goes by. toBytes() writes header, reading count and readings into a body, then
 * wraps it with a magic number, a version and a SHA-256 digest; fromBytes() undoes this in the
 * same order and answers nothing if a check fails. The stream holds no field names, so each write
 * function and its read twin must list the same fields in the same order.
 */
#include "RecordingSave.h"

#include "ZOVADBManager.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QIODevice>

namespace {

constexpr quint32 kMagic = 0x5a524543; // "ZREC"
// Raise this when a field, its type or its place in the stream changes: fromBytes() then refuses
// older bytes instead of misreading them.
constexpr quint32 kVersion = 1;

void put(QDataStream &out, const std::optional<QString> &text)
{
    // The flag keeps an absent text apart from one that is present but empty. A string follows in
    // both cases, so get() reads both parts without a branch.
    out << bool(text) << (text ? *text : QString());
}

void get(QDataStream &in, std::optional<QString> &text)
{
    bool present = false;
    QString value;
    in >> present >> value;
    text = present ? std::optional<QString>(value) : std::nullopt;
}

} // namespace

// An id above 0 is taken as it stands; otherwise the store is asked, and a project without records
// gives 0.
int32_t RecordingSave::resolvedRecordID(ZOVADBManager &store) const
{
    return engineerRecordID > 0 ? engineerRecordID : newestRecordID(store.getEngineerRecordsByEngineerID(engineerID));
}

int32_t RecordingSave::newestRecordID(const std::vector<ZOVAEngineerRecordModel> &records)
{
    int32_t newest = 0;
    for (const ZOVAEngineerRecordModel &record : records)
        newest = std::max(newest, record.engineerRecordID);
    return newest;
}

QString RecordingSave::title() const
{
    // A project record's recording carries the record's name; one of an earlier version does
    // not, and is known by the record's number.
    if (project && header.recordName.value_or(QString()).isEmpty())
        return QStringLiteral("#%1").arg(engineerRecordID);
    return header.recordName.value_or(QString());
}

void RecordingSave::writeHeader(QDataStream &out) const
{
    out << project << engineerID << engineerRecordID;
    out << header.sampleSize;
    for (const auto *text : {&header.recordName, &header.recordMode, &header.sampleRate, &header.recordDate,
                             &header.gps, &header.recordType, &header.recordFunction, &header.historyRecordCount})
        put(out, *text);
}

void RecordingSave::readHeader(QDataStream &in)
{
    in >> project >> engineerID >> engineerRecordID;
    in >> header.sampleSize;
    for (auto *text : {&header.recordName, &header.recordMode, &header.sampleRate, &header.recordDate, &header.gps,
                       &header.recordType, &header.recordFunction, &header.historyRecordCount})
        get(in, *text);
}

void RecordingSave::writeReading(QDataStream &out, const ZOVAHistoryDetailModel &r)
{
    out << r.value << r.recordNumble << r.historyRecordID << r.engineerID << r.engineerRecordID;
    for (const auto *text : {&r.recordTime, &r.valueName, &r.valueExtra, &r.valueUnit, &r.valueType})
        put(out, *text);
}

void RecordingSave::readReading(QDataStream &in, ZOVAHistoryDetailModel &r)
{
    in >> r.value >> r.recordNumble >> r.historyRecordID >> r.engineerID >> r.engineerRecordID;
    for (auto *text : {&r.recordTime, &r.valueName, &r.valueExtra, &r.valueUnit, &r.valueType})
        get(in, *text);
}

QByteArray RecordingSave::toBytes() const
{
    QByteArray body;
    {
        QDataStream out(&body, QIODevice::WriteOnly);
        // The fixed stream version keeps the encoding independent of the Qt release in use; every
        // stream here, reading or writing, must set the same one.
        out.setVersion(QDataStream::Qt_6_0);
        writeHeader(out);
        out << quint64(readings.size());
        for (const ZOVAHistoryDetailModel &r : readings)
            writeReading(out, r);
    }
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << kMagic << kVersion << body << QCryptographicHash::hash(body, QCryptographicHash::Sha256);
    return bytes;
}

std::optional<RecordingSave> RecordingSave::fromBytes(const QByteArray &bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, version = 0;
    QByteArray body, digest;
    in >> magic >> version >> body >> digest;
    // A file cut short or changed is no save: the check sum covers every byte of it.
    if (in.status() != QDataStream::Ok || magic != kMagic || version != kVersion
        || digest != QCryptographicHash::hash(body, QCryptographicHash::Sha256))
        return std::nullopt;
    QDataStream data(body);
    data.setVersion(QDataStream::Qt_6_0);
    RecordingSave save;
    save.readHeader(data);
    // The count is bounded before the loop trusts it: at 45 bytes a reading, a body of 450 bytes
    // allows at most 10, so a count of 11 is refused.
    quint64 count = 0;
    data >> count;
    // Each reading takes at least this many bytes: a count beyond the body is a lie, and
    // readings are added as they are read, so memory follows what the file really holds.
    if (data.status() != QDataStream::Ok || count > quint64(body.size()) / MinReadingBytes)
        return std::nullopt;
    for (quint64 i = 0; i < count && data.status() == QDataStream::Ok; ++i) {
        ZOVAHistoryDetailModel r;
        readReading(data, r);
        save.readings.push_back(std::move(r));
    }
    // Bytes left over mean that count and readings disagree: a count of 2 in front of three
    // readings is refused here, not answered with one reading dropped.
    if (data.status() != QDataStream::Ok || !data.atEnd())
        return std::nullopt;
    return save;
}
