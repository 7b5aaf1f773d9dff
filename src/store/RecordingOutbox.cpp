#include "RecordingOutbox.h"

#include "AppPaths.h"
#include "FMDatabase.h"
#include "FMResultSet.h"
#include "FMStatement.h"
#include "Logging.h"
#include "OutboxKeyDAO.h"
#include "OutboxReader.h"
#include "RecordingsInMemory.h"
#include "StoreTransaction.h"
#include "ZOVAEngineerRecordDAO.h"
#include "ZOVAHistoryDAO.h"
#include "ZOVAHistoryDetailDAO.h"
#include "ZOVADBManager.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

using Result = RecordingOutbox::Result;
using Outcome = RecordingOutbox::Outcome;

Result &failed(Result &result, FMDatabase &db)
{
    result.outcome = Outcome::NotStored;
    result.code = db.lastErrorCode();
    result.reason = db.lastErrorMessage();
    if (result.reason.isEmpty() || result.code == SQLITE_OK) {
        result.code = result.code == SQLITE_OK ? SQLITE_ERROR : result.code;
        result.reason = result.reason.isEmpty() ? QStringLiteral("not stored") : result.reason;
    }
    return result;
}

// The names the readings of a recording that survived a renewal carry (renamed since the
// save, perhaps), in reading order: a recording written again whole gives them back to the
// same readings. They are a part of the file's readings in the same order, so one pass over
// both pairs them.
class KeptNames
{
public:
    KeptNames(FMDatabase &db, const int32_t owner[3], qint64 upTo)
    {
        const bool project = owner[0] == -1;
        const char *sql = project ? "SELECT recordNumble, valueName FROM tb_History_detail WHERE engineerID = ?1 AND "
                                    "engineerRecordID = ?2 AND engineerID <> -1 AND historyDetailRecordID <= ?3 "
                                    "ORDER BY historyDetailRecordID"
                                  : "SELECT recordNumble, valueName FROM tb_History_detail WHERE historyRecordID = ?1 "
                                    "AND historyRecordID <> -1 AND historyDetailRecordID <= ?3 ORDER BY "
                                    "historyDetailRecordID";
        if (sqlite3_prepare_v2(db.sqliteHandle(), sql, -1, &m_statement, nullptr) != SQLITE_OK)
            return;
        sqlite3_bind_int(m_statement, 1, project ? owner[1] : owner[0]);
        if (project)
            sqlite3_bind_int(m_statement, 2, owner[2]);
        sqlite3_bind_int64(m_statement, 3, upTo);
        advance();
    }
    ~KeptNames() { sqlite3_finalize(m_statement); }
    KeptNames(const KeptNames &) = delete;
    KeptNames &operator=(const KeptNames &) = delete;

    // The surviving name of the file's next reading, where that one survived.
    std::optional<std::optional<QByteArray>> take(int32_t recordNumble)
    {
        if (!m_have || m_numble != recordNumble)
            return std::nullopt;
        std::optional<QByteArray> name = std::move(m_name);
        advance();
        return name;
    }

private:
    void advance()
    {
        m_have = m_statement && sqlite3_step(m_statement) == SQLITE_ROW;
        if (!m_have)
            return;
        m_numble = sqlite3_column_int(m_statement, 0);
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, 1));
        m_name = text ? std::optional(QByteArray(text, sqlite3_column_bytes(m_statement, 1))) : std::nullopt;
    }

    sqlite3_stmt *m_statement = nullptr;
    bool m_have = false;
    int32_t m_numble = 0;
    std::optional<QByteArray> m_name;
};

// The reader's readings with `owner`'s ids (historyRecordID, engineerID, engineerRecordID),
// through the readings' own insert statements, a batch at a time, in the file's order, each
// with its surviving name where `kept` has one. `inserted` counts what went in.
bool insertReadings(ZOVADBManager &store, OutboxReader &reader, const int32_t owner[3], quint64 *inserted,
                    KeptNames *kept = nullptr)
{
    FMDatabase &db = *store.database();
    std::vector<ZOVAHistoryDetailModel> batch;
    std::vector<OutboxReader::RawReading> raw;
    if (!reader.nextRaw(raw)) {
        // A whole file of an earlier run holds models, not a journal's frames.
        while (reader.next(batch, RecordingOutbox::BatchReadings)) {
            for (ZOVAHistoryDetailModel &reading : batch)
                if (const auto name = kept ? kept->take(reading.recordNumble) : std::nullopt)
                    reading.valueName = *name ? std::optional(QString::fromUtf8(**name)) : std::nullopt;
            if (!store.historyDetailDAO().addHistoryDetailWithOwner(batch, owner[0], owner[1], owner[2]))
                return false;
            *inserted += batch.size();
        }
        return true;
    }
    // The file's UTF-8 texts are bound as they are, as many readings to a statement as the
    // store's own saves put there.
    const auto group = db.preparedStatement(ZOVAHistoryDetailDAO::groupInsertSQL());
    const auto single = db.preparedStatement(ZOVAHistoryDetailDAO::insertSQL());
    if (!group || !single)
        return false;
    const int perGroup = sqlite3_bind_parameter_count(group->statement()) / 10;
    auto bindRow = [&owner](sqlite3_stmt *stmt, int first, const OutboxReader::RawReading &r) {
        sqlite3_bind_int(stmt, first + 1, owner[0]);
        sqlite3_bind_int(stmt, first + 2, r.recordNumble);
        sqlite3_bind_double(stmt, first + 3, double(r.value));
        sqlite3_bind_int(stmt, first + 6, owner[1]);
        sqlite3_bind_int(stmt, first + 7, owner[2]);
        // recordTime, valueName, valueExtra, valueUnit, valueType go to these columns.
        const int columns[5] = {5, 4, 9, 8, 10};
        for (int t = 0; t < 5; ++t) {
            if (r.texts[t].data())
                sqlite3_bind_text(stmt, first + columns[t], r.texts[t].data(), int(r.texts[t].size()), SQLITE_STATIC);
            else
                sqlite3_bind_null(stmt, first + columns[t]);
        }
    };
    auto step = [&db](sqlite3_stmt *stmt) {
        const int rc = db.stepStatement(stmt);
        sqlite3_reset(stmt);
        return rc == SQLITE_DONE;
    };
    std::vector<OutboxReader::RawReading> named;
    std::vector<QByteArray> names;
    do {
        const std::vector<OutboxReader::RawReading> *rows = &raw;
        if (kept) {
            named = raw;
            names.clear();
            names.reserve(named.size());
            for (OutboxReader::RawReading &r : named)
                if (const auto name = kept->take(r.recordNumble)) {
                    names.push_back(name->value_or(QByteArray()));
                    // Present but empty still points somewhere, told apart from absent.
                    r.texts[1] = *name ? QByteArrayView(names.back().constData() ? names.back().constData() : "",
                                                        names.back().size())
                                       : QByteArrayView();
                }
            rows = &named;
        }
        size_t next = 0;
        for (; next + size_t(perGroup) <= rows->size(); next += size_t(perGroup)) {
            for (int r = 0; r < perGroup; ++r)
                bindRow(group->statement(), r * 10, (*rows)[next + size_t(r)]);
            if (!step(group->statement()))
                return false;
        }
        for (; next < rows->size(); ++next) {
            bindRow(single->statement(), 0, (*rows)[next]);
            if (!step(single->statement()))
                return false;
        }
        *inserted += rows->size();
        // The texts belong to this batch: nothing stays bound to them.
        sqlite3_clear_bindings(group->statement());
        sqlite3_clear_bindings(single->statement());
    } while (reader.nextRaw(raw));
    return true;
}

// A project record's readings whose record is gone go to History as a recording of their
// own, where the user finds them: under the record's own header as the recording wrote it
// (its name, start, type and mode); a file of an earlier version holds none.
ZOVAHistoryModel headerInsteadOfRecord(const RecordingSave &save)
{
    ZOVAHistoryModel header = save.header;
    header.recordName = save.title();
    if (!header.recordMode || header.recordMode->isEmpty())
        header.recordMode = QStringLiteral("Auto");
    if (!header.sampleRate || header.sampleRate->isEmpty())
        header.sampleRate = QStringLiteral("1");
    if (!header.recordType || header.recordType->isEmpty())
        header.recordType = QStringLiteral("N");
    return header;
}

// A recording of the outbox the store holds without its key (a renewal lost the key's row):
// a free recording of the same start and name, or one under a header of the salvage's whose
// first reading is the file's, or the project record the file fills, that no other key names.
std::optional<OutboxKeyDAO::Entry> heldWithoutKey(ZOVADBManager &store, OutboxReader &reader,
                                                  const StoreSalvage::Lost &lost, bool *ok)
{
    *ok = true;
    FMDatabase &db = *store.database();
    const RecordingSave &save = reader.header();
    std::vector<ZOVAHistoryDetailModel> first;
    reader.next(first, 1);
    reader.rewind();
    if (first.empty())
        return std::nullopt;
    OutboxKeyDAO::Entry entry;
    entry.readings = qint64(reader.count());
    const auto text = [](const std::optional<QString> &t) { return t ? QVariant(*t) : QVariant(); };
    if (save.project) {
        const int32_t record = save.resolvedRecordID(store);
        auto rs = db.executeQuery(
            QStringLiteral("SELECT count(*) FROM tb_Engineer_record r WHERE r.engineerRecordID = ? AND r.engineerID = ? "
                           "AND NOT EXISTS (SELECT 1 FROM tb_Outbox_stored k WHERE k.engineerRecordID = ?) AND EXISTS "
                           "(SELECT 1 FROM tb_History_detail d WHERE d.engineerID = ? AND d.engineerRecordID = ? AND "
                           "d.engineerID <> -1)"),
            {record, save.engineerID, record, save.engineerID, record});
        sqlite3_stmt *stmt = rs && rs->statement() ? rs->statement()->statement() : nullptr;
        const bool found = stmt && rs->next() && sqlite3_column_int(stmt, 0) > 0;
        *ok = stmt && !rs->failed();
        if (!found)
            return std::nullopt;
        entry.engineerID = save.engineerID;
        entry.engineerRecordID = record;
        return entry;
    }
    auto rs = db.executeQuery(
        QStringLiteral("SELECT h.historyRecordID, h.recordDate IS ? AND h.recordName IS ?, (SELECT d.recordTime IS ? "
                       "AND d.recordNumble = ? FROM tb_History_detail d WHERE d.historyRecordID = h.historyRecordID AND "
                       "d.historyRecordID <> -1 ORDER BY d.historyDetailRecordID LIMIT 1) FROM tb_History h WHERE NOT "
                       "EXISTS (SELECT 1 FROM tb_Outbox_stored k WHERE k.historyRecordID = h.historyRecordID) ORDER BY "
                       "h.historyRecordID"),
        {text(save.header.recordDate), text(save.header.recordName), text(first.front().recordTime),
         first.front().recordNumble});
    sqlite3_stmt *stmt = rs && rs->statement() ? rs->statement()->statement() : nullptr;
    bool found = false;
    while (stmt && !found && rs->next()) {
        const int32_t id = sqlite3_column_int(stmt, 0);
        found = sqlite3_column_int(stmt, 1) != 0 || (lost.headers.contains(id) && sqlite3_column_int(stmt, 2) != 0);
        if (found)
            entry.historyRecordID = id;
    }
    *ok = stmt && !rs->failed();
    if (rs)
        rs->close();
    return found ? std::optional(entry) : std::nullopt;
}

// Beside the file, not named like one: RecordingOutbox::files() never lists it.
QString keptNotePath(const QString &file)
{
    return file + QStringLiteral(".why");
}

// The file holds what memory holds, or is written again from it (what the store takes and
// what a later start finds are one recording).
void mendFromMemory(const QString &file, const QByteArray &bytes)
{
    QFile on(file);
    if (!on.open(QIODevice::ReadWrite))
        return;
    bool same = on.size() == bytes.size();
    for (qint64 at = 0; same && at < bytes.size();) {
        const QByteArray chunk = on.read(1 << 16);
        same = !chunk.isEmpty() && std::memcmp(chunk.constData(), bytes.constData() + at, size_t(chunk.size())) == 0;
        at += chunk.size();
    }
    if (same)
        return;
    qCWarning(lcStore).noquote() << "the outbox file" << file
                                 << "was cut or changed by another program after the recording ended; it is written "
                                    "again from memory";
    on.seek(0);
    if (on.write(bytes) != bytes.size() || !on.resize(bytes.size()) || !on.flush() || ::fdatasync(on.handle()) != 0)
        qCWarning(lcStore).noquote() << "the outbox file" << file << "could not be written again:" << on.errorString();
}

// Whether the system started after the file was last written (a power cut or a crash of the
// system, which takes what was not yet on the disk), from the boot time the kernel gives.
bool writtenBeforeBoot(const QString &file)
{
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    qint64 boot = 0;
    for (const QByteArray &line : stat.readAll().split('\n'))
        if (line.startsWith("btime "))
            boot = line.mid(6).trimmed().toLongLong();
    const QDateTime written = QFileInfo(file).lastModified();
    return boot <= 0 || !written.isValid() || written.toSecsSinceEpoch() < boot;
}

} // namespace

QString RecordingOutbox::folder()
{
    return QDir(AppPaths::library()).filePath(QStringLiteral("held-recordings"));
}

QStringList RecordingOutbox::files()
{
    // Whatever carries the name, links, pipes and folders too: the reader opens only
    // regular files, and the rest is set aside with the unreadable ones.
    const QDir dir(folder());
    QStringList list;
    for (const QString &name : dir.entryList({QStringLiteral("*.zrec")},
                                             QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                             QDir::Name))
        list << dir.filePath(name);
    return list;
}

void RecordingOutbox::forget(const QList<QByteArray> &keys)
{
    if (keys.isEmpty())
        return;
    // A file's name ends with the start of its key (OutboxWriter).
    const QStringList waiting = files();
    for (const QByteArray &key : keys) {
        const QString ending = QStringLiteral("-%1.zrec").arg(QString::fromLatin1(key.toHex().left(12)));
        for (const QString &file : waiting)
            if (file.endsWith(ending) && QFile::remove(file)) {
                QFile::remove(keptNotePath(file));
                RecordingsInMemory::release(file);
                qCDebug(lcStore).noquote() << "a deleted recording's outbox file went with it:" << file;
            }
    }
}

QString RecordingOutbox::setAside(const QString &file)
{
    // A file only this app may not read (yet) stays where it is, for the next start.
    bool denied = false;
    if (OutboxReader::open(file, nullptr, &denied) || denied)
        return file;
    // The entry itself moves, whatever it is or points to; one set aside earlier under the
    // same name gives way.
    const QString aside = file + QStringLiteral(".unreadable");
    if (::rename(QFile::encodeName(file).constData(), QFile::encodeName(aside).constData()) != 0)
        return file;
    return aside;
}

RecordingOutbox::Result RecordingOutbox::store(ZOVADBManager &store, const QString &file,
                                               const StoreSalvage::Lost *lost)
{
    QString why;
    // A renewal of an earlier run tells what it lost from its note.
    const StoreSalvage::Lost noted = lost ? StoreSalvage::Lost() : StoreSalvage::Lost::kept();
    std::unique_ptr<OutboxReader> reader;
    if (const std::optional<QByteArray> held = RecordingsInMemory::bytesOf(file)) {
        mendFromMemory(file, *held);
        reader = OutboxReader::fromBytes(*held, &why);
    } else {
        reader = OutboxReader::open(file, &why);
    }
    // A frame cut short after the last whole one: what it held is missing.
    const bool cutShort = reader && !reader->finished() && QFileInfo(file).size() > reader->end();
    Result result = storeFrom(store, std::move(reader), why, lost ? lost : noted.any() ? &noted : nullptr);
    if (QFile note(keptNotePath(file)); note.open(QIODevice::ReadOnly)) {
        const QString why = QString::fromUtf8(note.read(64)).trimmed();
        if (why == QLatin1String("Time") || why == QLatin1String("Held") || why == QLatin1String("Renewal"))
            result.keptAtQuit = why;
    }
    // Each reading is handed to the system as it is taken: a file the app stopped writing
    // lacks readings only where the system itself went down before it had them on the disk.
    result.readingsMissing = result.interrupted && (cutShort || writtenBeforeBoot(file));
    if (result.outcome != Outcome::NotStored) {
        RecordingsInMemory::release(file);
        QFile::remove(keptNotePath(file));
    }
    return result;
}

void RecordingOutbox::noteKeptAtQuit(const QString &file, const QString &why)
{
    // Without waiting for the disk: the quit is bounded, and the page cache outlives the process.
    QFile note(keptNotePath(file));
    if (note.open(QIODevice::WriteOnly | QIODevice::Truncate))
        note.write(why.toUtf8());
}

RecordingOutbox::Result RecordingOutbox::storeBytes(ZOVADBManager &store, const QByteArray &bytes,
                                                    const QByteArray &key, const StoreSalvage::Lost *lost)
{
    QString why;
    return storeFrom(store, OutboxReader::fromBytes(bytes, &why, key), why, lost);
}

RecordingOutbox::Result RecordingOutbox::storeFrom(ZOVADBManager &store, std::unique_ptr<OutboxReader> reader,
                                                   const QString &why, const StoreSalvage::Lost *lost)
{
    Result result;
    if (!reader) {
        result.outcome = Outcome::Unreadable;
        result.reason = why;
        return result;
    }
    FMDatabase &db = *store.database();
    const RecordingSave &save = reader->header();
    const QByteArray key = reader->key();
    result.title = save.title();
    result.interrupted = !reader->finished();
    result.project = save.project;
    StoreTransaction transaction(&db);
    if (!transaction.ok())
        return failed(result, db);
    bool ok = false;
    std::optional<OutboxKeyDAO::Entry> entry = store.outboxKeyDAO().find(key, &ok);
    if (!ok)
        return failed(result, db);
    if (!entry && lost && lost->keys) {
        // The renewal lost keys: the store may hold this one without its key.
        entry = heldWithoutKey(store, *reader, *lost, &ok);
        if (!ok || (entry && !store.outboxKeyDAO().add(key, *entry)))
            return failed(result, db);
        if (entry)
            qCInfo(lcStore).noquote() << "a kept recording whose key the renewal lost was found in the store:"
                                      << result.title;
    }

    if (entry && entry->project()) {
        // Its record lost with the damage and none of its readings left: it goes in afresh.
        const bool record = store.engineerRecordDAO().hasEngineerRecord(entry->engineerRecordID, &ok);
        if (!ok)
            return failed(result, db);
        if (!record) {
            if (!store.outboxKeyDAO().removeForProjectRecord(entry->engineerRecordID))
                return failed(result, db);
            entry.reset();
        }
    }
    if (entry) {
        // The store has it: where a renewal took any of it, it is written again whole.
        result.engineerID = entry->engineerID;
        result.engineerRecordID = entry->engineerRecordID;
        const bool project = entry->project();
        if (!project) {
            const bool header = store.historyDAO().hasHistory(entry->historyRecordID, &ok);
            if (!ok)
                return failed(result, db);
            // The salvage's "Recovered" header stands in for one it could not read: the
            // file holds the recording's own (a name the user gave since stays).
            const bool standIn =
                header && lost && lost->headers.contains(entry->historyRecordID)
                && db.stringForQuery(QStringLiteral("SELECT recordName FROM tb_History WHERE historyRecordID = ?"),
                                     {entry->historyRecordID})
                       == QStringLiteral("Recovered %1").arg(entry->historyRecordID);
            if (!header || standIn) {
                ZOVAHistoryModel restored = save.header;
                restored.historyRecordCount = QString::number(entry->readings);
                if (!restored.sampleRate || restored.sampleRate->isEmpty())
                    restored.sampleRate = QStringLiteral("1");
                restored.historyDetailArray.reset();
                if ((header && !db.executeUpdate(QStringLiteral("DELETE FROM tb_History WHERE historyRecordID = ?"),
                                                 {entry->historyRecordID}))
                    || !store.historyDAO().restoreHeader(entry->historyRecordID, restored))
                    return failed(result, db);
            }
        }
        const std::optional<qint64> held =
            project ? store.historyDetailDAO().readingCountByEngineerID(entry->engineerID, entry->engineerRecordID)
                    : store.historyDetailDAO().readingCountByRecordId(entry->historyRecordID);
        if (!held)
            return failed(result, db);
        const bool shortened = lost
                               && (project ? lost->recordReadingsOf.contains(entry->engineerRecordID)
                                           : lost->readingsOf.contains(entry->historyRecordID));
        result.readings = quint64(entry->readings);
        if (*held == entry->readings && !(shortened && quint64(*held) < reader->count())) {
            if (!transaction.commit())
                return failed(result, db);
            result.outcome = Outcome::AlreadyStored;
            return result;
        }
        // Whole, in the order taken: readings put back beside those that survived would
        // come after the recording's end. Those that survived keep the names given since.
        const int32_t owner[3] = {entry->historyRecordID, entry->engineerID, entry->engineerRecordID};
        qint64 before = -1;
        if (auto rs = db.executeQuery(QStringLiteral("SELECT coalesce(max(historyDetailRecordID), 0) FROM "
                                                     "tb_History_detail"));
            rs && rs->next())
            before = sqlite3_column_int64(rs->statement()->statement(), 0);
        if (before < 0)
            return failed(result, db);
        quint64 inserted = 0;
        {
            KeptNames kept(db, owner, before);
            if (!insertReadings(store, *reader, owner, &inserted, &kept))
                return failed(result, db);
        }
        const QString older = project ? QStringLiteral("engineerID = ? AND engineerRecordID = ? AND engineerID <> -1")
                                      : QStringLiteral("historyRecordID = ? AND historyRecordID <> -1");
        const QVariantList ownerIds = project ? QVariantList{entry->engineerID, entry->engineerRecordID}
                                              : QVariantList{entry->historyRecordID};
        if (!db.executeUpdate(QStringLiteral("DELETE FROM tb_History_detail WHERE ") + older
                                  + QStringLiteral(" AND historyDetailRecordID <= ?"),
                              ownerIds + QVariantList{before}))
            return failed(result, db);
        const QString count = QString::number(inserted);
        if (!(project ? store.modifyEnineerRecordCount(count, entry->engineerRecordID)
                      : store.historyDAO().modifyHistoryRecordCount(entry->historyRecordID, count))
            || !store.outboxKeyDAO().setReadings(key, qint64(inserted)) || !transaction.commit())
            return failed(result, db);
        qCInfo(lcStore).noquote() << QStringLiteral("\"%1\" went in again whole (%2 readings; the store held %3 of them)")
                                         .arg(result.title)
                                         .arg(inserted)
                                         .arg(*held);
        result.readings = inserted;
        result.outcome = Outcome::Repaired;
        return result;
    }

    if (reader->count() == 0) {
        // A recording cut off before its first reading: there is nothing to keep.
        result.outcome = Outcome::Empty;
        return result;
    }
    int32_t owner[3] = {-1, -1, -1};
    bool history = !save.project;
    if (save.project) {
        const int32_t recordID = save.resolvedRecordID(store);
        const bool record = recordID > 0 && store.engineerRecordDAO().hasEngineerRecord(recordID, &ok);
        if (recordID > 0 && !ok)
            return failed(result, db);
        result.engineerID = save.engineerID;
        result.engineerRecordID = recordID;
        if (record) {
            owner[1] = save.engineerID;
            owner[2] = recordID;
        } else {
            history = true;
            result.inHistoryInstead = true;
            qCWarning(lcStore).noquote() << "the project record of a kept recording is gone; it goes to History as"
                                         << result.title;
        }
    }
    ZOVAHistoryModel header = save.project ? headerInsteadOfRecord(save) : save.header;
    if (history) {
        header.historyRecordCount = QString::number(reader->count());
        if (!header.sampleRate || header.sampleRate->isEmpty())
            header.sampleRate = QStringLiteral("1");
        header.historyDetailArray.reset();
        const int64_t id = store.historyDAO().insertHeader(header);
        if (id < 0)
            return failed(result, db);
        owner[0] = int32_t(id);
    }
    quint64 inserted = 0;
    if (!insertReadings(store, *reader, owner, &inserted))
        return failed(result, db);
    // The count stored is what was stored.
    const QString count = QString::number(inserted);
    if (history ? (inserted != reader->count() && !store.historyDAO().modifyHistoryRecordCount(owner[0], count))
                : !store.modifyEnineerRecordCount(count, owner[2]))
        return failed(result, db);
    OutboxKeyDAO::Entry stored;
    stored.historyRecordID = owner[0];
    stored.engineerID = owner[1];
    stored.engineerRecordID = owner[2];
    stored.readings = qint64(inserted);
    if (!store.outboxKeyDAO().add(key, stored) || !transaction.commit())
        return failed(result, db);
    result.readings = inserted;
    result.outcome = Outcome::Stored;
    return result;
}
