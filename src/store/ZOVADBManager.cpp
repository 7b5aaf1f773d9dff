/*
 * Gives the app one entry point to the record store over a single connection. Reads, additions and
 * edits pass straight to the DAO of the table concerned, while deletes of recordings, projects and
 * project records also remove their outbox keys and files in the same transaction. Very large
 * deletes are handed to PendingDeletes to run in steps. The rest creates the tables and indexes,
 * either in one go or as separate steps that a caller can spread out, and tells whether a store
 * still needs its indexes built.
 */
#include "ZOVADBManager.h"

#include "DB.h"
#include "FMDatabase.h"
#include "Logging.h"
#include "OutboxKeyDAO.h"
#include "PendingDeletes.h"
#include "RecordingOutbox.h"
#include "StoreTransaction.h"
#include "StoreService.h"
#include "StoreTables.h"
#include "ZOVAEngineerDAO.h"
#include "ZOVAEngineerRecordDAO.h"
#include "ZOVAHistoryDAO.h"
#include "ZOVAHistoryDetailDAO.h"
#include "ZOVAToolDAO.h"

#include <QElapsedTimer>
#include <QFile>
#include <sqlite3.h>

#include <iterator>

namespace {

// Every query for one recording, project record or project finds its rows through these
// instead of passing over every reading of the store. Older stores gain them on opening;
// older versions of the app read a file with them unchanged. A reading belongs either to a
// recording or to a project record and carries -1 as the other owner, so each reading
// index holds only the readings of its own kind (saving pays for one index, not two); a
// query uses one of them only when it states the same condition.
const char *const kIndexes[] = {
    "CREATE INDEX IF NOT EXISTS idx_History_detail_recording ON tb_History_detail(historyRecordID) "
    "WHERE historyRecordID <> -1",
    "CREATE INDEX IF NOT EXISTS idx_History_detail_project ON tb_History_detail(engineerID, engineerRecordID) "
    "WHERE engineerID <> -1",
    "CREATE INDEX IF NOT EXISTS idx_Engineer_record_engineerID ON tb_Engineer_record(engineerID)",
    "CREATE INDEX IF NOT EXISTS idx_History_recordType ON tb_History(recordType)",
};

// Indexes of earlier versions over every reading, replaced by the ones above.
const char *const kRetiredIndexes[] = {"idx_History_detail_historyRecordID", "idx_History_detail_engineer"};

} // namespace

// All the DAOs share this one connection. The details DAO is passed by reference to the history,
// record and engineer DAOs, and the record DAO to the engineer one. Members are initialized in the
// order the class declares them, so m_db, m_details and m_records must stay declared ahead of the
// members that use them.
ZOVADBManager::ZOVADBManager(std::shared_ptr<FMDatabase> db, bool writer)
    : m_db(std::move(db)), m_writer(writer), m_details(std::make_unique<ZOVAHistoryDetailDAO>(m_db)),
      m_history(std::make_unique<ZOVAHistoryDAO>(m_db, *m_details)),
      m_records(std::make_unique<ZOVAEngineerRecordDAO>(m_db, *m_details)),
      m_engineers(std::make_unique<ZOVAEngineerDAO>(m_db, *m_records, *m_details)),
      m_tools(std::make_unique<ZOVAToolDAO>(m_db)), m_keys(std::make_unique<OutboxKeyDAO>(m_db))
{
}

// Runs `remove` and then `keys` in one transaction, so rows and outbox keys go together or not at
// all. `keys` deletes the key rows and returns the keys it removed; an empty list means there were
// none, while nullopt means it failed.
bool ZOVADBManager::deleteWithKeys(const std::function<bool()> &remove,
                                   const std::function<std::optional<QList<QByteArray>>()> &keys)
{
    // Every early return below leaves through this object's destructor, which rolls back what
    // `remove` or `keys` had already done.
    StoreTransaction transaction(m_db.get());
    if (!transaction.ok() || !remove())
        return false;
    const std::optional<QList<QByteArray>> gone = keys();
    if (!gone)
        return false;
    // Their outbox files go before the commit: a replay after a kill at any point never
    // brings back what the user deleted (at worst a kill before the commit leaves the
    // recording stored without its file).
    RecordingOutbox::forget(*gone);
    return transaction.commit();
}

// An empty answer means the delete was not taken on here and the caller must do it in one
// transaction. This is so for a manager that is not the writer and for an owner that is not large.
// A filled answer is the result of the stepped delete, even when it is false.
std::optional<bool> ZOVADBManager::deleteInStepsIfLarge(const PendingDeletes::Owner &owner)
{
    // Millions of readings outlast a quit: the rows the lists show and their keys go first,
    // the readings after, in steps.
    if (!m_writer || !PendingDeletes::large(*m_db, owner))
        return std::nullopt;
    return PendingDeletes::remove(*m_db, owner, [&] { return removeRowsOf(owner); });
}

// Removes the rows the lists show, with their keys, as the first stage of a stepped delete.
// PendingDeletes::remove() is given this function as a callback, and false tells it that the
// transaction was not committed.
bool ZOVADBManager::removeRowsOf(const PendingDeletes::Owner &owner)
{
    switch (owner.kind) {
    case PendingDeletes::Owner::Kind::Project:
        // Uses the rows-only delete, not delEngineerWithEngineerID(), which the one-transaction
        // path takes.
        return deleteWithKeys([&] { return m_engineers->delEngineerRowsWithEngineerID(owner.id); },
                              [&] { return m_keys->removeForProject(owner.id); });
    case PendingDeletes::Owner::Kind::ProjectRecord:
        // The record ID alone picks the row here, though the owner is built from the project's ID
        // as well.
        return deleteWithKeys([&] { return m_records->delEngineerRecordWithEngineerRecordID(owner.record); },
                              [&] { return m_keys->removeForProjectRecord(owner.record); });
    // Leaves the switch for the return after it, so that the function returns a value on every
    // path.
    case PendingDeletes::Owner::Kind::Recording:
        break;
    }
    return deleteWithKeys(
        [&] {
            // Plain SQL on tb_History alone: calling delHistoryByHistoryRecordID() here would run
            // the delete meant for the one-transaction path.
            return m_db->executeUpdate(QStringLiteral("DELETE FROM tb_History WHERE historyRecordID = ?"), {owner.id});
        },
        [&] { return m_keys->removeForRecording(owner.id); });
}

// Defaulted here, where the DAO headers are included, because unique_ptr can destroy only a
// complete type.
ZOVADBManager::~ZOVADBManager() = default;

QString ZOVADBManager::takeFailure()
{
    return m_db->takeFailure();
}

QString ZOVADBManager::databaseFilePath()
{
    return DB::databaseFilePath();
}

bool ZOVADBManager::runCreateStatements(std::initializer_list<const char *> statements)
{
    return runCreateStatements(statements.begin(), statements.end());
}

// Runs every statement even after one has failed, so one bad statement does not cost the store the
// tables or indexes after it. The answer is true only when all succeeded, and an empty range gives
// true.
bool ZOVADBManager::runCreateStatements(const char *const *begin, const char *const *end)
{
    // Held over the whole loop, so that the error code and message read after a failure belong to
    // the statement that just failed.
    std::lock_guard guard(m_db->lock());
    bool ok = true;
    for (const char *const *sql = begin; sql != end; ++sql) {
        if (!m_db->executeUpdate(QString::fromLatin1(*sql))) {
            FMDatabase::problemLog(m_db->lastErrorCode()).noquote() << QStringLiteral("Err %1: %2").arg(m_db->lastErrorCode()).arg(m_db->lastErrorMessage());
            ok = false;
        }
    }
    return ok;
}

bool ZOVADBManager::createAllTableNeeded(Indexes indexes)
{
    const std::vector<const char *> statements = tableStatements();
    const bool tables = runCreateStatements(statements.data(), statements.data() + statements.size());
    // createIndexes() stands on the left of && so that it runs even when a table could not be
    // created; the other way round, a table failure would skip every index.
    return indexes == Indexes::TablesOnly ? tables : createIndexes() && tables;
}

// Builds everything in one call, blocking until the last index is done. indexBuildSteps() with
// runIndexBuildStep() does the same work in pieces, and readingIndexBuild() with
// otherIndexBuildSteps() splits it by table.
bool ZOVADBManager::createIndexes()
{
    QElapsedTimer timer;
    timer.start();
    bool ok = true;
    // The step comes before `&& ok` so that a failed one does not stop those after it.
    for (const QString &statement : indexBuildSteps())
        ok = runIndexBuildStep(statement) && ok;
    // Only the first opening of an older store builds them, and on a large one that shows.
    if (timer.elapsed() >= 100)
        qCInfo(lcStore).noquote() << QStringLiteral("the reading indexes took %1 s to build").arg(double(timer.elapsed()) / 1000.0, 0, 'f', 1);
    return ok;
}

// Drops first, then creates: two DROP statements followed by four CREATE statements. IF EXISTS and
// IF NOT EXISTS make each step harmless to repeat, so a build stopped half-way can be run again
// from the start.
QStringList ZOVADBManager::indexBuildSteps()
{
    QStringList steps;
    for (const char *name : kRetiredIndexes)
        steps << QStringLiteral("DROP INDEX IF EXISTS %1").arg(QLatin1String(name));
    for (const char *sql : kIndexes)
        steps << QString::fromLatin1(sql);
    return steps;
}

bool ZOVADBManager::runIndexBuildStep(const QString &statement)
{
    // Must be a named variable: runCreateStatements() gets only the pointer, and the bytes have to
    // outlive that call.
    const QByteArray sql = statement.toLatin1();
    return runCreateStatements({sql.constData()});
}

namespace {

// Must be spelled as in the statements of kIndexes, since onReadings() finds the table by this
// text.
const char *const kReadings = "tb_History_detail";

bool onReadings(const char *statement)
{
    // The opening bracket ends the table name, so only this exact table matches: " ON
    // tb_History_detail(historyRecordID)" does, " ON tb_History(recordType)" does not.
    return QByteArray(statement).contains(QByteArray(" ON ") + kReadings + '(');
}

} // namespace

// Prepares the build of the two indexes on the readings table and runs nothing itself; the caller
// moves it on with runIndexCopyStep(). The retired names go with it because those indexes lay on
// the same table, which is why otherIndexBuildSteps() has no DROP statements.
IndexedCopyBuild ZOVADBManager::readingIndexBuild()
{
    QList<QByteArray> indexes;
    for (const char *sql : kIndexes)
        if (onReadings(sql))
            indexes << QByteArray(sql);
    QList<QByteArray> retired;
    for (const char *name : kRetiredIndexes)
        retired << QByteArray(name);
    return IndexedCopyBuild(kReadings, indexes, retired);
}

// The counterpart of readingIndexBuild(): the statements for the other tables, to be run through
// runIndexBuildStep(). The same test decides both lists, so an index added to kIndexes falls into
// exactly one of them.
QStringList ZOVADBManager::otherIndexBuildSteps()
{
    QStringList steps;
    for (const char *sql : kIndexes)
        if (!onReadings(sql))
            steps << QString::fromLatin1(sql);
    return steps;
}

IndexedCopyBuild::Progress ZOVADBManager::runIndexCopyStep(IndexedCopyBuild &build)
{
    // Taken for one step only, so that other work on this connection can come in between two
    // steps. A connection without an open handle counts as a failed step.
    std::lock_guard guard(m_db->lock());
    sqlite3 *handle = m_db->sqliteHandle();
    return handle ? build.step(handle) : IndexedCopyBuild::Progress::Failed;
}

// Takes the names out of kIndexes, so that there is no second list to keep in step with it.
QStringList ZOVADBManager::indexNames()
{
    QStringList names;
    // Word 5, counted from 0, in "CREATE INDEX IF NOT EXISTS idx_..." is the index name. Each
    // entry must keep this wording with single spaces; adding UNIQUE, for one, would shift the
    // name to word 6.
    for (const char *sql : kIndexes)
        names << QString::fromLatin1(sql).section(QLatin1Char(' '), 5, 5);
    return names;
}

// False also when there is no connection to ask, so a caller does not start a build it could not
// carry out.
bool ZOVADBManager::indexesMissing()
{
    const auto db = database();
    return db && !indexesUpToDate(db->sqliteHandle());
}

// Current means that every name from indexNames() exists, no retired name does and no copy build
// is under way. Only names are compared, and CREATE INDEX IF NOT EXISTS also goes by name, so an
// index whose definition changes needs a new name, with the old one added to kRetiredIndexes;
// otherwise existing stores keep the old definition.
bool ZOVADBManager::indexesUpToDate(sqlite3 *db)
{
    sqlite3_stmt *query = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = ?", -1, &query,
                           nullptr) != SQLITE_OK)
        return true; // nothing to build on a file that cannot be read; its check tells
    const auto has = [query](const QByteArray &name) {
        // A statement that has been stepped refuses new bindings until it is reset. On the first
        // call the reset does nothing.
        sqlite3_reset(query);
        // SQLITE_TRANSIENT makes SQLite copy the name, so the statement keeps no pointer to the
        // caller's temporary bytes.
        sqlite3_bind_text(query, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        return sqlite3_step(query) == SQLITE_ROW && sqlite3_column_int(query, 0) > 0;
    };
    bool current = true;
    // Once one name is missing, && skips the remaining queries, here and in the loop below.
    for (const QString &name : indexNames())
        current = current && has(name.toUtf8());
    for (const char *name : kRetiredIndexes)
        current = current && !has(QByteArray(name));
    // Reached on every path once the prepare has succeeded; a failed prepare leaves the statement
    // null, so the early return has nothing to release.
    sqlite3_finalize(query);
    // The names are there while a copy build has them on its shadow table.
    return current && !IndexedCopyBuild::unfinished(db, kReadings);
}

std::vector<const char *> ZOVADBManager::indexStatements()
{
    // The pointers refer to string literals, so they stay valid however long the caller keeps the
    // vector.
    return {std::begin(kIndexes), std::end(kIndexes)};
}

std::vector<const char *> ZOVADBManager::tableStatements()
{
    return StoreTables::createStatements();
}

std::vector<ZOVAHistoryModel> ZOVADBManager::getAllHistory()
{
    return m_history->getAllHistory();
}

std::vector<ZOVAHistoryModel> ZOVADBManager::getFirstHistory(int32_t count)
{
    return m_history->getFirstHistory(count);
}

HistoryHeaderList ZOVADBManager::getHistoryHeaderList(const std::optional<QString> &recordType, int32_t count)
{
    return m_history->getHistoryHeaderList(recordType, count);
}

std::vector<ZOVAHistoryModel> ZOVADBManager::getAllHistorywithAll()
{
    return m_history->getAllHistorywithArray();
}

std::vector<ZOVAHistoryModel> ZOVADBManager::getHistoryByRecordType(const QString &recordType)
{
    return m_history->getHistoryByRecordType(recordType);
}

ZOVAHistoryModel ZOVADBManager::getHistoryByHistoryRecordID(int32_t historyRecordID)
{
    return m_history->getHistoryByHistoryRecordID(historyRecordID);
}

ZOVAHistoryModel ZOVADBManager::getHistoryHeaderByHistoryRecordID(int32_t historyRecordID)
{
    return m_history->getHistoryHeaderByHistoryRecordID(historyRecordID);
}

std::vector<ZOVAHistoryModel> ZOVADBManager::getHistoryHeadersByRecordType(const QString &recordType)
{
    return m_history->getHistoryHeadersByRecordType(recordType);
}

QHash<int32_t, int64_t> ZOVADBManager::getReadingCountsByRecordType(const QString &recordType)
{
    return m_history->getReadingCountsByRecordType(recordType);
}

bool ZOVADBManager::delHistoryByHistoryRecordID(int32_t historyRecordID)
{
    // Tests whether there is an answer, not whether it is true: a stepped delete that failed
    // returns false here and is not tried again in one transaction.
    if (const auto inSteps = deleteInStepsIfLarge(PendingDeletes::Owner::recording(historyRecordID)))
        return *inSteps;
    return deleteWithKeys([&] { return m_history->delHistoryByHistoryRecordID(historyRecordID); },
                          [&] { return m_keys->removeForRecording(historyRecordID); });
}

int32_t ZOVADBManager::addHistory(const ZOVAHistoryModel &history)
{
    return m_history->addHistory(history);
}

int32_t ZOVADBManager::addHistoryWithDetails(const ZOVAHistoryModel &history,
                                             const std::vector<ZOVAHistoryDetailModel> &details)
{
    return m_history->addHistoryWithDetails(history, details);
}

// This and the two deletes after it go straight to the details DAO: no outbox key or file is
// removed here, unlike in the deletes that use deleteWithKeys().
bool ZOVADBManager::delHistoryDetailByEngineerID(int32_t engineerID)
{
    return m_details->delHistoryDetailByEngineerID(engineerID);
}

bool ZOVADBManager::delHistoryDetailByEngineerIDAndEngineerRecID(int32_t engineerID, int32_t engineerRecordID)
{
    return m_details->delHistoryDetailByEngineerIDAndEngineerRecID(engineerID, engineerRecordID);
}

bool ZOVADBManager::delHistoryDetailByRecordId(int32_t historyRecordID)
{
    return m_details->delHistoryDetailByRecordId(historyRecordID);
}

std::vector<ZOVAHistoryDetailModel> ZOVADBManager::getHistoryDetailByRecordId(int32_t historyRecordID)
{
    return m_details->getHistoryDetailByRecordId(historyRecordID);
}

std::vector<ZOVAHistoryDetailModel> ZOVADBManager::getHistoryDetailByEngineerID(int32_t engineerID,
                                                                               int32_t engineerRecordID)
{
    return m_details->getHistoryDetailByEngineerID(engineerID, engineerRecordID);
}

ReadingColumns ZOVADBManager::readingColumnsByRecordId(int32_t historyRecordID)
{
    return m_details->readingColumnsByRecordId(historyRecordID);
}

ReadingColumns ZOVADBManager::readingColumnsByEngineerID(int32_t engineerID, int32_t engineerRecordID)
{
    return m_details->readingColumnsByEngineerID(engineerID, engineerRecordID);
}

bool ZOVADBManager::addHistoryDetail(const ZOVAHistoryDetailModel &detail)
{
    return m_details->addHistoryDetail(detail);
}

bool ZOVADBManager::addHistoryDetailWithArr(const std::vector<ZOVAHistoryDetailModel> &details)
{
    return m_details->addHistoryDetailWithArr(details);
}

bool ZOVADBManager::modifyHistoryDetailValueNameByHistoryDetailID(int32_t historyDetailID,
                                                                 const std::optional<QString> &newName)
{
    return m_details->modifyHistoryDetailValueNameByHistoryDetailID(historyDetailID, newName);
}

bool ZOVADBManager::modifyEngineerDetailValueNameByEngineerID(int32_t engineerID, int32_t engineerDetailID,
                                                             const std::optional<QString> &newName)
{
    return m_details->modifyEngineerDetailValueNameByEngineerID(engineerID, engineerDetailID,
                                                                                       newName);
}

bool ZOVADBManager::modifyEngineerModifyDate(int32_t engineerID, const std::optional<QString> &dateValue)
{
    return m_engineers->modifyEngineerModifyDate(engineerID, dateValue);
}

bool ZOVADBManager::modifyEngineerRecordCount(int32_t engineerID, const std::optional<QString> &countValue)
{
    return m_engineers->modifyEngineerRecordCount(engineerID, countValue);
}

int32_t ZOVADBManager::addEngineerWithModel(const ZOVAEngineerModel &engineer)
{
    return m_engineers->addEngineerWithModel(engineer);
}

// Takes one of two routes by the size of the project: in steps through removeRowsOf(), or in one
// transaction. Both remove the keys with removeForProject().
bool ZOVADBManager::delEngineerWithEngineerID(int32_t engineerID)
{
    if (const auto inSteps = deleteInStepsIfLarge(PendingDeletes::Owner::project(engineerID)))
        return *inSteps;
    return deleteWithKeys([&] { return m_engineers->delEngineerWithEngineerID(engineerID); },
                          [&] { return m_keys->removeForProject(engineerID); });
}

std::vector<ZOVAEngineerModel> ZOVADBManager::getAllEngineers()
{
    return m_engineers->getAllEngineers();
}

std::vector<ZOVAEngineerModel> ZOVADBManager::getAllEngineerswithAll()
{
    return m_engineers->getAllEngineerswithAll();
}

ZOVAEngineerModel ZOVADBManager::getEngineerByEngineerID(int32_t engineerID)
{
    return m_engineers->getEngineerByEngineerID(engineerID);
}

std::vector<ZOVAEngineerRecordModel> ZOVADBManager::getEngineerRecordsByEngineerID(int32_t engineerID)
{
    return m_records->getEngineerRecordsByEngineerID(engineerID);
}

std::vector<ZOVAEngineerRecordModel> ZOVADBManager::getEngineerRecordsByEngineerIDwithAll(int32_t engineerID)
{
    return m_records->getEngineerRecordsByEngineerIDwithAll(engineerID);
}

int32_t ZOVADBManager::addEngineerRecordWithModel(const ZOVAEngineerRecordModel &record)
{
    return m_records->addEngineerRecordWithModel(record);
}

bool ZOVADBManager::addEngineerRecordWithArray(const std::vector<ZOVAEngineerRecordModel> &records)
{
    return m_records->addEngineerRecordWithArray(records);
}

bool ZOVADBManager::delEngineerRecordWithReadings(int32_t engineerID, int32_t engineerRecordID)
{
    if (const auto inSteps = deleteInStepsIfLarge(PendingDeletes::Owner::projectRecord(engineerID, engineerRecordID)))
        return *inSteps;
    // The rows are picked by project and record ID together, the outbox keys by the record ID
    // alone.
    return deleteWithKeys([&] { return m_records->delEngineerRecordWithReadings(engineerID, engineerRecordID); },
                          [&] { return m_keys->removeForProjectRecord(engineerRecordID); });
}

// Has no stepped route, whatever the size: with only the record ID there is no project ID to build
// a PendingDeletes owner from. A caller that knows both IDs can use
// delEngineerRecordWithReadings().
bool ZOVADBManager::delEngineerRecordWithEngineerRecordID(int32_t engineerRecordID)
{
    return deleteWithKeys([&] { return m_records->delEngineerRecordWithEngineerRecordID(engineerRecordID); },
                          [&] { return m_keys->removeForProjectRecord(engineerRecordID); });
}

bool ZOVADBManager::delEngineerRecordWithEngineerID(int32_t engineerID)
{
    // The keys go for the whole project, as in delEngineerWithEngineerID(), although the rows are
    // deleted through the record DAO.
    return deleteWithKeys([&] { return m_records->delEngineerRecordWithEngineerID(engineerID); },
                          [&] { return m_keys->removeForProject(engineerID); });
}

std::vector<ZOVAEngineerRecordModel> ZOVADBManager::getAllEngineerRecords()
{
    return m_records->getAllEngineerRecords();
}

bool ZOVADBManager::modifyEnineerRecordFunction(const std::optional<QString> &function, int32_t engineerRecordID)
{
    return m_records->modifyEnineerRecordFunction(function, engineerRecordID);
}

bool ZOVADBManager::modifyEnineerRecordCount(const std::optional<QString> &count, int32_t engineerRecordID)
{
    return m_records->modifyEnineerRecordCount(count, engineerRecordID);
}

bool ZOVADBManager::addEngineerRecordDetails(int32_t engineerID, int32_t engineerRecordID,
                                             const std::vector<ZOVAHistoryDetailModel> &details)
{
    return m_records->addEngineerRecordDetails(engineerID, engineerRecordID, details);
}

bool ZOVADBManager::delToolByAlarmID(int32_t alarmID)
{
    return m_tools->delToolByAlarmID(alarmID);
}

int32_t ZOVADBManager::addToolByToolModel(const ZOVAToolModel &tool)
{
    return m_tools->addToolByToolModel(tool);
}

std::vector<ZOVAToolModel> ZOVADBManager::getAllTools()
{
    return m_tools->getAllTools();
}

ZOVAToolModel ZOVADBManager::getToolById(int32_t alarmID)
{
    return m_tools->getToolByAlarmID(alarmID);
}

// Opens the store again on the same FMDatabase object, so the DAOs keep their connection, and in
// the same role, writer or not, as this manager was made for.
bool ZOVADBManager::reopenDatabase()
{
    // Keeps other threads that use this lock from seeing the connection between the opening and
    // the creation of its tables. runCreateStatements() takes the same lock again, which works
    // because it is recursive.
    std::lock_guard guard(m_db->lock());
    const bool opened = DB::openStore(*m_db, m_writer);
    // The tables are tried even when the opening reported a failure; the answer is true only when
    // both succeeded.
    return createAllTableNeeded() && opened;
}
