/*
 * Turns a recording into a journal file: a preamble, then frames that carry their own length and
 * checksum and are placed one after another at m_end. Readings collect in m_pending and go out as
 * one frame, while renames and headers become frames of their own, all through writeFrame() and
 * writeBytes(). Each successful write also extends m_mirror, so m_mirror and m_end describe what
 * the file should hold, and mending, moving and the final comparison all work from them. A refused
 * write sets m_failed, which blocks further frames until recover(). A recording starts with
 * create() and ends with finish() or discard().
 */
#include "OutboxWriter.h"

#include "Logging.h"
#include "OutboxFormat.h"
#include "OutboxReader.h"
#include "UnwritableFolders.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// Shared by every writer in the process, so two files named within the same millisecond still
// differ. It starts again with each process; the time before it in the name keeps the order across
// runs.
std::atomic<quint32> sequence{0};

// The key comes first in every header frame, so whichever header is the last one read still
// identifies the recording. The stream version is pinned because the encoding must not change with
// the Qt the app is built against.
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
    // Syncing is best effort: a folder that cannot be opened is passed over, as the file's own
    // data was synced before this call.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

bool OutboxWriter::openNew(const QString &folder, QString *error)
{
    // UTC keeps the names in order when the local clock shifts for summer time. The counter is
    // padded to four digits, so 7 becomes 0007 and sorts before 0012.
    QDir().mkpath(folder);
    // Names sort in the order recordings were made; the key keeps two copies apart.
    const QString name = QStringLiteral("%1-%2-%3.zrec")
                             .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz")))
                             .arg(++sequence, 4, 10, QLatin1Char('0'))
                             .arg(QString::fromLatin1(m_key.toHex().left(12)));
    const QString path = QDir(folder).filePath(name);
    // O_EXCL makes an existing name an error, so no earlier recording is ever overwritten.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error)
            *error = errorText(errno);
        return false;
    }
    // Members change only once the file is open. m_count and m_pending are left alone, because
    // moveToNewFile() comes through here in the middle of a recording.
    m_fd = fd;
    m_path = path;
    m_end = 0;
    m_mirror.clear();
    return true;
}

std::unique_ptr<OutboxWriter> OutboxWriter::create(const QString &folder, const RecordingSave &header, QString *error,
                                                   const QByteArray &key)
{
    std::unique_ptr<OutboxWriter> writer(new OutboxWriter);
    // A key of any length other than KeyBytes is replaced by a random UUID, not only an empty one.
    writer->m_key = key.size() == OutboxFormat::KeyBytes ? key : QUuid::createUuid().toRfc4122();
    if (!writer->openNew(folder, error))
        return nullptr;
    if (!writer->writeStart(header) || !writer->flush(true)) {
        if (error)
            *error = writer->m_error;
        writer->discard();
        return nullptr;
    }
    syncFolder(folder);
    return writer;
}

QString OutboxWriter::writeWhole(const QString &folder, const RecordingSave &save, QString *error)
{
    // The readings go in as frames of their own, so the copy used as header carries none.
    RecordingSave header = save;
    header.readings.clear();
    std::unique_ptr<OutboxWriter> writer = create(folder, header, error, save.outboxKey);
    if (!writer)
        return {};
    // append() reports nothing, but no error is lost: after a refused write the readings stay in
    // m_pending and m_failed stays set, so finish() fails.
    for (const ZOVAHistoryDetailModel &reading : save.readings)
        writer->append(reading);
    if (!writer->finish(header)) {
        if (error)
            *error = writer->errorString();
        writer->discard();
        return {};
    }
    // The file that could not take all of this recording is one recording with it: it goes
    // now that this one holds everything it had.
    if (!save.outboxKey.isEmpty()) {
        const QDir dir(folder);
        // Twelve hex digits are only the first 6 bytes of the key, so the pattern merely picks
        // candidates; the full key read from each file decides below.
        const QString suffix = QStringLiteral("*-%1.zrec").arg(QString::fromLatin1(writer->m_key.toHex().left(12)));
        for (const QString &name : dir.entryList({suffix}, QDir::Files)) {
            const QString other = dir.filePath(name);
            // The new file matches the pattern and has the same key, so without this check it
            // would be deleted too.
            if (other == writer->path())
                continue;
            if (auto reader = OutboxReader::open(other); reader && reader->key() == writer->m_key) {
                // The reader goes first, so its file is no longer open when it is removed.
                reader.reset();
                QFile::remove(other);
            }
        }
    }
    return writer->path();
}

OutboxWriter::~OutboxWriter()
{
    // What waits is written; a recording neither finished nor discarded stays as it went.
    if (m_fd >= 0) {
        flush(false);
        closeFile();
    }
}

void OutboxWriter::closeFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void OutboxWriter::fail(int error)
{
    // Only the first failure since the last recover() is logged, at debug level where the folder
    // is already listed as unwritable. m_error still follows the latest one.
    if (!m_failed && UnwritableFolders::covers(m_path))
        qCDebug(lcStore).noquote() << "the recording could not be written to" << m_path << ":" << errorText(error);
    else if (!m_failed)
        qCWarning(lcStore).noquote() << "the recording could not be written to" << m_path << ":" << errorText(error);
    m_failed = true;
    m_error = errorText(error);
}

bool OutboxWriter::putAt(int fd, const char *data, qint64 size, qint64 at)
{
    // pwrite may take only part of the data: if 60 of 100 bytes go in, the next round writes the
    // remaining 40 at `at` + 60. A return of 0 sets no errno, so it is reported as a full disk.
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size_t(size - done), at + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += n;
    }
    return true;
}

bool OutboxWriter::mendIfCut()
{
    // Only a shorter file counts as cut. A longer one may just hold the remains of a refused
    // write, which the next frame overwrites. With m_end at 5000 and a file of 3000 bytes, writing
    // on would leave 2000 zero bytes before the new frame.
    struct stat info{};
    if (m_end == 0 || ::fstat(m_fd, &info) != 0 || info.st_size >= m_end)
        return true;
    // Written after a cut, the frame would follow a hole the reader stops at.
    qCWarning(lcStore).noquote() << "the outbox file" << m_path
                                 << QStringLiteral("was cut short by another program (%1 of %2 bytes); it is written again from memory")
                                        .arg(qint64(info.st_size))
                                        .arg(qint64(m_end));
    if (!rewrite())
        return false;
    ++m_cutsMended;
    return true;
}

bool OutboxWriter::writeBytes(const char *data, qint64 size)
{
    // Each frame is placed right after the last whole one, so what a refused write left
    // behind is written over (or cut off by recover()).
    if (!mendIfCut() || !putAt(m_fd, data, size, m_end))
        return false;
    // The mirror and m_end advance together and only after the whole write succeeded, so a refused
    // frame appears in neither.
    m_mirror.append(data, size);
    m_end += size;
    return true;
}

bool OutboxWriter::writeFrame(char kind, const QByteArray &payload)
{
    if (m_failed || m_fd < 0)
        return false;
    // The length and the checksum both cover the kind byte and the payload but not the head
    // itself: a 10-byte payload gives a length of 11. The head is filled in last, once both are
    // known.
    QByteArray frame(OutboxFormat::FrameHeadBytes, '\0');
    frame.reserve(OutboxFormat::FrameHeadBytes + 1 + payload.size());
    frame.append(kind).append(payload);
    const quint32 length = quint32(frame.size() - OutboxFormat::FrameHeadBytes);
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef *>(frame.constData() + OutboxFormat::FrameHeadBytes), length);
    qToLittleEndian(length, frame.data());
    qToLittleEndian(quint32(crc), frame.data() + 4);
    return writeBytes(frame.constData(), frame.size());
}

bool OutboxWriter::writeStart(const RecordingSave &header)
{
    QByteArray preamble(OutboxFormat::PreambleBytes, '\0');
    qToBigEndian(OutboxFormat::Magic, preamble.data());
    qToBigEndian(OutboxFormat::JournalVersion, preamble.data() + 4);
    return writeBytes(preamble.constData(), preamble.size())
           && writeFrame(OutboxFormat::Header, headerPayload(m_key, header));
}

void OutboxWriter::append(const ZOVAHistoryDetailModel &reading)
{
    m_pending.push_back(reading);
    if (m_pending.size() >= size_t(ReadingsPerFrame))
        writePending();
}

bool OutboxWriter::writePending()
{
    // With nothing waiting, the result still tells whether the writer has failed, so flush() does
    // not report success after a refused write.
    if (m_pending.empty())
        return !m_failed;
    QByteArray payload;
    payload.reserve(qsizetype(4 + m_pending.size() * 96));
    auto number = [&payload](quint32 n) {
        char bytes[4];
        qToLittleEndian(n, bytes);
        payload.append(bytes, 4);
    };
    // The payload is the count, then for each reading the float's exact bits, four integers and
    // five texts, each with its length in front. This order is the file format and has to match
    // what the reader expects.
    number(quint32(m_pending.size()));
    for (const ZOVAHistoryDetailModel &r : m_pending) {
        number(std::bit_cast<quint32>(r.value));
        for (const int32_t n : {r.recordNumble, r.historyRecordID, r.engineerID, r.engineerRecordID})
            number(quint32(n));
        for (const std::optional<QString> *text : {&r.recordTime, &r.valueName, &r.valueExtra, &r.valueUnit, &r.valueType}) {
            // An absent text is a marker without bytes, an empty one a length of 0, so the two
            // stay distinct when read back.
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
    // Readings leave m_pending only once their frame is in the file. After a refusal they keep
    // waiting and m_count stays as it was, which keeps the indexes used by rename() right.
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
        // With 4096 readings written and 10 waiting, index 4100 is slot 4 here, while index 20
        // needs a rename frame.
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
    // Waiting readings go first, so the header lands after everything appended before it.
    return writePending() && writeFrame(OutboxFormat::Header, headerPayload(m_key, header));
}

bool OutboxWriter::flush(bool sync)
{
    if (m_fd < 0 || !writePending())
        return false;
    if (sync && ::fdatasync(m_fd) != 0) {
        fail(errno);
        return false;
    }
    return true;
}

bool OutboxWriter::recover()
{
    if (m_fd < 0)
        return false;
    if (!m_failed)
        return true;
    // Cutting a file short needs no room; where even that is refused, the next frame is
    // still written over what the refused one left.
    if (::ftruncate(m_fd, m_end) != 0 && errno != EINVAL)
        qCDebug(lcStore) << "a refused write's remains stay in" << m_path << "until written over";
    m_failed = false;
    m_error.clear();
    return true;
}

OutboxWriter::FileState OutboxWriter::fileState() const
{
    struct stat mine{}, named{};
    if (m_fd < 0 || ::fstat(m_fd, &mine) != 0)
        return FileState::Same;
    // The open descriptor still reaches a file whose name was removed or taken over, so device and
    // inode of both are compared to notice it.
    if (::stat(QFile::encodeName(m_path).constData(), &named) != 0) {
        // Only a name that is gone counts; a folder we may not look into says nothing.
        return errno == ENOENT ? FileState::Gone : FileState::Same;
    }
    if (named.st_dev != mine.st_dev || named.st_ino != mine.st_ino)
        return FileState::Gone;
    return mine.st_size < m_end ? FileState::Shortened : FileState::Same;
}

bool OutboxWriter::moveToNewFile()
{
    if (m_fd < 0)
        return false;
    const int old = m_fd;
    const QString oldPath = m_path;
    const qint64 end = m_end;
    // Taken out before openNew(), which clears m_mirror. The old descriptor also stays open until
    // the copy is synced, so restore() can put everything back; the writer then counts as failed.
    QByteArray mirror = std::move(m_mirror);
    const auto restore = [&](const QString &error) {
        m_fd = old;
        m_path = oldPath;
        m_end = end;
        m_mirror = std::move(mirror);
        m_failed = true;
        m_error = error;
    };
    m_fd = -1;
    QString error;
    if (!openNew(QFileInfo(oldPath).path(), &error)) {
        restore(error);
        return false;
    }
    m_failed = false;
    // Written from memory: the removed file may have been changed too.
    if (!putAt(m_fd, mirror.constData(), end, 0) || ::fdatasync(m_fd) != 0) {
        // Nothing half-copied stays behind; the old file holds on.
        const QString error = m_error.isEmpty() ? errorText(errno) : m_error;
        ::close(m_fd);
        ::unlink(QFile::encodeName(m_path).constData());
        restore(error);
        return false;
    }
    m_end = end;
    m_mirror = std::move(mirror);
    ::close(old);
    syncFolder(QFileInfo(m_path).path());
    m_error.clear();
    return true;
}

bool OutboxWriter::rewrite()
{
    if (m_fd < 0)
        return false;
    if (!putAt(m_fd, m_mirror.constData(), m_end, 0))
        return false;
    // Cutting at m_end removes whatever was added behind the recording; the sync makes the
    // repaired file durable before success is reported.
    if (::ftruncate(m_fd, m_end) != 0 || ::fdatasync(m_fd) != 0) {
        fail(errno);
        return false;
    }
    return true;
}

bool OutboxWriter::matchesWritten()
{
    struct stat info{};
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0 || info.st_size != m_end)
        return false;
    // Compared in pieces of 65536 bytes, so 70000 bytes take at least two reads. A read error or
    // an early end counts as a mismatch, which makes finish() write the file again.
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    for (qint64 at = 0; at < m_end;) {
        const ssize_t n = ::pread(m_fd, chunk.data(), size_t(std::min<qint64>(chunk.size(), m_end - at)), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || std::memcmp(chunk.constData(), m_mirror.constData() + at, size_t(n)) != 0)
            return false;
        at += n;
    }
    return true;
}

bool OutboxWriter::finish(const RecordingSave &header)
{
    // The closing frame comes after the waiting readings and the final header, and is written only
    // if both went in, so it never marks an incomplete recording as finished.
    bool ok = setHeader(header) && writeFrame(OutboxFormat::Finished, {}) && flush(true);
    // What the store reads is what was written: a file changed meanwhile is written again.
    if (ok && !matchesWritten()) {
        qCWarning(lcStore).noquote() << "the outbox file" << m_path
                                     << "was changed by another program; it is written again from memory";
        ok = rewrite();
        m_cutsMended += ok ? 1 : 0;
    }
    // A file that could not be finished stays open: what it lacks can still be written.
    if (ok)
        closeFile();
    return ok;
}

void OutboxWriter::discard()
{
    // Nothing is flushed here, and with the descriptor closed the destructor writes nothing
    // either. The path outlives closing, so a file already finished can be removed as well.
    m_pending.clear();
    m_mirror = QByteArray();
    closeFile();
    if (!m_path.isEmpty())
        QFile::remove(m_path);
}
