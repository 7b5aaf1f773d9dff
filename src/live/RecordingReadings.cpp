#include "RecordingReadings.h"

#include "Logging.h"
#include "OutboxReader.h"
#include "OutboxWriter.h"
#include "RecordingsInMemory.h"
#include "UnwritableFolders.h"

#include <QThreadPool>

#include <unistd.h>

RecordingReadings::RecordingReadings(QObject *parent) : QObject(parent)
{
    m_flush.setSingleShot(true);
    m_flush.setInterval(FlushMs);
    connect(&m_flush, &QTimer::timeout, this, [this] { flush(); });
}

RecordingReadings::~RecordingReadings()
{
    // A recording still running when the screen goes stays in the outbox as far as it went:
    // the next start stores it.
    if (!m_writer)
        return;
    if (m_stalled)
        resume();
    else
        m_writer->flush(true);
}

void RecordingReadings::begin(const QString &folder, const RecordingSave &header)
{
    clear();
    QString error;
    m_folder = folder;
    m_header = header;
    m_writer = OutboxWriter::create(folder, header, &error);
    if (!m_writer) {
        m_writeError = error;
        noteFailure();
    }
}

void RecordingReadings::setHeader(const RecordingSave &header)
{
    if (header == m_header)
        return;
    m_header = header;
    m_headerChanged = true;
    if (recording() && !m_flush.isActive())
        m_flush.start();
}

quint64 RecordingReadings::writtenHere() const
{
    return m_writer ? m_writer->written() : 0;
}

void RecordingReadings::trim()
{
    // Only what is in the file already leaves memory.
    while (recording() && m_recent.size() > Kept && m_count - m_recent.size() < writtenHere())
        m_recent.pop_front();
}

void RecordingReadings::push_back(ZOVAHistoryDetailModel reading)
{
    if (m_writer && !m_stalled) {
        // Handed to the system as it comes, so a kill of the app loses no reading taken; the
        // timer's flush puts the file on the disk itself.
        m_writer->append(reading);
        if (m_writer->failed() || !m_writer->flush(false))
            noteFailure();
        noteMended();
    }
    if (recording() && !m_flush.isActive())
        m_flush.start();
    m_recent.push_back(std::move(reading));
    ++m_count;
    trim();
}

void RecordingReadings::resize(size_t count)
{
    while (m_count < count)
        push_back({});
}

void RecordingReadings::rename(size_t index, const std::optional<QString> &name)
{
    if (holds(index))
        (*this)[index].valueName = name;
    if (!recording())
        return;
    // A reading not yet in the file goes there with its name from memory.
    if (m_stalled) {
        if (index < writtenHere())
            m_renamesWaiting[index] = name;
        return;
    }
    if (!m_writer->rename(index, name)) {
        noteFailure();
        if (index < writtenHere())
            m_renamesWaiting[index] = name;
    }
}

void RecordingReadings::flush()
{
    if (!recording())
        return;
    if (m_writer && m_writer->fileState() != OutboxWriter::FileState::Same)
        repairFile();
    if (m_stalled) {
        if (!resume()) {
            m_flush.start();
            return;
        }
    } else {
        bool ok = true;
        if (m_headerChanged) {
            ok = m_writer->setHeader(m_header);
            m_headerChanged = false;
        }
        // Written to the system at once (a kill of the app loses nothing); put on the disk
        // itself off the main thread, so a slow disk never stalls the screen.
        if (!(ok && m_writer->flush(false))) {
            noteFailure();
            return;
        }
        noteMended();
    }
    const int fd = ::dup(m_writer->handle());
    if (fd >= 0)
        QThreadPool::globalInstance()->start([fd] {
            ::fdatasync(fd);
            ::close(fd);
        });
}

void RecordingReadings::noteFailure()
{
    if (m_stalled)
        return;
    m_stalled = true;
    if (m_writer) {
        m_writeError = m_writer->errorString();
        // They are in memory, from where they are offered again.
        m_writer->dropPending();
    }
    if (m_writeError.isEmpty())
        m_writeError = QStringLiteral("unknown error");
    // What the header said is written again with them.
    m_headerChanged = true;
    const QString line = "the recording in progress could not be written to the outbox (" + m_writeError
                         + "); its newest readings wait in memory until the disk takes them";
    if (UnwritableFolders::covers(m_folder))
        qCDebug(lcLive).noquote() << line; // the start-up report told this cause
    else
        qCWarning(lcLive).noquote() << line;
    emit outboxFailed(m_writeError);
    if (!m_flush.isActive())
        m_flush.start();
}

bool RecordingReadings::writeFromMemory()
{
    for (quint64 i = writtenHere(); i < m_count; ++i)
        m_writer->append((*this)[size_t(i)]);
    bool ok = m_writer->setHeader(m_header);
    for (const auto &[index, name] : m_renamesWaiting)
        ok = ok && m_writer->rename(index, name);
    ok = ok && m_writer->flush(false);
    if (!ok) {
        m_writeError = m_writer->errorString();
        m_writer->dropPending();
        return false;
    }
    m_renamesWaiting.clear();
    m_headerChanged = false;
    return true;
}

bool RecordingReadings::resume()
{
    if (!m_writer) {
        // No file could be made at the start: every reading is in memory and goes in now.
        m_writer = OutboxWriter::create(m_folder, m_header, &m_writeError);
        if (!m_writer)
            return false;
    } else if (m_writer->fileState() == OutboxWriter::FileState::Gone) {
        if (!m_writer->moveToNewFile()) {
            m_writeError = m_writer->errorString();
            return false;
        }
    } else if (!m_writer->recover()) {
        return false;
    }
    if (!writeFromMemory())
        return false;
    m_stalled = false;
    m_writeError.clear();
    qCInfo(lcLive) << "the recording in progress is written to the outbox again:" << m_count << "readings";
    emit outboxSafe();
    trim();
    return true;
}

void RecordingReadings::repairFile()
{
    // Memory holds every byte written: nothing of the recording is lost either way.
    const bool removed = m_writer->fileState() == OutboxWriter::FileState::Gone;
    if (removed ? !m_writer->moveToNewFile() : !m_writer->rewrite()) {
        noteFailure();
        return;
    }
    m_cutsSeen = m_writer->cutsMended();
    if (removed)
        qCWarning(lcLive).noquote() << "the file of the recording in progress was removed by another program; it was "
                                       "written again as"
                                    << m_writer->path();
    else
        qCWarning(lcLive).noquote() << "the file of the recording in progress was cut short by another program; it was "
                                       "written again from memory, no reading is lost";
    emit outboxFileChanged(removed, 0);
}

void RecordingReadings::noteMended()
{
    // The writer wrote a cut file again before its next frame (and said so in the log).
    if (!m_writer || m_writer->cutsMended() == m_cutsSeen)
        return;
    m_cutsSeen = m_writer->cutsMended();
    emit outboxFileChanged(false, 0);
}

std::vector<ZOVAHistoryDetailModel> RecordingReadings::wholeRecording()
{
    // What the file took, as memory holds it, then what it did not take.
    std::vector<ZOVAHistoryDetailModel> all, batch;
    const quint64 inFile = writtenHere();
    if (inFile > 0)
        if (auto reader = OutboxReader::fromBytes(m_writer->writtenBytes()))
            while (all.size() < inFile && reader->next(batch))
                all.insert(all.end(), batch.begin(), batch.end());
    all.resize(std::min<quint64>(all.size(), inFile));
    for (const auto &[index, name] : m_renamesWaiting)
        if (index < all.size())
            all[size_t(index)].valueName = name;
    if (all.size() < inFile)
        qCWarning(lcLive) << inFile - all.size() << "readings of the recording could not be kept";
    for (quint64 i = std::max<quint64>(inFile, m_count - m_recent.size()); i < m_count; ++i)
        all.push_back(std::move((*this)[size_t(i)]));
    return all;
}

QString RecordingReadings::finish(const RecordingSave &header, std::vector<ZOVAHistoryDetailModel> *inMemory,
                                  QByteArray *key)
{
    m_flush.stop();
    QString path;
    if (!recording()) {
        if (inMemory)
            inMemory->assign(std::make_move_iterator(m_recent.begin()), std::make_move_iterator(m_recent.end()));
    } else {
        m_header = header;
        if (m_writer && m_writer->fileState() != OutboxWriter::FileState::Same)
            repairFile();
        if (m_stalled)
            resume();
        if (!m_stalled && m_writer->finish(header)) {
            path = m_writer->path();
            noteMended();
            // Until the store has it: another program may change the file, not this.
            RecordingsInMemory::hold(path, m_writer->takeWrittenBytes());
        } else {
            // The disk refuses the rest: one whole file under the same key where a new file
            // can be made, else memory; either way the file left behind is the same recording.
            RecordingSave whole = header;
            whole.readings = wholeRecording();
            whole.outboxKey = m_writer ? m_writer->key() : QByteArray();
            QString error;
            // A whole file under the key takes the place of the one that refused the rest.
            path = OutboxWriter::writeWhole(m_folder, whole, &error);
            if (path.isEmpty()) {
                if (m_writer && !m_stalled)
                    noteFailure();
                if (inMemory)
                    *inMemory = std::move(whole.readings);
                if (key)
                    *key = whole.outboxKey;
            }
        }
        m_writer.reset();
    }
    m_folder.clear();
    clear();
    return path;
}

void RecordingReadings::clear()
{
    m_flush.stop();
    if (m_writer) {
        m_writer->discard();
        m_writer.reset();
    }
    m_folder.clear();
    m_recent.clear();
    m_count = 0;
    m_stalled = false;
    m_cutsSeen = 0;
    m_renamesWaiting.clear();
    m_headerChanged = false;
    m_writeError.clear();
}
