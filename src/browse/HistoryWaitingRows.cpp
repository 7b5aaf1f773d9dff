#include "HistoryWaitingRows.h"

#include "OutboxKeyDAO.h"
#include "OutboxReader.h"
#include "RecordingOutbox.h"
#include "RecordingsInMemory.h"
#include "ZOVADBManager.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

namespace {

struct Known
{
    qint64 size = -1;
    QDateTime modified;
    bool project = false;
    HistoryWaitingRows::Row row;
};

// A waiting file is read whole (every frame's sum) once, not at every listing: a recording
// of millions of readings would hold the list up each time.
QMutex knownLock;
QHash<QString, Known> known;

std::optional<Known> readFile(const QString &file, const QFileInfo &info)
{
    std::unique_ptr<OutboxReader> reader;
    if (const std::optional<QByteArray> bytes = RecordingsInMemory::bytesOf(file))
        reader = OutboxReader::fromBytes(*bytes);
    if (!reader)
        reader = OutboxReader::open(file);
    if (!reader)
        return std::nullopt;
    Known k;
    k.size = info.size();
    k.modified = info.lastModified();
    k.project = reader->header().project;
    const ZOVAHistoryModel &header = reader->header().header;
    k.row.key = reader->key();
    k.row.name = reader->header().title();
    k.row.type = header.recordType.value_or(QString());
    k.row.readings = qint64(reader->count());
    return k;
}

} // namespace

std::vector<HistoryWaitingRows::Row> HistoryWaitingRows::read(ZOVADBManager &store, const std::optional<QString> &type)
{
    const QStringList files = RecordingOutbox::files();
    std::vector<Known> found;
    {
        QMutexLocker locker(&knownLock);
        for (auto it = known.begin(); it != known.end();)
            it = files.contains(it.key()) ? std::next(it) : known.erase(it);
    }
    for (const QString &file : files) {
        const QFileInfo info(file);
        std::optional<Known> k;
        {
            QMutexLocker locker(&knownLock);
            const auto it = known.constFind(file);
            if (it != known.cend() && it->size == info.size() && it->modified == info.lastModified())
                k = *it;
        }
        if (!k) {
            k = readFile(file, info);
            if (!k)
                continue; // the store's own start-up tells about a file that holds no recording
            QMutexLocker locker(&knownLock);
            known.insert(file, *k);
        }
        if (!k->project && (!type || k->row.type == *type))
            found.push_back(std::move(*k));
    }
    std::vector<Row> rows;
    for (Known &k : found) {
        bool ok = false;
        // Stored already (its file goes once the store's check has passed): listed as stored.
        if (store.outboxKeyDAO().find(k.row.key, &ok) && ok)
            continue;
        rows.push_back(std::move(k.row));
    }
    return rows;
}
