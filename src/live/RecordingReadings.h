#pragma once

#include "RecordingSave.h"
#include "ZOVAHistoryDetailModel.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <map>
#include <memory>
#include <optional>

class OutboxWriter;

// The readings of the recording in progress. Each goes to the outbox file as it arrives and
// is flushed within a second, so a crash loses at most that second. Memory holds the newest
// few as readings (what renaming and the panel reach) and the whole file as written, so a
// file another program cuts, changes or removes is written again with nothing lost; once
// finished, the file's bytes stay in memory until the store has them (RecordingsInMemory).
//
// Where the disk refuses a write (full, read-only), what it kept stays in the file and only
// the readings it refused wait in memory; each second they are offered again, and once the
// disk takes them memory shrinks back. The file and what waits are one recording under one
// key, so it is stored once whatever the file system did.
class RecordingReadings : public QObject
{
    Q_OBJECT
public:
    // Readings kept in memory: far more than a rename can reach while its editor is open.
    static constexpr size_t Kept = 1024;
    static constexpr int FlushMs = 1000;

    explicit RecordingReadings(QObject *parent = nullptr);
    ~RecordingReadings() override;

    // Every later reading goes to a new outbox file in `folder` under `header` (nothing is
    // written to disk without it: tests of the screen alone).
    void begin(const QString &folder, const RecordingSave &header);
    bool recording() const { return !m_folder.isEmpty(); }
    // The header changed (its type, its address): written with the next flush.
    void setHeader(const RecordingSave &header);

    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    // Whether reading `index` is still in memory.
    bool holds(size_t index) const
    {
        return index < m_count && index >= m_count - m_recent.size();
    }
    ZOVAHistoryDetailModel &operator[](size_t index) { return m_recent[index - (m_count - m_recent.size())]; }
    const ZOVAHistoryDetailModel &operator[](size_t index) const
    {
        return m_recent[index - (m_count - m_recent.size())];
    }
    const ZOVAHistoryDetailModel &back() const { return m_recent.back(); }
    void push_back(ZOVAHistoryDetailModel reading);
    // Readings without a value (a screen's own tests).
    void resize(size_t count);
    // Names reading `index`, in memory and in the outbox.
    void rename(size_t index, const std::optional<QString> &name);

    // The recording is whole: its file is finished and synced and answered; starts over.
    // Where the disk refuses the rest even now, the whole recording is answered in
    // `inMemory` instead (what its file kept read back, then what waited), the path is empty
    // and `key` gets the file's key: stored under it, the file left behind is known as the
    // same recording.
    QString finish(const RecordingSave &header, std::vector<ZOVAHistoryDetailModel> *inMemory,
                   QByteArray *key = nullptr);
    // The recording was thrown away: its file goes, and memory starts over.
    void clear();
    // Why the outbox refuses the readings waiting in memory (empty while it takes them).
    QString writeError() const { return m_writeError; }
    // Whether readings of the recording are only in memory (a crash now would lose them).
    bool unsafe() const { return m_stalled; }

signals:
    // Writing to the outbox failed: the newest readings are only in memory from now on.
    void outboxFailed(const QString &reason);
    // The outbox took what waited in memory: the recording is safe from a crash again.
    void outboxSafe();
    // The file of the recording was removed or cut short by someone else and was written
    // again; `lost` readings are gone (none while memory holds what was written).
    void outboxFileChanged(bool removed, quint64 lost);

private:
    void flush();
    // The outbox refused a write: what waits stays in memory and is offered each second.
    void noteFailure();
    // Offers the outbox what waits in memory; true once it took all of it.
    bool resume();
    // Appends what only memory holds, the header and the renames that wait; true when written.
    bool writeFromMemory();
    // Someone else removed or shortened the file: it is written again from memory.
    void repairFile();
    // Tells a cut file the writer wrote again before a frame.
    void noteMended();
    void trim();
    // The first reading (counted over the recording) that is not in the file.
    quint64 writtenHere() const;
    std::vector<ZOVAHistoryDetailModel> wholeRecording();

    QString m_folder;
    std::unique_ptr<OutboxWriter> m_writer;
    std::deque<ZOVAHistoryDetailModel> m_recent;
    size_t m_count = 0;
    bool m_stalled = false;
    quint64 m_cutsSeen = 0;
    // Renames of readings in the file, made while the outbox refused writes.
    std::map<quint64, std::optional<QString>> m_renamesWaiting;
    RecordingSave m_header;
    bool m_headerChanged = false;
    QTimer m_flush;
    QString m_writeError;
};
