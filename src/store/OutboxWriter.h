#pragma once

#include "RecordingSave.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// Writes one recording into the outbox (Library/held-recordings) as it is made, so that a
// crash, kill or power cut loses at most the readings since the last flush. The file is a
// list of frames, each with its own length and check sum: a header (written again whenever
// it changes, the last one counts), batches of readings, renames of readings already
// written, and a closing frame once the recording is finished. A frame cut short by a kill
// ends the file there; everything before it is kept.
//
// A write the disk refuses (full, read-only) leaves the frames before it as they are; the
// writer then refuses further writes until recover() makes it carry on where the last
// whole frame ended.
//
// Memory keeps a copy of every byte written (its mirror), so the recording stays whole
// whatever another program does to the file: one cut short is written again before the
// next frame goes in, one removed goes into a new file, and a finish compares the file with
// the copy and writes it again where they differ.
class OutboxWriter
{
public:
    // Creates a new file in `folder` whose name sorts after every earlier one, writes the
    // header and syncs it; nullptr (and `error`) when the file cannot be written. The
    // recording gets `key`, or a new one when it is empty.
    static std::unique_ptr<OutboxWriter> create(const QString &folder, const RecordingSave &header,
                                                QString *error = nullptr, const QByteArray &key = {});
    // A whole recording at once (a save handed over with its readings), synced and closed;
    // under the save's own outbox key where it has one.
    static QString writeWhole(const QString &folder, const RecordingSave &save, QString *error = nullptr);
    ~OutboxWriter();
    OutboxWriter(const OutboxWriter &) = delete;
    OutboxWriter &operator=(const OutboxWriter &) = delete;

    QString path() const { return m_path; }
    // The open file (-1 once closed), for a sync made elsewhere.
    int handle() const { return m_fd; }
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
    // Readings in the file, in whole frames.
    quint64 written() const { return m_count; }
    QString errorString() const { return m_error; }
    bool failed() const { return m_failed; }

    // Readings waiting for their frame are forgotten (their owner holds them, and appends
    // them again once the disk takes writes).
    void dropPending() { m_pending.clear(); }
    // After a refused write: what a refused write left past the last whole frame goes, and
    // writing carries on there. False while the file cannot be written.
    bool recover();

    // What became of the file at path() since it was opened.
    enum class FileState { Same, Gone, Shortened };
    FileState fileState() const;
    // The file was removed or replaced: its frames go into a new file in the same folder
    // under the same key, from memory.
    bool moveToNewFile();
    // The file was cut short or changed: it is written again whole from memory and synced.
    bool rewrite();
    // Whether the file holds exactly what was written (read back and compared).
    bool matchesWritten();
    // Times a file cut short by someone else was written again before a frame went in.
    quint64 cutsMended() const { return m_cutsMended; }
    // Every byte of the file as written; taken, the writer holds none any more.
    const QByteArray &writtenBytes() const { return m_mirror; }
    QByteArray takeWrittenBytes() { return std::move(m_mirror); }

    static constexpr int ReadingsPerFrame = 4096;

private:
    OutboxWriter() = default;
    bool openNew(const QString &folder, QString *error);
    bool writeBytes(const char *data, qint64 size);
    // `size` bytes at `at` in the open file, whole or failed; nothing else changes.
    bool putAt(int fd, const char *data, qint64 size, qint64 at);
    // A file shorter than what was written is written again before anything goes after it.
    bool mendIfCut();
    bool writeFrame(char kind, const QByteArray &payload);
    bool writeStart(const RecordingSave &header);
    bool writePending();
    void fail(int error);
    void closeFile();

    QString m_path;
    int m_fd = -1;
    QByteArray m_key;
    std::vector<ZOVAHistoryDetailModel> m_pending;
    quint64 m_count = 0;
    qint64 m_end = 0; // where the last whole frame ends; the next one is written there
    QByteArray m_mirror; // the file's bytes up to m_end
    quint64 m_cutsMended = 0;
    QString m_error;
    bool m_failed = false;
};
