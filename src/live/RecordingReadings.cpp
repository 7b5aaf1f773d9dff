#include "RecordingReadings.h"

#include "Logging.h"
#include "OutboxReader.h"
#include "OutboxWriter.h"

#include <QFile>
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
    if (m_writer)
        m_writer->flush(true);
}

void RecordingReadings::begin(const QString &folder, const RecordingSave &header)
{
    clear();
    QString error;
    m_header = header;
    m_writer = OutboxWriter::create(folder, header, &error);
    m_memoryOnly = !m_writer;
    if (!m_writer) {
        m_writeError = error;
        qCWarning(lcLive).noquote() << "the recording cannot be written to the outbox" << folder << ":" << error;
        emit outboxFailed(error);
    }
}

void RecordingReadings::setHeader(const RecordingSave &header)
{
    if (header == m_header)
        return;
    m_header = header;
    m_headerChanged = true;
    if (m_writer && !m_flush.isActive())
        m_flush.start();
}

void RecordingReadings::push_back(ZOVAHistoryDetailModel reading)
{
    if (m_writer) {
        m_writer->append(reading);
        if (!m_flush.isActive())
            m_flush.start();
    }
    m_recent.push_back(std::move(reading));
    ++m_count;
    // Only what is in the file already leaves memory.
    while (!m_memoryOnly && m_recent.size() > Kept && m_count - m_recent.size() < m_writer->written())
        m_recent.pop_front();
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
    if (m_writer && !m_writer->rename(index, name))
        noteFailure();
}

void RecordingReadings::flush()
{
    if (!m_writer)
        return;
    bool ok = true;
    if (m_headerChanged) {
        ok = m_writer->setHeader(m_header);
        m_headerChanged = false;
    }
    // Written to the system at once (a kill of the app loses nothing); put on the disk
    // itself off the main thread, so a slow disk never stalls the screen.
    ok = ok && m_writer->flush(false);
    if (!ok) {
        noteFailure();
        return;
    }
    QFile file(m_writer->path());
    if (file.open(QIODevice::ReadOnly)) {
        const int fd = ::dup(file.handle());
        if (fd >= 0)
            QThreadPool::globalInstance()->start([fd] {
                ::fdatasync(fd);
                ::close(fd);
            });
    }
}

void RecordingReadings::noteFailure()
{
    if (!m_writer)
        return;
    const QString reason = m_writer->errorString();
    m_writeError = reason.isEmpty() ? QStringLiteral("unknown error") : reason;
    qCWarning(lcLive).noquote() << "the recording in progress could not be written to the outbox (" + m_writeError
                                       + "); it is kept in memory until it is saved";
    // The file's whole frames come back, the newest readings from memory.
    std::deque<ZOVAHistoryDetailModel> all;
    const QString path = m_writer->path();
    if (auto reader = OutboxReader::open(path)) {
        std::vector<ZOVAHistoryDetailModel> batch;
        while (all.size() < m_count - m_recent.size() && reader->next(batch))
            all.insert(all.end(), batch.begin(), batch.end());
    }
    all.resize(std::min(all.size(), m_count - m_recent.size()));
    if (all.size() + m_recent.size() < m_count)
        qCWarning(lcLive) << m_count - all.size() - m_recent.size() << "readings of the recording could not be kept";
    all.insert(all.end(), std::make_move_iterator(m_recent.begin()), std::make_move_iterator(m_recent.end()));
    m_recent.swap(all);
    m_count = m_recent.size();
    m_writer->discard();
    m_writer.reset();
    m_memoryOnly = true;
    m_flush.stop();
    emit outboxFailed(m_writeError);
}

QString RecordingReadings::finish(const RecordingSave &header, std::vector<ZOVAHistoryDetailModel> *inMemory)
{
    m_flush.stop();
    QString path;
    if (m_writer) {
        if (m_writer->finish(header))
            path = m_writer->path();
        else
            noteFailure();
        m_writer.reset();
    }
    if (path.isEmpty() && inMemory)
        inMemory->assign(std::make_move_iterator(m_recent.begin()), std::make_move_iterator(m_recent.end()));
    m_memoryOnly = true;
    m_recent.clear();
    m_count = 0;
    m_headerChanged = false;
    m_writeError.clear();
    return path;
}

void RecordingReadings::clear()
{
    m_flush.stop();
    if (m_writer) {
        m_writer->discard();
        m_writer.reset();
    }
    m_memoryOnly = true;
    m_recent.clear();
    m_count = 0;
    m_headerChanged = false;
    m_writeError.clear();
}
