#include "OutboxReader.h"

#include "OutboxFormat.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QtEndian>

#include <zlib.h>

#include <bit>

namespace {

// A version 1 file held one whole recording in memory when it was written; anything larger
// than this was never one of ours.
constexpr qint64 MaxWholeFileBytes = qint64(1) << 30;

QDataStream &configured(QDataStream &in)
{
    in.setVersion(QDataStream::Qt_6_0);
    return in;
}

} // namespace

std::unique_ptr<OutboxReader> OutboxReader::open(const QString &path, QString *why)
{
    std::unique_ptr<OutboxReader> reader(new OutboxReader);
    reader->m_path = path;
    reader->m_file.setFileName(path);
    if (!reader->m_file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = reader->m_file.errorString();
        return nullptr;
    }
    uchar preamble[OutboxFormat::PreambleBytes];
    if (reader->m_file.read(reinterpret_cast<char *>(preamble), sizeof preamble) != qint64(sizeof preamble)
        || qFromBigEndian<quint32>(preamble) != OutboxFormat::Magic) {
        if (why)
            *why = QStringLiteral("not a kept recording");
        return nullptr;
    }
    const quint32 version = qFromBigEndian<quint32>(preamble + 4);
    const bool ok = version == OutboxFormat::WholeVersion   ? reader->openWhole(reader->m_file, why)
                    : version == OutboxFormat::JournalVersion ? reader->openJournal(why)
                                                             : false;
    if (!ok) {
        if (why && why->isEmpty())
            *why = QStringLiteral("unknown version %1").arg(version);
        return nullptr;
    }
    reader->rewind();
    return reader;
}

std::unique_ptr<OutboxReader> OutboxReader::fromBytes(const QByteArray &bytes, QString *why)
{
    std::unique_ptr<OutboxReader> reader(new OutboxReader);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    if (!reader->openWhole(buffer, why))
        return nullptr;
    reader->rewind();
    return reader;
}

bool OutboxReader::openWhole(QIODevice &device, QString *why)
{
    m_whole = true;
    if (device.size() > MaxWholeFileBytes) {
        if (why)
            *why = QStringLiteral("larger than any recording");
        return false;
    }
    device.seek(0);
    QDataStream in(&device);
    configured(in);
    quint32 magic = 0, version = 0;
    QByteArray digest;
    in >> magic >> version >> m_body >> digest;
    if (in.status() != QDataStream::Ok || !in.atEnd()
        || digest != QCryptographicHash::hash(m_body, QCryptographicHash::Sha256)) {
        m_body.clear();
        if (why)
            *why = QStringLiteral("cut short or changed (its check sum does not match)");
        return false;
    }
    QDataStream body(m_body);
    configured(body);
    m_header.readHeader(body);
    body >> m_count;
    if (body.status() != QDataStream::Ok || m_count > quint64(m_body.size()) / RecordingSave::MinReadingBytes) {
        if (why)
            *why = QStringLiteral("its reading count does not fit its size");
        return false;
    }
    m_readingsAt = body.device()->pos();
    m_finished = true;
    // Files of this version carry no key: their sum tells them apart.
    m_key = digest.left(OutboxFormat::KeyBytes);
    device.close();
    return true;
}

std::optional<QByteArray> OutboxReader::readFrame(qint64 end, bool check)
{
    uchar head[OutboxFormat::FrameHeadBytes];
    const qint64 at = m_file.pos();
    if (end - at < qint64(sizeof head) || m_file.read(reinterpret_cast<char *>(head), sizeof head) != qint64(sizeof head))
        return std::nullopt;
    const quint32 length = qFromLittleEndian<quint32>(head);
    const quint32 sum = qFromLittleEndian<quint32>(head + 4);
    if (length == 0 || length > OutboxFormat::MaxFrameBytes || qint64(length) > end - at - qint64(sizeof head))
        return std::nullopt;
    QByteArray payload = m_file.read(length);
    if (payload.size() != qsizetype(length)
        || (check && crc32(0L, reinterpret_cast<const Bytef *>(payload.constData()), length) != sum))
        return std::nullopt;
    return payload;
}

bool OutboxReader::openJournal(QString *why)
{
    const qint64 size = m_file.size();
    bool headed = false;
    m_end = m_file.pos();
    while (std::optional<QByteArray> frame = readFrame(size)) {
        const char kind = frame->at(0);
        QDataStream in(QByteArray::fromRawData(frame->constData() + 1, frame->size() - 1));
        configured(in);
        if (kind == OutboxFormat::Header) {
            QByteArray key;
            RecordingSave header;
            in >> key;
            header.readHeader(in);
            if (in.status() != QDataStream::Ok || key.size() != OutboxFormat::KeyBytes || (headed && key != m_key))
                break;
            m_key = key;
            m_header = std::move(header);
            headed = true;
        } else if (!headed) {
            break;
        } else if (kind == OutboxFormat::Readings) {
            if (frame->size() < 5)
                break;
            const quint32 count = qFromLittleEndian<quint32>(frame->constData() + 1);
            if (count == 0 || count > quint32(frame->size() - 5) / OutboxFormat::MinReadingBytes)
                break;
            m_count += count;
        } else if (kind == OutboxFormat::Rename) {
            quint64 index = 0;
            bool present = false;
            QString name;
            in >> index >> present >> name;
            if (in.status() != QDataStream::Ok)
                break;
            if (index < m_count)
                m_renames.insert(index, present ? std::optional<QString>(name) : std::nullopt);
        } else if (kind == OutboxFormat::Finished) {
            m_finished = true;
        } else {
            break;
        }
        m_end = m_file.pos();
        if (m_finished)
            break;
    }
    if (!headed) {
        if (why)
            *why = QStringLiteral("its header is cut short or changed");
        return false;
    }
    return true;
}

void OutboxReader::rewind()
{
    m_delivered = 0;
    m_frame.clear();
    m_frameLeft = 0;
    m_frameAt = 0;
    if (m_whole)
        return;
    m_file.seek(OutboxFormat::PreambleBytes);
}

bool OutboxReader::nextRaw(std::vector<RawReading> &batch)
{
    batch.clear();
    m_renamed.clear();
    if (m_whole || m_delivered >= m_count)
        return false;
    if (m_frameLeft == 0) {
        std::optional<QByteArray> frame;
        do {
            frame = readFrame(m_end, false);
        } while (frame && frame->at(0) != OutboxFormat::Readings);
        if (!frame)
            return false;
        m_frame = std::move(*frame);
        m_frameLeft = qFromLittleEndian<quint32>(m_frame.constData() + 1);
        m_frameAt = 5;
    }
    const char *data = m_frame.constData();
    const qsizetype end = m_frame.size();
    batch.reserve(m_frameLeft);
    while (m_frameLeft > 0 && m_delivered < m_count) {
        if (end - m_frameAt < OutboxFormat::ReadingFixedBytes)
            break;
        RawReading r;
        r.value = std::bit_cast<float>(qFromLittleEndian<quint32>(data + m_frameAt));
        r.recordNumble = qint32(qFromLittleEndian<quint32>(data + m_frameAt + 4));
        r.historyRecordID = qint32(qFromLittleEndian<quint32>(data + m_frameAt + 8));
        r.engineerID = qint32(qFromLittleEndian<quint32>(data + m_frameAt + 12));
        r.engineerRecordID = qint32(qFromLittleEndian<quint32>(data + m_frameAt + 16));
        qsizetype at = m_frameAt + OutboxFormat::ReadingFixedBytes;
        bool whole = true;
        for (QByteArrayView &text : r.texts) {
            if (end - at < 4) {
                whole = false;
                break;
            }
            const quint32 length = qFromLittleEndian<quint32>(data + at);
            at += 4;
            if (length == OutboxFormat::NullText) {
                text = QByteArrayView();
                continue;
            }
            if (qsizetype(length) > end - at) {
                whole = false;
                break;
            }
            // Present but empty still points somewhere, so it is told apart from absent.
            text = QByteArrayView(data + at, qsizetype(length));
            at += qsizetype(length);
        }
        if (!whole) {
            // Not what this app writes: the recording ends here.
            m_frameLeft = 0;
            m_count = m_delivered;
            break;
        }
        if (auto renamed = m_renames.constFind(m_delivered); renamed != m_renames.cend()) {
            if (*renamed) {
                m_renamed.push_back((*renamed)->toUtf8());
                r.texts[1] = QByteArrayView(m_renamed.back().constData() ? m_renamed.back().constData() : "",
                                            m_renamed.back().size());
            } else {
                r.texts[1] = QByteArrayView();
            }
        }
        m_frameAt = at;
        --m_frameLeft;
        ++m_delivered;
        batch.push_back(r);
    }
    return !batch.empty();
}

bool OutboxReader::next(std::vector<ZOVAHistoryDetailModel> &batch, size_t max)
{
    batch.clear();
    if (m_whole) {
        QDataStream in(m_body);
        configured(in);
        in.device()->seek(m_readingsAt);
        while (batch.size() < max && m_delivered < m_count) {
            ZOVAHistoryDetailModel reading;
            RecordingSave::readReading(in, reading);
            if (in.status() != QDataStream::Ok)
                break;
            batch.push_back(std::move(reading));
            ++m_delivered;
        }
        m_readingsAt = in.device()->pos();
        return !batch.empty();
    }
    auto text = [](QByteArrayView view) {
        return view.data() ? std::optional<QString>(QString::fromUtf8(view)) : std::nullopt;
    };
    std::vector<RawReading> raw;
    while (batch.size() < max && m_delivered < m_count) {
        // At most what `max` leaves room for: the rest of a frame waits for the next call.
        if (m_frameLeft > 0 && m_frameLeft > max - batch.size()) {
            const quint32 keep = m_frameLeft - quint32(max - batch.size());
            m_frameLeft -= keep;
            const bool more = nextRaw(raw);
            m_frameLeft += keep;
            if (!more)
                break;
        } else if (!nextRaw(raw)) {
            break;
        }
        for (const RawReading &r : raw) {
            ZOVAHistoryDetailModel m;
            m.value = r.value;
            m.recordNumble = r.recordNumble;
            m.historyRecordID = r.historyRecordID;
            m.engineerID = r.engineerID;
            m.engineerRecordID = r.engineerRecordID;
            m.recordTime = text(r.texts[0]);
            m.valueName = text(r.texts[1]);
            m.valueExtra = text(r.texts[2]);
            m.valueUnit = text(r.texts[3]);
            m.valueType = text(r.texts[4]);
            batch.push_back(std::move(m));
        }
    }
    return !batch.empty();
}
