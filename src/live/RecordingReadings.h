#pragma once

#include "RecordingSave.h"
#include "ZOVAHistoryDetailModel.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <memory>
#include <optional>

class OutboxWriter;

// The readings of the recording in progress. Each goes to the outbox file as it arrives and
// is flushed within a second, so a crash loses at most that second; memory holds only the
// newest few (what renaming and the panel reach), however long the recording runs.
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
    bool recording() const { return m_writer != nullptr; }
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
    // Where the outbox could not be written the readings stayed in memory instead: then the
    // answer is empty and `inMemory` gets them.
    QString finish(const RecordingSave &header, std::vector<ZOVAHistoryDetailModel> *inMemory);
    // The recording was thrown away: its file goes, and memory starts over.
    void clear();
    // Whether writing the outbox failed (the reason), so the user can be told at once.
    QString writeError() const { return m_writeError; }

signals:
    // Writing to the outbox failed: the readings since are only in memory.
    void outboxFailed(const QString &reason);

private:
    void flush();
    // The outbox cannot be written: what it has comes back into memory, and the rest of the
    // recording stays there.
    void noteFailure();

    std::unique_ptr<OutboxWriter> m_writer;
    std::deque<ZOVAHistoryDetailModel> m_recent;
    bool m_memoryOnly = true;         // no outbox: every reading is kept in m_recent
    size_t m_count = 0;
    RecordingSave m_header;
    bool m_headerChanged = false;
    QTimer m_flush;
    QString m_writeError;
};
