#include "OutboxWriter.h"

#include "Logging.h"
#include "OutboxFormat.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QUuid>
#include <QtEndian>

#include <atomic>
#include <bit>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

namespace {

std::atomic<quint32> sequence{0};

QByteArray headerPayload(const QByteArray &key, const RecordingSave &header)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << key;
    header.writeHeader(out);
    return payload;
}

// The folder's entry for a new or renamed file is on the disk too, not only the file.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::unique_ptr<OutboxWriter> OutboxWriter::create(const QString &folder, const RecordingSave &header, QString *error)
{
    QDir().mkpath(folder);
    std::unique_ptr<OutboxWriter> writer(new OutboxWriter);
    writer->m_key = QUuid::createUuid().toRfc4122();
    // Names sort in the order recordings were made; the key keeps two copies apart.
    const QString name = QStringLiteral("%1-%2-%3.zrec")
                             .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz")))
                             .arg(++sequence, 4, 10, QLatin1Char('0'))
                             .arg(QString::fromLatin1(writer->m_key.toHex().left(12)));
    writer->m_file.setFileName(QDir(folder).filePath(name));
    if (!writer->m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (error)
            *error = writer->m_file.errorString();
        return nullptr;
    }
    QByteArray preamble(OutboxFormat::PreambleBytes, '\0');
    qToBigEndian(OutboxFormat::Magic, preamble.data());
    qToBigEndian(OutboxFormat::JournalVersion, preamble.data() + 4);
    if (writer->m_file.write(preamble) != preamble.size()
        || !writer->writeFrame(OutboxFormat::Header, headerPayload(writer->m_key, header)) || !writer->flush(true)) {
        if (error)
            *error = writer->m_error.isEmpty() ? writer->m_file.errorString() : writer->m_error;
        writer->discard();
        return nullptr;
    }
    syncFolder(folder);
    return writer;
}

QString OutboxWriter::writeWhole(const QString &folder, const RecordingSave &save, QString *error)
{
    RecordingSave header = save;
    header.readings.clear();
    std::unique_ptr<OutboxWriter> writer = create(folder, header, error);
    if (!writer)
        return {};
    for (const ZOVAHistoryDetailModel &reading : save.readings)
        writer->append(reading);
    if (!writer->finish(header)) {
        if (error)
            *error = writer->errorString();
        writer->discard();
        return {};
    }
    return writer->path();
}

OutboxWriter::~OutboxWriter()
{
    // What waits is written; a recording neither finished nor discarded stays as it went.
    if (m_file.isOpen()) {
        flush(false);
        m_file.close();
    }
}

bool OutboxWriter::writeFrame(char kind, const QByteArray &payload)
{
    if (m_failed)
        return false;
    QByteArray frame(OutboxFormat::FrameHeadBytes, '\0');
    frame.reserve(OutboxFormat::FrameHeadBytes + 1 + payload.size());
    frame.append(kind).append(payload);
    const quint32 length = quint32(frame.size() - OutboxFormat::FrameHeadBytes);
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef *>(frame.constData() + OutboxFormat::FrameHeadBytes), length);
    qToLittleEndian(length, frame.data());
    qToLittleEndian(quint32(crc), frame.data() + 4);
    if (m_file.write(frame) == frame.size())
        return true;
    m_failed = true;
    m_error = m_file.errorString();
    qCWarning(lcStore).noquote() << "the recording could not be written to" << m_file.fileName() << ":" << m_error;
    return false;
}

void OutboxWriter::append(const ZOVAHistoryDetailModel &reading)
{
    m_pending.push_back(reading);
    if (m_pending.size() >= size_t(ReadingsPerFrame))
        writePending();
}

bool OutboxWriter::writePending()
{
    if (m_pending.empty())
        return !m_failed;
    QByteArray payload;
    payload.reserve(qsizetype(4 + m_pending.size() * 96));
    auto number = [&payload](quint32 n) {
        char bytes[4];
        qToLittleEndian(n, bytes);
        payload.append(bytes, 4);
    };
    number(quint32(m_pending.size()));
    for (const ZOVAHistoryDetailModel &r : m_pending) {
        number(std::bit_cast<quint32>(r.value));
        for (const int32_t n : {r.recordNumble, r.historyRecordID, r.engineerID, r.engineerRecordID})
            number(quint32(n));
        for (const std::optional<QString> *text : {&r.recordTime, &r.valueName, &r.valueExtra, &r.valueUnit, &r.valueType}) {
            if (!*text) {
                number(OutboxFormat::NullText);
                continue;
            }
            const QByteArray utf8 = (*text)->toUtf8();
            number(quint32(utf8.size()));
            payload.append(utf8);
        }
    }
    const bool ok = writeFrame(OutboxFormat::Readings, payload);
    if (ok) {
        m_count += m_pending.size();
        m_pending.clear();
    }
    return ok;
}

bool OutboxWriter::rename(quint64 index, const std::optional<QString> &name)
{
    // A reading still waiting is renamed where it waits.
    if (index >= m_count && index - m_count < m_pending.size()) {
        m_pending[size_t(index - m_count)].valueName = name;
        return true;
    }
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << quint64(index) << bool(name) << name.value_or(QString());
    return writeFrame(OutboxFormat::Rename, payload);
}

bool OutboxWriter::setHeader(const RecordingSave &header)
{
    return writePending() && writeFrame(OutboxFormat::Header, headerPayload(m_key, header));
}

bool OutboxWriter::flush(bool sync)
{
    if (!m_file.isOpen())
        return false;
    if (!writePending() || !m_file.flush()) {
        m_failed = true;
        if (m_error.isEmpty())
            m_error = m_file.errorString();
        return false;
    }
    if (sync && ::fdatasync(m_file.handle()) != 0) {
        m_failed = true;
        m_error = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    return true;
}

bool OutboxWriter::finish(const RecordingSave &header)
{
    const bool ok = setHeader(header) && writeFrame(OutboxFormat::Finished, {}) && flush(true);
    m_file.close();
    return ok;
}

void OutboxWriter::discard()
{
    m_pending.clear();
    m_file.close();
    QFile::remove(m_file.fileName());
}
