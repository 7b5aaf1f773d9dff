#include "RecordingSave.h"

#include "ZOVADBManager.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QIODevice>

namespace {

constexpr quint32 kMagic = 0x5a524543; // "ZREC"
constexpr quint32 kVersion = 1;

void put(QDataStream &out, const std::optional<QString> &text)
{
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

bool RecordingSave::store(ZOVADBManager &db) const
{
    if (project)
        return db.addEngineerRecordDetails(engineerID, engineerRecordID, readings);
    return db.addHistoryWithDetails(header, readings) > 0;
}

QString RecordingSave::title() const
{
    if (project)
        return QStringLiteral("#%1").arg(engineerRecordID);
    return header.recordName.value_or(QString());
}

QByteArray RecordingSave::toBytes() const
{
    QByteArray body;
    {
        QDataStream out(&body, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << project << engineerID << engineerRecordID;
        out << header.sampleSize;
        for (const auto *text : {&header.recordName, &header.recordMode, &header.sampleRate, &header.recordDate,
                                 &header.gps, &header.recordType, &header.recordFunction, &header.historyRecordCount})
            put(out, *text);
        out << quint64(readings.size());
        for (const ZOVAHistoryDetailModel &r : readings) {
            out << r.value << r.recordNumble << r.historyRecordID << r.engineerID << r.engineerRecordID;
            for (const auto *text : {&r.recordTime, &r.valueName, &r.valueExtra, &r.valueUnit, &r.valueType})
                put(out, *text);
        }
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
    data >> save.project >> save.engineerID >> save.engineerRecordID;
    data >> save.header.sampleSize;
    for (auto *text : {&save.header.recordName, &save.header.recordMode, &save.header.sampleRate,
                       &save.header.recordDate, &save.header.gps, &save.header.recordType,
                       &save.header.recordFunction, &save.header.historyRecordCount})
        get(data, *text);
    quint64 count = 0;
    data >> count;
    // Each reading takes at least this many bytes: a count beyond the body is a lie.
    if (data.status() != QDataStream::Ok || count > quint64(body.size()) / 20)
        return std::nullopt;
    save.readings.resize(size_t(count));
    for (ZOVAHistoryDetailModel &r : save.readings) {
        data >> r.value >> r.recordNumble >> r.historyRecordID >> r.engineerID >> r.engineerRecordID;
        for (auto *text : {&r.recordTime, &r.valueName, &r.valueExtra, &r.valueUnit, &r.valueType})
            get(data, *text);
    }
    if (data.status() != QDataStream::Ok || !data.atEnd())
        return std::nullopt;
    return save;
}
