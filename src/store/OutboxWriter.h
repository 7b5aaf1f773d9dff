#pragma once

#include "RecordingSave.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>
#include <vector>

// Writes one recording into the outbox (Library/held-recordings) as it is made, so that a
// crash, kill or power cut loses at most the readings since the last flush. The file is a
// list of frames, each with its own length and check sum: a header (written again whenever
// it changes, the last one counts), batches of readings, renames of readings already
// written, and a closing frame once the recording is finished. A frame cut short by a kill
// ends the file there; everything before it is kept.
class OutboxWriter
{
public:
    // Creates a new file in `folder` whose name sorts after every earlier one, writes the
    // header and syncs it; nullptr (and `error`) when the file cannot be written.
    static std::unique_ptr<OutboxWriter> create(const QString &folder, const RecordingSave &header,
                                                QString *error = nullptr);
    // A whole recording at once (a save handed over with its readings), synced and closed.
    static QString writeWhole(const QString &folder, const RecordingSave &save, QString *error = nullptr);
    ~OutboxWriter();
    OutboxWriter(const OutboxWriter &) = delete;
    OutboxWriter &operator=(const OutboxWriter &) = delete;

    QString path() const { return m_file.fileName(); }
    QByteArray key() const { return m_key; }
    // Readings wait in memory until the next flush (at most one frame's worth).
    void append(const ZOVAHistoryDetailModel &reading);
    // The name of reading `index` (counted from 0 over the whole recording) changed.
    bool rename(quint64 index, const std::optional<QString> &name);
    bool setHeader(const RecordingSave &header);
    // Writes what waits; `sync` also puts it on the disk itself (not only the system's cache).
    bool flush(bool sync);
    // The recording is whole: what waits, the final header and the closing frame, synced.
    bool finish(const RecordingSave &header);
    // The recording was thrown away: the file goes.
    void discard();
    quint64 written() const { return m_count; }
    QString errorString() const { return m_error; }

    static constexpr int ReadingsPerFrame = 4096;

private:
    OutboxWriter() = default;
    bool writeFrame(char kind, const QByteArray &payload);
    bool writePending();

    QFile m_file;
    QByteArray m_key;
    std::vector<ZOVAHistoryDetailModel> m_pending;
    quint64 m_count = 0;
    QString m_error;
    bool m_failed = false;
};
