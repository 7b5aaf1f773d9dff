/*
 * Reads a kept recording back, from a file or from bytes, in either of two layouts. Opening checks
 * the content once, fixes how many readings can be delivered and where the good part ends, and
 * then rewinds. A whole file is parsed straight into models by next; a journal goes frame by frame
 * through nextRaw, which next also uses. Renames found at opening are laid over the readings as
 * they are delivered. Both paths share m_delivered and m_count, so a caller should keep to one of
 * them between rewinds.
 */
#include "OutboxReader.h"

#include "OutboxFormat.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A version 1 file held one whole recording in memory when it was written; anything larger
// than this was never one of ours.
constexpr qint64 MaxWholeFileBytes = qint64(1) << 30;

// Renames held at once for a whole file; a file with more is read a frame at a time.
constexpr qint64 MaxHeldRenameBytes = qint64(8) << 20;
// A second limit beside the bytes: passing either one ends the holding.
constexpr qsizetype MaxHeldRenames = 65536;
constexpr float OverRange = 100000.0f;

// The stream version fixes how strings and byte arrays are laid out; with Qt's default the layout
// could change with the Qt release.
QDataStream &configured(QDataStream &in)
{
    in.setVersion(QDataStream::Qt_6_0);
    return in;
}

// A reading that is no finite number is stored as an overload is, never as 0 (a NaN bound
// to SQLite would come back as NULL, read as 0).
float storedValue(float value)
{
    if (std::isfinite(value))
        return value;
    // NaN and plus infinity become 100000, minus infinity -100000.
    return std::isnan(value) || value > 0 ? OverRange : -OverRange;
}

// Opens a regular file for reading without following a link or waiting on a pipe; -1 and
// errno otherwise.
int openRegular(const QString &path)
{
    // O_NOFOLLOW makes a link fail with ELOOP, which open puts into words; O_NONBLOCK lets a pipe
    // without a writer open at once, to be turned away below.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info{};
    // Asked of the open descriptor and not of the path, so the file checked is the one that is
    // read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        // Set after the close, which may change errno itself.
        errno = EINVAL;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace

std::unique_ptr<OutboxReader> OutboxReader::open(const QString &path, QString *why, bool *denied)
{
    if (denied)
        *denied = false;
    std::unique_ptr<OutboxReader> reader(new OutboxReader);
    reader->m_path = path;
    const int fd = openRegular(path);
    if (fd < 0) {
        // Copied at once, before another call can overwrite it.
        const int error = errno;
        if (denied)
            *denied = error == EACCES || error == EPERM;
        if (why)
            *why = error == ELOOP ? QStringLiteral("a link, not a file")
                   : error == EINVAL ? QStringLiteral("not a regular file")
                                     : QString::fromLocal8Bit(std::strerror(error));
        return nullptr;
    }
    // On success the QFile owns the descriptor and closes it; on failure it is still ours to
    // close.
    if (!reader->m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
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
    // Both openers give a reason when they refuse, so an empty `why` here means that neither ran.
    // This needs `why` to come in empty.
    if (!ok) {
        if (why && why->isEmpty())
            *why = QStringLiteral("unknown version %1").arg(version);
        return nullptr;
    }
    // Opening has walked through the content, so reading has to be set back to the first reading.
    reader->rewind();
    return reader;
}

std::unique_ptr<OutboxReader> OutboxReader::fromBytes(const QByteArray &bytes, QString *why, const QByteArray &key)
{
    std::unique_ptr<OutboxReader> reader(new OutboxReader);
    reader->m_bytes.setData(bytes);
    reader->m_bytes.open(QIODevice::ReadOnly);
    // A journal's bytes as its writer kept them, or a whole recording.
    const bool journal = bytes.size() >= OutboxFormat::PreambleBytes
                         && qFromBigEndian<quint32>(bytes.constData()) == OutboxFormat::Magic
                         && qFromBigEndian<quint32>(bytes.constData() + 4) == OutboxFormat::JournalVersion;
    if (journal) {
        // Points into the reader itself, which therefore must not move in memory.
        reader->m_journal = &reader->m_bytes;
        reader->m_bytes.seek(OutboxFormat::PreambleBytes);
        if (!reader->openJournal(why))
            return nullptr;
        reader->rewind();
        return reader;
    }
    if (!reader->openWhole(reader->m_bytes, why))
        return nullptr;
    // Only a key of exactly 16 bytes replaces the one openWhole took from the check sum. A journal
    // ignores the argument, as its header holds its own key.
    if (key.size() == OutboxFormat::KeyBytes)
        reader->m_key = key;
    reader->rewind();
    return reader;
}

// The layout is magic, version, body size, body and a SHA-256 digest. The sum is checked over the
// whole body before anything in it is parsed.
bool OutboxReader::openWhole(QIODevice &device, QString *why)
{
    m_whole = true;
    m_device = &device;
    auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (device.size() > MaxWholeFileBytes)
        return refuse(QStringLiteral("larger than any recording"));
    const QString changed = QStringLiteral("cut short or changed (its check sum does not match)");
    // Back to the start, as open has already read the preamble.
    device.seek(0);
    QDataStream in(&device);
    configured(in);
    quint32 magic = 0, version = 0, bodyBytes = 0;
    in >> magic >> version >> bodyBytes;
    const qint64 bodyStart = device.pos();
    // 0xffffffff is the size QDataStream writes for a null byte array, so there is no body. Any
    // other size must fit in what is left of the device.
    if (in.status() != QDataStream::Ok || bodyBytes == 0xffffffffu || qint64(bodyBytes) > device.size() - bodyStart)
        return refuse(changed);
    // Summed a piece at a time: the file is never in memory whole.
    QCryptographicHash sum(QCryptographicHash::Sha256);
    // Pieces are at most 1 MiB: a body of 2.5 MiB is summed in three reads, which leave the device
    // at the digest.
    for (qint64 left = bodyBytes; left > 0;) {
        const QByteArray piece = device.read(std::min<qint64>(left, qint64(1) << 20));
        if (piece.isEmpty())
            return refuse(changed);
        sum.addData(piece);
        left -= piece.size();
    }
    QByteArray digest;
    in >> digest;
    // Bytes after the digest are refused too, though the sum does not cover them.
    if (in.status() != QDataStream::Ok || !in.atEnd() || digest != sum.result())
        return refuse(changed);
    m_bodyEnd = bodyStart + bodyBytes;
    device.seek(bodyStart);
    m_header.readHeader(in);
    in >> m_count;
    // Each reading takes at least MinReadingBytes, so a larger count cannot be true and is refused
    // before the loop below relies on it.
    if (in.status() != QDataStream::Ok || device.pos() > m_bodyEnd
        || m_count > quint64(bodyBytes) / RecordingSave::MinReadingBytes)
        return refuse(QStringLiteral("its reading count does not fit its size"));
    m_readingsStart = device.pos();
    // The count is what reads, whatever the header claims.
    quint64 whole = 0;
    for (ZOVAHistoryDetailModel reading; whole < m_count; ++whole) {
        RecordingSave::readReading(in, reading);
        if (in.status() != QDataStream::Ok || device.pos() > m_bodyEnd)
            break;
    }
    // Lowered to the readings that parsed inside the body, so next does not promise more than it
    // can give.
    m_count = whole;
    m_finished = true;
    // Files of this version carry no key: their sum tells them apart.
    m_key = digest.left(OutboxFormat::KeyBytes);
    return true;
}

// Answers the payload of the frame at the current position, or nullopt if it does not fit before
// `end`, is cut short or fails its check sum. `check` may be false only for frames that
// openJournal has already passed. After nullopt the position may lie inside the frame, so callers
// do not read on from there.
std::optional<QByteArray> OutboxReader::readFrame(qint64 end, bool check)
{
    uchar head[OutboxFormat::FrameHeadBytes];
    const qint64 at = m_journal->pos();
    if (end - at < qint64(sizeof head) || m_journal->read(reinterpret_cast<char *>(head), sizeof head) != qint64(sizeof head))
        return std::nullopt;
    const quint32 length = qFromLittleEndian<quint32>(head);
    const quint32 sum = qFromLittleEndian<quint32>(head + 4);
    // With `end` at 100 and the frame at 80, the head takes 8 bytes and the payload may have 12.
    // Refusing length 0 lets callers read the kind at byte 0 unasked.
    if (length == 0 || length > OutboxFormat::MaxFrameBytes || qint64(length) > end - at - qint64(sizeof head))
        return std::nullopt;
    QByteArray payload = m_journal->read(length);
    if (payload.size() != qsizetype(length)
        || (check && crc32(0L, reinterpret_cast<const Bytef *>(payload.constData()), length) != sum))
        return std::nullopt;
    return payload;
}

// Walks the frames from the current position, which must be just past the preamble, and stops at
// the first one that is damaged or out of place. What came before it still counts, so a journal
// cut off in mid-write opens with its good part; only a missing header refuses it.
bool OutboxReader::openJournal(QString *why)
{
    const qint64 size = m_journal->size();
    bool headed = false;
    // The end of the last accepted frame. If frames end at 60, 100 and 140 and the third is
    // damaged, this stays 100 and later reads go no further.
    m_end = m_journal->pos();
    qint64 frameAt = m_end;
    while (std::optional<QByteArray> frame = readFrame(size)) {
        const char kind = frame->at(0);
        // A view of the payload after its kind byte, without a copy; it is valid only while
        // `frame` lives.
        QDataStream in(QByteArray::fromRawData(frame->constData() + 1, frame->size() - 1));
        configured(in);
        if (kind == OutboxFormat::Header) {
            QByteArray key;
            RecordingSave header;
            in >> key;
            header.readHeader(in);
            // A later header may replace the first, but only under the same key. It is read into
            // locals, so a broken one leaves the good header in place.
            if (in.status() != QDataStream::Ok || key.size() != OutboxFormat::KeyBytes || (headed && key != m_key))
                break;
            m_key = key;
            m_header = std::move(header);
            headed = true;
        } else if (!headed) {
            break;
        } else if (kind == OutboxFormat::Readings) {
            // The kind byte and the 32-bit count.
            if (frame->size() < 5)
                break;
            const quint32 count = qFromLittleEndian<quint32>(frame->constData() + 1);
            // The smallest reading takes 40 bytes, so a frame of 85 can hold (85 - 5) / 40 = 2
            // readings at most.
            if (count == 0 || count > quint32(frame->size() - 5) / OutboxFormat::MinReadingBytes)
                break;
            // A frame whose readings do not all parse is not what this app writes: its
            // readings that do are the recording's last.
            const quint32 whole = parseableReadings(*frame, count);
            m_count += whole;
            if (whole < count) {
                // The frame is kept within reach for its good readings; m_count stops delivery
                // before the broken one.
                if (whole > 0)
                    m_end = m_journal->pos();
                break;
            }
        } else if (kind == OutboxFormat::Rename) {
            quint64 index = 0;
            bool present = false;
            QString name;
            in >> index >> present >> name;
            if (in.status() != QDataStream::Ok)
                break;
            // A rename can only name a reading that stands before it in the file. Its place is
            // noted even while the names are held, since the limit may be passed later.
            if (index < m_count)
                m_renameFrames.push_back({index, frameAt});
            if (index < m_count && !m_renamesByFrame) {
                // A rough size: a name of 10 characters counts 20 + 64 = 84 bytes, and renaming
                // the same reading again counts again.
                m_renameBytes += name.size() * qint64(sizeof(QChar)) + 64;
                m_renames.insert(index, present ? std::optional<QString>(name) : std::nullopt);
                if (m_renameBytes > MaxHeldRenameBytes || m_renames.size() > MaxHeldRenames) {
                    // From here on the held names are dropped, and loadRenames fetches them for
                    // one frame of readings at a time.
                    m_renamesByFrame = true;
                    m_renames.clear();
                    m_renames.squeeze();
                }
            }
        } else if (kind == OutboxFormat::Finished) {
            m_finished = true;
        } else {
            break;
        }
        m_end = m_journal->pos();
        frameAt = m_end;
        // Nothing after the finishing frame is read.
        if (m_finished)
            break;
    }
    if (m_renamesByFrame) {
        // The last rename of a reading is the one that holds, as in the file's order.
        std::stable_sort(m_renameFrames.begin(), m_renameFrames.end(),
                         [](const RenameFrame &a, const RenameFrame &b) { return a.index < b.index; });
        // Keeps the last of each run of equal indexes, in place: indexes 3, 3, 5 leave the second
        // 3 and the 5. This relies on the sort being stable.
        auto last = m_renameFrames.begin();
        for (auto it = m_renameFrames.begin(); it != m_renameFrames.end(); ++it) {
            if (last != m_renameFrames.begin() && (last - 1)->index == it->index)
                *(last - 1) = *it;
            else
                *last++ = *it;
        }
        m_renameFrames.erase(last, m_renameFrames.end());
        m_renameFrames.shrink_to_fit();
    } else {
        // All the names are in m_renames, so the places are not needed.
        m_renameFrames = {};
    }
    if (!headed) {
        if (why)
            *why = QStringLiteral("its header is cut short or changed");
        return false;
    }
    return true;
}

// Counts the readings from the start of the frame that lie in it completely, stepping over their
// texts without making strings.
quint32 OutboxReader::parseableReadings(const QByteArray &frame, quint32 claimed)
{
    const char *data = frame.constData();
    const qsizetype end = frame.size();
    qsizetype at = 5;
    quint32 whole = 0;
    for (; whole < claimed; ++whole) {
        if (end - at < OutboxFormat::ReadingFixedBytes)
            break;
        at += OutboxFormat::ReadingFixedBytes;
        int t = 0;
        for (; t < OutboxFormat::ReadingTexts; ++t) {
            if (end - at < 4)
                break;
            const quint32 length = qFromLittleEndian<quint32>(data + at);
            at += 4;
            // An absent text has a length field but no bytes after it.
            if (length == OutboxFormat::NullText)
                continue;
            if (qsizetype(length) > end - at)
                break;
            at += qsizetype(length);
        }
        // The loop over the texts ended early, so this reading is not counted.
        if (t < OutboxFormat::ReadingTexts)
            break;
    }
    return whole;
}

// Replaces the held names by those for readings `from` up to but not including `to`. The binary
// search needs m_renameFrames sorted by index, as openJournal leaves it.
void OutboxReader::loadRenames(quint64 from, quint64 to)
{
    m_renames.clear();
    // nextRaw goes on from here to the next frame, so the position must be put back after the
    // seeks.
    const qint64 resume = m_journal->pos();
    const auto first = std::lower_bound(m_renameFrames.begin(), m_renameFrames.end(), from,
                                        [](const RenameFrame &r, quint64 index) { return r.index < index; });
    // Every frame up to m_end was checked at opening.
    for (auto it = first; it != m_renameFrames.end() && it->index < to; ++it) {
        m_journal->seek(it->at);
        const std::optional<QByteArray> frame = readFrame(m_end, false);
        if (!frame || frame->at(0) != OutboxFormat::Rename)
            continue;
        QDataStream in(QByteArray::fromRawData(frame->constData() + 1, frame->size() - 1));
        configured(in);
        quint64 index = 0;
        bool present = false;
        QString name;
        in >> index >> present >> name;
        if (in.status() == QDataStream::Ok && index == it->index)
            m_renames.insert(index, present ? std::optional<QString>(name) : std::nullopt);
    }
    m_journal->seek(resume);
}

// Needs m_readingsStart for a whole file, so it may run only after a successful opening. Clearing
// m_frame also ends the texts of a batch that point into it.
void OutboxReader::rewind()
{
    m_delivered = 0;
    m_frame.clear();
    m_frameLeft = 0;
    m_frameAt = 0;
    if (m_whole) {
        m_readingsAt = m_readingsStart;
        return;
    }
    m_journal->seek(OutboxFormat::PreambleBytes);
}

// Fills `batch` with up to `most` readings of a journal. Their texts are views into m_frame,
// m_heldFrames and m_renamed, so they hold only until the next call or a rewind. A whole file has
// no frames and gives false; next reads it instead.
bool OutboxReader::nextRaw(std::vector<RawReading> &batch, size_t most)
{
    batch.clear();
    m_renamed.clear();
    m_heldFrames.clear();
    if (m_whole)
        return false;
    // A recording writes each reading as it comes, a frame each: they are gathered, so a save
    // binds them as a few statements and not one per reading.
    batch.reserve(size_t(std::min<quint64>(most, m_count - m_delivered)));
    while (batch.size() < most && m_delivered < m_count) {
        if (m_frameLeft == 0) {
            std::optional<QByteArray> frame;
            // Headers and renames were dealt with at opening and are passed over here.
            do {
                frame = readFrame(m_end, false);
            } while (frame && frame->at(0) != OutboxFormat::Readings);
            if (!frame)
                break;
            // The batch's texts point into the frame read before.
            if (!batch.empty())
                m_heldFrames.push_back(std::move(m_frame));
            // Moving a QByteArray keeps its bytes where they are, so the views into the held frame
            // stay good. With an empty batch no view points into the old frame, and it is simply
            // let go.
            m_frame = std::move(*frame);
            m_frameLeft = qFromLittleEndian<quint32>(m_frame.constData() + 1);
            m_frameAt = 5;
            if (m_renamesByFrame)
                loadRenames(m_delivered, m_delivered + m_frameLeft);
        }
        if (!readFrameReadings(batch, most))
            break;
    }
    return !batch.empty();
}

bool OutboxReader::readFrameReadings(std::vector<RawReading> &batch, size_t most)
{
    const char *data = m_frame.constData();
    const qsizetype end = m_frame.size();
    // When the batch fills up in mid-frame, m_frameAt and m_frameLeft keep the place for the next
    // call.
    while (m_frameLeft > 0 && m_delivered < m_count && batch.size() < most) {
        RawReading r;
        if (end - m_frameAt < OutboxFormat::ReadingFixedBytes) {
            // Not what this app writes: the recording ends here.
            m_frameLeft = 0;
            m_count = m_delivered;
            return false;
        }
        r.value = storedValue(std::bit_cast<float>(qFromLittleEndian<quint32>(data + m_frameAt)));
        r.recordNumble = qint32(qFromLittleEndian<quint32>(data + m_frameAt + 4));
        r.historyRecordID = qint32(qFromLittleEndian<quint32>(data + m_frameAt + 8));
        r.engineerID = qint32(qFromLittleEndian<quint32>(data + m_frameAt + 12));
        r.engineerRecordID = qint32(qFromLittleEndian<quint32>(data + m_frameAt + 16));
        // A local position: m_frameAt moves on only once the whole reading has been taken.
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
            // Lowering the count makes this end lasting, so later calls deliver nothing more.
            m_count = m_delivered;
            return false;
        }
        // A rename replaces valueName, the second text, whatever the frame holds. m_renamed keeps
        // the UTF-8 bytes alive for the view; a rename to no name makes the text absent.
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
    return true;
}

// Fills `batch` with up to `max` models from either layout and answers false once nothing is left.
// Unlike raw readings, the models own their texts and outlast the next call.
bool OutboxReader::next(std::vector<ZOVAHistoryDetailModel> &batch, size_t max)
{
    batch.clear();
    if (m_whole) {
        QDataStream in(m_device);
        configured(in);
        // The place is kept in m_readingsAt between calls, as each call makes a new stream.
        m_device->seek(m_readingsAt);
        while (batch.size() < max && m_delivered < m_count) {
            ZOVAHistoryDetailModel reading;
            RecordingSave::readReading(in, reading);
            if (in.status() != QDataStream::Ok || m_device->pos() > m_bodyEnd)
                break;
            reading.value = storedValue(reading.value);
            batch.push_back(std::move(reading));
            ++m_delivered;
        }
        m_readingsAt = m_device->pos();
        return !batch.empty();
    }
    auto text = [](QByteArrayView view) {
        // A null pointer means absent, while an empty text with a pointer becomes an empty string.
        return view.data() ? std::optional<QString>(QString::fromUtf8(view)) : std::nullopt;
    };
    std::vector<RawReading> raw;
    while (batch.size() < max && m_delivered < m_count) {
        // At most what `max` leaves room for: the rest waits for the next call.
        if (!nextRaw(raw, max - batch.size()))
            break;
        // The texts must be turned into strings here, since the next nextRaw drops the bytes they
        // point to.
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
