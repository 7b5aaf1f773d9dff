#pragma once

#include "RecordingSave.h"

#include <QBuffer>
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
// short or changed (a kill while writing), or whose readings do not all parse, and what
// precedes it is the recording. Only regular files are opened, never through a link and
// never waiting (a pipe named like a recording answers at once, as not one).
class OutboxReader
{
public:
    // nullptr when the file holds no recording (`why` says what is wrong with it;
    // `denied`: only because this app may not read it, which may change).
    static std::unique_ptr<OutboxReader> open(const QString &path, QString *why = nullptr, bool *denied = nullptr);
    // A recording's bytes held in memory: a whole one (RecordingSave::toBytes()), known by
    // `key` where it has one (else by its sum), or an outbox file's as its writer wrote them.
    static std::unique_ptr<OutboxReader> fromBytes(const QByteArray &bytes, QString *why = nullptr,
                                                   const QByteArray &key = {});

    QString path() const { return m_path; }
    // The recording's header and owners; its readings come from next().
    const RecordingSave &header() const { return m_header; }
    // Tells this recording apart from every other, also once it is in the store.
    QByteArray key() const { return m_key; }
    // Whether the recording was finished (else it was cut off by a crash or kill).
    bool finished() const { return m_finished; }
    // The readings that read whole: what the store gets.
    quint64 count() const { return m_count; }
    // Where the recording's last whole frame ends in a journal file.
    qint64 end() const { return m_end; }
    // Up to `max` further readings into `batch` (replaced); false when there are none.
    bool next(std::vector<ZOVAHistoryDetailModel> &batch, size_t max = 4096);

    // A reading as the file holds it: its texts are UTF-8 views into the reader's buffer,
    // valid until the next call (a save binds them as they are).
    struct RawReading
    {
        float value = 0;
        int32_t recordNumble = 0, historyRecordID = 0, engineerID = 0, engineerRecordID = 0;
        // recordTime, valueName, valueExtra, valueUnit, valueType; absent: data() null.
        QByteArrayView texts[5];
    };
    // Up to `most` further readings, across frames; false when there are none.
    static constexpr size_t GatheredReadings = 4096;
    bool nextRaw(std::vector<RawReading> &batch, size_t most = GatheredReadings);
    // Back to the first reading.
    void rewind();

private:
    OutboxReader() = default;
    bool openWhole(QIODevice &device, QString *why);
    bool openJournal(QString *why);
    // `check`: the frame's sum is compared (opening does it for every frame once).
    std::optional<QByteArray> readFrame(qint64 end, bool check = true);
    // Readings of a frame of readings that parse, up to the `claimed` count.
    static quint32 parseableReadings(const QByteArray &frame, quint32 claimed);
    // The current frame's readings into `batch` until it holds `most`; false where a reading
    // does not parse (the recording ends there).
    bool readFrameReadings(std::vector<RawReading> &batch, size_t most);
    // The renames of readings [from, to), read again from the file (a file with more
    // renames than memory is given for) where m_renameFrames says they are.
    void loadRenames(quint64 from, quint64 to);

    QString m_path;
    QFile m_file;
    RecordingSave m_header;
    QByteArray m_key;
    bool m_finished = false;
    quint64 m_count = 0;
    bool m_whole = false;

    // Journal files, read from the file or from bytes held in memory.
    QIODevice *m_journal = &m_file;
    qint64 m_end = 0;                 // the end of the last sound frame
    QHash<quint64, std::optional<QString>> m_renames;
    bool m_renamesByFrame = false;    // m_renames holds only those of the frame being read
    // Where each reading's last rename starts in the file, by reading: a file with more
    // renames than are held finds those of a frame of readings here instead of reading the
    // whole file again for each.
    struct RenameFrame
    {
        quint64 index;
        qint64 at;
    };
    std::vector<RenameFrame> m_renameFrames;
    qint64 m_renameBytes = 0;
    QByteArray m_frame;               // the payload of the frame being read
    quint32 m_frameLeft = 0;          // readings of it not yet delivered
    qsizetype m_frameAt = 0;
    quint64 m_delivered = 0;
    std::vector<QByteArray> m_renamed; // UTF-8 of the renamed names handed out
    std::vector<QByteArray> m_heldFrames; // earlier frames the batch handed out points into

    // Whole (version 1) files, read where they are: the file, or bytes held in memory.
    QBuffer m_bytes;
    QIODevice *m_device = nullptr;
    qint64 m_bodyEnd = 0;
    qint64 m_readingsAt = 0;
    qint64 m_readingsStart = 0;
};
