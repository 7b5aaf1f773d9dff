#include "StoreCheckProgress.h"

#include "Logging.h"
#include "RecordStoreCheck.h"
#include "StoreCheckPass.h"
#include "StoreFileHeader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sqlite3.h>

#include <algorithm>

#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>

#include <sys/stat.h>

namespace {

std::mutex progressMutex;
std::optional<StoreCheckProgress> live; // while a check runs in this process
QElapsedTimer lastWritten;
// The writer's changes not yet noted, by table.
std::mutex changesMutex;
QHash<QByteArray, StoreCheckProgress::Changed> pending;
// Each noting of the writer's changes, and the last at which each table changed.
quint64 noted = 0;
QHash<QByteArray, quint64> changedAt;
// This app's changes to the file in flight (its saves, its journal proofs; guarded by
// progressMutex), and the file's state when the first of them began, while a note was kept.
// What moves the file while any of them runs is theirs: a save that overlaps a proof, or a
// check that begins between a save's commit and its noting, does not send the check back to
// the beginning. Empty `changingFrom`: there was no note to keep.
int changing = 0;
QByteArray changingFrom;
bool changingSpoiled = false;
std::atomic<int> chunk{StoreCheckProgress::DefaultChunkRows};

QByteArray encode(const StoreCheckProgress::Key &key)
{
    QList<QByteArray> values;
    for (const StoreCheckProgress::Value &v : key) {
        switch (v.type) {
        case SQLITE_INTEGER:
            values << 'i' + QByteArray::number(v.integer);
            break;
        case SQLITE_FLOAT: {
            quint64 bits = 0;
            std::memcpy(&bits, &v.real, sizeof bits);
            values << 'r' + QByteArray::number(bits, 16);
            break;
        }
        case SQLITE_TEXT:
            values << 't' + v.bytes.toBase64();
            break;
        case SQLITE_BLOB:
            values << 'b' + v.bytes.toBase64();
            break;
        default:
            values << "n";
        }
    }
    return values.join(',');
}

StoreCheckProgress::Key decode(const QByteArray &text)
{
    StoreCheckProgress::Key key;
    for (const QByteArray &item : text.split(',')) {
        if (item.isEmpty())
            continue;
        StoreCheckProgress::Value v;
        const QByteArray rest = item.mid(1);
        switch (item[0]) {
        case 'i':
            v.type = SQLITE_INTEGER;
            v.integer = rest.toLongLong();
            break;
        case 'r': {
            v.type = SQLITE_FLOAT;
            const quint64 bits = rest.toULongLong(nullptr, 16);
            std::memcpy(&v.real, &bits, sizeof bits);
            break;
        }
        case 't':
            v.type = SQLITE_TEXT;
            v.bytes = QByteArray::fromBase64(rest);
            break;
        case 'b':
            v.type = SQLITE_BLOB;
            v.bytes = QByteArray::fromBase64(rest);
            break;
        default:
            v.type = SQLITE_NULL;
        }
        key << v;
    }
    return key;
}

QByteArray tableOf(const QByteArray &part)
{
    const qsizetype slash = part.indexOf('/');
    return slash < 0 ? part : part.left(slash);
}

QByteArray schemaOf(const QByteArray &state)
{
    return state.split(':').value(1);
}

} // namespace

QByteArray StoreCheckProgress::stateOf(const QString &path)
{
    const QByteArray header = StoreFileHeader::read(path, 100);
    const auto field = [&header](int at) {
        if (header.size() < at + 4)
            return qint64(-1);
        return qint64(quint32(quint8(header[at])) << 24 | quint32(quint8(header[at + 1])) << 16
                      | quint32(quint8(header[at + 2])) << 8 | quint32(quint8(header[at + 3])));
    };
    // Another program's save in the log's mode leaves the counter as it was; its checkpoint
    // still writes the file (its size and time), and the log changes with every save.
    const auto sizeAndTime = [](const QString &name) {
        struct stat st = {};
        if (::stat(QFile::encodeName(name).constData(), &st) != 0)
            return QByteArray("-");
        return QByteArray::number(qlonglong(st.st_size)) + '.' + QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.'
               + QByteArray::number(qlonglong(st.st_mtim.tv_nsec));
    };
    // The schema's cookie second: schemaOf reads it there.
    return QByteArray::number(field(24)) + ':' + QByteArray::number(field(40)) + ':' + sizeAndTime(path) + ':'
           + sizeAndTime(path + QStringLiteral("-wal"));
}

StoreCheckProgress StoreCheckProgress::read()
{
    StoreCheckProgress progress;
    QFile note(RecordStoreCheck::checkProgressNotePath());
    if (!note.open(QIODevice::ReadOnly))
        return progress;
    for (const QByteArray &line : note.read(1 << 20).split('\n')) {
        if (line.startsWith("file="))
            progress.file = line.mid(5);
        else if (line.startsWith("state="))
            progress.state = line.mid(6);
        else if (line.startsWith("runs="))
            progress.runs = line.mid(5).toInt();
        else if (line.startsWith("done="))
            progress.done << line.mid(5);
        else if (line.startsWith("at=") && line.contains(' '))
            progress.at.insert(line.mid(3, line.indexOf(' ') - 3), decode(line.mid(line.indexOf(' ') + 1)));
    }
    return progress;
}

void StoreCheckProgress::write() const
{
    QDir().mkpath(QFileInfo(RecordStoreCheck::checkProgressNotePath()).absolutePath());
    QSaveFile note(RecordStoreCheck::checkProgressNotePath());
    QByteArray text = "file=" + file + "\nstate=" + state + "\nruns=" + QByteArray::number(runs) + '\n';
    for (const QByteArray &part : done)
        text += "done=" + part + '\n';
    for (auto place = at.cbegin(); place != at.cend(); ++place)
        text += "at=" + place.key() + ' ' + encode(place.value()) + '\n';
    if (!note.open(QIODevice::WriteOnly) || note.write(text) != text.size() || !note.commit())
        qCDebug(lcStore).noquote() << "how far the record store's check got could not be noted:" << note.errorString();
}

namespace {

// With progressMutex held: one of this app's changes begins. Answers the file's state when a
// note is kept (empty otherwise).
QByteArray startChange(const QString &path)
{
    const bool kept = live || QFileInfo::exists(RecordStoreCheck::checkProgressNotePath());
    const QByteArray state = kept ? StoreCheckProgress::stateOf(path) : QByteArray();
    if (changing++ == 0) {
        changingFrom = state;
        changingSpoiled = false;
    }
    return state;
}

// With progressMutex held: one of them ended. Once none runs, a note that was true when the
// first began is true of the file as they left it.
void endChange(const QString &path)
{
    if (--changing > 0 || changingFrom.isEmpty() || changingSpoiled)
        return;
    StoreCheckProgress progress = live ? *live : StoreCheckProgress::read();
    if (progress.file.isEmpty() || progress.state != changingFrom)
        return;
    const QByteArray now = StoreCheckProgress::stateOf(path);
    if (now == progress.state)
        return;
    progress.state = now;
    progress.write();
    lastWritten.start();
    if (live)
        live = progress;
}

} // namespace

void StoreCheckProgress::noteRunStarted()
{
    std::lock_guard lock(progressMutex);
    StoreCheckProgress progress = live ? *live : read();
    ++progress.runs;
    progress.write();
    if (live)
        live = progress;
}

StoreCheckProgress StoreCheckProgress::begin(const QByteArray &file, const QString &path)
{
    std::lock_guard lock(progressMutex);
    StoreCheckProgress progress = read();
    // Read under the lock: a change of this app that ends meanwhile has noted itself first.
    const QByteArray state = stateOf(path);
    // Moved since by this app's changes still running: they note themselves as they end.
    const bool ours = changing > 0 && !changingSpoiled && !changingFrom.isEmpty() && progress.state == changingFrom;
    if (progress.file != file || (progress.state != state && !ours)) {
        if (!progress.file.isEmpty() && (!progress.done.isEmpty() || !progress.at.isEmpty()))
            qCInfo(lcStore) << "the record store changed since its check was cut short; it is read from its beginning";
        progress.done.clear();
        progress.at.clear();
        progress.state = state;
        // Nothing read yet: the changes running now are noted against this.
        if (changing > 0) {
            changingFrom = state;
            changingSpoiled = false;
        }
    }
    progress.file = file;
    progress.write();
    lastWritten.start();
    live = progress;
    return progress;
}

quint64 StoreCheckProgress::changesNoted()
{
    std::lock_guard lock(progressMutex);
    return noted;
}

StoreCheckProgress StoreCheckProgress::advance(const QByteArray &part, quint64 since, const Key &key, bool finished)
{
    std::lock_guard lock(progressMutex);
    if (!live)
        return {};
    // (The empty name stands for every table: the schema changed.)
    if (std::max(changedAt.value(tableOf(part)), changedAt.value(QByteArray())) <= since) {
        if (finished) {
            live->at.remove(part);
            if (!live->done.contains(part))
                live->done << part;
        } else {
            live->at.insert(part, key);
        }
    }
    // A kill loses at most a second of reading.
    if (finished || !lastWritten.isValid() || lastWritten.elapsed() >= 1000) {
        live->write();
        lastWritten.start();
    }
    return *live;
}

void StoreCheckProgress::end(bool ended)
{
    std::lock_guard lock(progressMutex);
    if (ended)
        QFile::remove(RecordStoreCheck::checkProgressNotePath());
    else if (live)
        live->write();
    live.reset();
}

void StoreCheckProgress::rowChanged(const char *table, qint64 rowid, bool insert)
{
    std::lock_guard lock(changesMutex);
    // Called for every row a save writes: the table's name is looked up, not copied.
    auto found = pending.find(QByteArray::fromRawData(table, qsizetype(std::strlen(table))));
    if (found == pending.end())
        found = pending.insert(QByteArray(table), Changed{});
    Changed &changed = *found;
    qint64 &lowest = insert ? changed.lowestInsert : changed.lowestOther;
    lowest = std::min(lowest, rowid);
}

QByteArray StoreCheckProgress::beforeWrite(const QString &path)
{
    {
        // What an earlier write left unnoted is not this one's.
        std::lock_guard lock(changesMutex);
        pending.clear();
    }
    std::lock_guard lock(progressMutex);
    return startChange(path);
}

void StoreCheckProgress::afterWrite(const QString &path, sqlite3 *writer, const QByteArray &before)
{
    QHash<QByteArray, Changed> changes;
    {
        std::lock_guard lock(changesMutex);
        changes.swap(pending);
    }
    std::lock_guard lock(progressMutex);
    struct Ended
    {
        const QString &path;
        ~Ended() { endChange(path); }
    } ended{path};
    if (changingFrom.isEmpty() || changingSpoiled)
        return;
    StoreCheckProgress progress = live ? *live : read();
    // Changed by someone else before this app's changes began: the next check starts again anyway.
    if (progress.file.isEmpty() || progress.state != changingFrom)
        return;
    // (A note begun during the write: the state the check began on.)
    const QByteArray from = before.isEmpty() ? changingFrom : before;
    const QByteArray now = stateOf(path);
    const bool schemaChanged = schemaOf(now) != schemaOf(from);
    if (changes.isEmpty() && !schemaChanged)
        return;
    ++noted;
    if (schemaChanged) {
        // Tables or indexes made, dropped or altered: what was read may no longer be them.
        progress.done.clear();
        progress.at.clear();
        changedAt.insert(QByteArray(), noted);
    } else {
        progress.apply(changes, writer);
    }
    // The state follows once this app's last change running ends (endChange): at once when
    // this write is it.
    if (changing == 1)
        progress.state = now;
    progress.write();
    lastWritten.start();
    if (live)
        live = progress;
}

void StoreCheckProgress::apply(const QHash<QByteArray, Changed> &changes, sqlite3 *writer)
{
    for (auto change = changes.cbegin(); change != changes.cend(); ++change) {
        const QByteArray &table = change.key();
        changedAt.insert(table, noted);
        const QByteArray prefix = table + '/';
        const auto isIndexPart = [&prefix](const QByteArray &p) { return p.startsWith(prefix); };
        if (done.contains(prefix + '*')) {
            // Read whole at once (a small table): read again.
            done.erase(std::remove_if(done.begin(), done.end(), isIndexPart), done.end());
            done.removeAll(table);
            continue;
        }
        // Its indexes, from the first key the added rows put in each; edited or deleted rows
        // change them at keys nothing tells any more: from their beginning.
        QList<QByteArray> indexParts;
        for (const QByteArray &part : done)
            if (isIndexPart(part))
                indexParts << part;
        for (auto place = at.cbegin(); place != at.cend(); ++place)
            if (isIndexPart(place.key()))
                indexParts << place.key();
        QList<StoreCheckPass::Index> indexes;
        const bool added = change->lowestOther == std::numeric_limits<qint64>::max()
                           && change->lowestInsert != std::numeric_limits<qint64>::max();
        const bool keyed = added && writer && !indexParts.isEmpty() && StoreCheckPass::indexesOf(writer, table, &indexes);
        for (const QByteArray &part : indexParts) {
            const bool finished = done.contains(part);
            done.removeAll(part);
            const auto index = std::find_if(indexes.cbegin(), indexes.cend(), [&part, &prefix](const StoreCheckPass::Index &i) {
                return prefix + i.name == part;
            });
            Key first;
            if (!keyed || index == indexes.cend()
                || !StoreCheckPass::firstKeyFrom(writer, table, *index, change->lowestInsert, &first)) {
                at.remove(part);
                continue;
            }
            if (first.isEmpty()) {
                // Nothing added to this index: as it was.
                if (finished)
                    done << part;
                continue;
            }
            // Entries after the one just before that key are read again.
            first.last().integer -= 1;
            if (finished || compare(first, at.value(part)) < 0)
                at.insert(part, first);
        }
        // The rows part: read up to `reached` (everything, once done).
        const bool finished = done.contains(table);
        if (!finished && !at.contains(table))
            continue;
        const qint64 reached = finished ? std::numeric_limits<qint64>::max() : at.value(table).value(0).integer;
        qint64 back = reached;
        if (change->lowestOther <= reached)
            back = change->lowestOther - 1;
        if (change->lowestInsert <= reached)
            back = std::min(back, change->lowestInsert - 1);
        if (back == reached)
            continue;
        done.removeAll(table);
        at.insert(table, Key{Value{SQLITE_INTEGER, back, 0, {}}});
    }
}

int StoreCheckProgress::compare(const Key &a, const Key &b)
{
    const auto rank = [](int type) {
        return type == SQLITE_NULL ? 0 : type == SQLITE_INTEGER || type == SQLITE_FLOAT ? 1 : type == SQLITE_TEXT ? 2 : 3;
    };
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) {
        const Value &x = a[i];
        const Value &y = b[i];
        if (rank(x.type) != rank(y.type))
            return rank(x.type) < rank(y.type) ? -1 : 1;
        int order = 0;
        if (x.type == SQLITE_INTEGER && y.type == SQLITE_INTEGER)
            order = x.integer < y.integer ? -1 : x.integer > y.integer ? 1 : 0;
        else if (rank(x.type) == 1) {
            const double u = x.type == SQLITE_INTEGER ? double(x.integer) : x.real;
            const double v = y.type == SQLITE_INTEGER ? double(y.integer) : y.real;
            order = u < v ? -1 : u > v ? 1 : 0;
        } else if (rank(x.type) > 1) {
            const int bytes = std::memcmp(x.bytes.constData(), y.bytes.constData(), size_t(std::min(x.bytes.size(), y.bytes.size())));
            order = bytes != 0 ? bytes : x.bytes.size() < y.bytes.size() ? -1 : x.bytes.size() > y.bytes.size() ? 1 : 0;
        }
        if (order != 0)
            return order;
    }
    // A key not begun (empty) comes before every other.
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

void StoreCheckProgress::keepThrough(const QString &path, const std::function<void()> &write)
{
    QByteArray before;
    {
        std::lock_guard lock(progressMutex);
        before = startChange(path);
    }
    struct Ended
    {
        const QString &path;
        const QByteArray &before;
        ~Ended()
        {
            const QByteArray now = before.isEmpty() ? QByteArray() : stateOf(path);
            std::lock_guard lock(progressMutex);
            // A proof that moved the schema changed more than the journal: start over.
            if (!before.isEmpty() && schemaOf(now) != schemaOf(before))
                changingSpoiled = true;
            endChange(path);
        }
    } ended{path, before};
    write();
}

int StoreCheckProgress::chunkRows()
{
    return chunk.load();
}

void StoreCheckProgress::setChunkRows(int rows)
{
    chunk = rows > 0 ? rows : DefaultChunkRows;
}
