#pragma once

#include "RecordingSave.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// Reads one recording back from the outbox, a batch of readings at a time, so that a
// recording of any length goes into the store without being held in memory. Opening checks
// every frame's sum and counts the readings; the file ends at its first frame that is cut
// short or changed (a kill while writing), and what precedes it is the recording.
class OutboxReader
{
public:
    // nullptr when the file holds no recording (`why` says what is wrong with it).
    static std::unique_ptr<OutboxReader> open(const QString &path, QString *why = nullptr);
    // A whole recording's bytes (RecordingSave::toBytes()) held in memory.
    static std::unique_ptr<OutboxReader> fromBytes(const QByteArray &bytes, QString *why = nullptr);

    QString path() const { return m_path; }
    // The recording's header and owners; its readings come from next().
    const RecordingSave &header() const { return m_header; }
    // Tells this recording apart from every other, also once it is in the store.
    QByteArray key() const { return m_key; }
    // Whether the recording was finished (else it was cut off by a crash or kill).
    bool finished() const { return m_finished; }
    quint64 count() const { return m_count; }
    // Up to `max` further readings into `batch` (replaced); false when there are none.
    bool next(std::vector<ZOVAHistoryDetailModel> &batch, size_t max = 4096);
    // Back to the first reading.
    void rewind();

private:
    OutboxReader() = default;
    bool openWhole(QIODevice &device, QString *why);
    bool openJournal(QString *why);
    std::optional<QByteArray> readFrame(qint64 end);

    QString m_path;
    QFile m_file;
    RecordingSave m_header;
    QByteArray m_key;
    bool m_finished = false;
    quint64 m_count = 0;
    bool m_whole = false;

    // Journal files.
    qint64 m_end = 0;                 // the end of the last sound frame
    QHash<quint64, std::optional<QString>> m_renames;
    std::vector<ZOVAHistoryDetailModel> m_frame;
    size_t m_frameAt = 0;
    quint64 m_delivered = 0;

    // Whole (version 1) files.
    QByteArray m_body;
    qint64 m_readingsAt = 0;
};
