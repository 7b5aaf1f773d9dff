#pragma once

#include "ZOVAEngineerModel.h"
#include "ZOVAEngineerRecordModel.h"
#include "ReadingColumns.h"
#include "ZOVAHistoryDetailModel.h"
#include "ZOVAHistoryModel.h"
#include "HistoryHeaderList.h"
#include "IndexedCopyBuild.h"
#include "PendingDeletes.h"
#include "ZOVAToolModel.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

class FMDatabase;
class ZOVAEngineerDAO;
class ZOVAEngineerRecordDAO;
class ZOVAHistoryDAO;
class ZOVAHistoryDetailDAO;
class ZOVAToolDAO;
class OutboxKeyDAO;
struct sqlite3;

// The record store's statements on one connection: "sample.sqlite" in Documents with its
// five tables, in write-ahead-log mode. Each connection the store service owns (its writer
// and each snapshot reader) carries one of these with data-access objects of its own, and a
// task the service runs is handed the one of its connection. A statement that fails is
// remembered on the connection: takeFailure() tells a failed read from an empty one.
//
// Lists of headers, projects, records and presets hold at most 10000 rows, oldest first.
// Readings of one recording or project record load in full. Inserts answer the new row's
// id (or -1 on failure); other writes answer whether they succeeded. Storing a recording
// with its readings, and every delete that spans tables, is one transaction.
class ZOVADBManager
{
public:
    // `writer`: the store service's writer connection (its waits for another program's lock
    // are watched).
    explicit ZOVADBManager(std::shared_ptr<FMDatabase> db, bool writer = false);
    ~ZOVADBManager();
    ZOVADBManager(const ZOVADBManager &) = delete;
    ZOVADBManager &operator=(const ZOVADBManager &) = delete;

    const std::shared_ptr<FMDatabase> &database() const { return m_db; }
    // Why a statement on this connection failed since the last take (empty: none), and clears it.
    QString takeFailure();

    ZOVAHistoryDAO &historyDAO() { return *m_history; }
    ZOVAHistoryDetailDAO &historyDetailDAO() { return *m_details; }
    ZOVAEngineerDAO &engineerDAO() { return *m_engineers; }
    ZOVAEngineerRecordDAO &engineerRecordDAO() { return *m_records; }
    ZOVAToolDAO &toolDAO() { return *m_tools; }
    OutboxKeyDAO &outboxKeyDAO() { return *m_keys; }

    // The database file ("sample.sqlite" in Documents).
    static QString databaseFilePath();

    // The store's tables and the reading indexes, if missing (run at launch); true when every
    // statement ran. TablesOnly leaves the indexes to a later createIndexes(): on an older
    // store of many readings their first build takes a while.
    enum class Indexes { Build, TablesOnly };
    bool createAllTableNeeded(Indexes indexes = Indexes::Build);
    // Builds the reading indexes, replacing those of earlier versions (on an older store of
    // many readings this takes about a second per million readings).
    bool createIndexes();
    // The statements of createIndexes() in order, each a step of its own: an older store's
    // build runs them as separate writes, so that writes asked meanwhile go between them.
    static QStringList indexBuildSteps();
    bool runIndexBuildStep(const QString &statement);
    // The build as the service runs it: the readings table's indexes through a copy of it in
    // short steps (IndexedCopyBuild), then the other tables' CREATE INDEX statements, each a
    // step of its own (those tables are small).
    static IndexedCopyBuild readingIndexBuild();
    static QStringList otherIndexBuildSteps();
    // One step of `build` on this connection.
    IndexedCopyBuild::Progress runIndexCopyStep(IndexedCopyBuild &build);
    // The names of the indexes createIndexes() makes.
    static QStringList indexNames();
    // Whether the open file has every index createIndexes() makes and none it replaces.
    static bool indexesUpToDate(sqlite3 *db);
    // The same of this connection's store; false where it cannot be read (its check tells).
    bool indexesMissing();
    // The reading indexes hold only the readings of recordings ("historyRecordID <> -1") or
    // only those of project records ("engineerID <> -1"): a statement over either kind
    // states that condition too, or SQLite passes over every reading instead.
    // The statements that create the store's tables (StoreTables) and the indexes, for
    // building a store elsewhere.
    static std::vector<const char *> tableStatements();
    static std::vector<const char *> indexStatements();

    // Recordings.
    std::vector<ZOVAHistoryModel> getAllHistory();
    std::vector<ZOVAHistoryModel> getFirstHistory(int32_t count);
    // The History screen's list: the first `count` headers of all, or of one type.
    HistoryHeaderList getHistoryHeaderList(const std::optional<QString> &recordType, int32_t count);
    std::vector<ZOVAHistoryModel> getAllHistorywithAll();
    std::vector<ZOVAHistoryModel> getHistoryByRecordType(const QString &recordType);
    ZOVAHistoryModel getHistoryByHistoryRecordID(int32_t historyRecordID);
    ZOVAHistoryModel getHistoryHeaderByHistoryRecordID(int32_t historyRecordID);
    // Headers of one type without readings, and their reading counts from the headers.
    std::vector<ZOVAHistoryModel> getHistoryHeadersByRecordType(const QString &recordType);
    QHash<int32_t, int64_t> getReadingCountsByRecordType(const QString &recordType);
    bool delHistoryByHistoryRecordID(int32_t historyRecordID);
    // The header, plus the readings it carries stored as they are; answers the new id.
    int32_t addHistory(const ZOVAHistoryModel &history);
    // A finished recording: header and readings in one transaction, the readings getting
    // the new header's id (and -1 as project ids). Answers the new id, or -1 with nothing
    // stored.
    int32_t addHistoryWithDetails(const ZOVAHistoryModel &history, const std::vector<ZOVAHistoryDetailModel> &details);

    // Readings.
    bool delHistoryDetailByEngineerID(int32_t engineerID);
    bool delHistoryDetailByEngineerIDAndEngineerRecID(int32_t engineerID, int32_t engineerRecordID);
    bool delHistoryDetailByRecordId(int32_t historyRecordID);
    std::vector<ZOVAHistoryDetailModel> getHistoryDetailByRecordId(int32_t historyRecordID);
    std::vector<ZOVAHistoryDetailModel> getHistoryDetailByEngineerID(int32_t engineerID, int32_t engineerRecordID);
    ReadingColumns readingColumnsByRecordId(int32_t historyRecordID);
    ReadingColumns readingColumnsByEngineerID(int32_t engineerID, int32_t engineerRecordID);
    bool addHistoryDetail(const ZOVAHistoryDetailModel &detail);
    // All or nothing, in one transaction.
    bool addHistoryDetailWithArr(const std::vector<ZOVAHistoryDetailModel> &details);
    bool modifyHistoryDetailValueNameByHistoryDetailID(int32_t historyDetailID, const std::optional<QString> &newName);
    bool modifyEngineerDetailValueNameByEngineerID(int32_t engineerID, int32_t engineerDetailID,
                                                   const std::optional<QString> &newName);

    // Projects.
    bool modifyEngineerModifyDate(int32_t engineerID, const std::optional<QString> &dateValue);
    bool modifyEngineerRecordCount(int32_t engineerID, const std::optional<QString> &countValue);
    int32_t addEngineerWithModel(const ZOVAEngineerModel &engineer);
    bool delEngineerWithEngineerID(int32_t engineerID);
    std::vector<ZOVAEngineerModel> getAllEngineers();
    std::vector<ZOVAEngineerModel> getAllEngineerswithAll();
    ZOVAEngineerModel getEngineerByEngineerID(int32_t engineerID);

    // Project records.
    std::vector<ZOVAEngineerRecordModel> getEngineerRecordsByEngineerID(int32_t engineerID);
    std::vector<ZOVAEngineerRecordModel> getEngineerRecordsByEngineerIDwithAll(int32_t engineerID);
    int32_t addEngineerRecordWithModel(const ZOVAEngineerRecordModel &record);
    bool addEngineerRecordWithArray(const std::vector<ZOVAEngineerRecordModel> &records);
    bool delEngineerRecordWithEngineerRecordID(int32_t engineerRecordID);
    bool delEngineerRecordWithEngineerID(int32_t engineerID);
    // A project record with its readings, in one transaction.
    bool delEngineerRecordWithReadings(int32_t engineerID, int32_t engineerRecordID);
    std::vector<ZOVAEngineerRecordModel> getAllEngineerRecords();
    bool modifyEnineerRecordFunction(const std::optional<QString> &function, int32_t engineerRecordID);
    bool modifyEnineerRecordCount(const std::optional<QString> &count, int32_t engineerRecordID);
    // A finished recording into a project record: its count text (the number of readings)
    // and the readings with the record's ids, in one transaction.
    bool addEngineerRecordDetails(int32_t engineerID, int32_t engineerRecordID,
                                  const std::vector<ZOVAHistoryDetailModel> &details);

    // Alarm presets.
    bool delToolByAlarmID(int32_t alarmID);
    int32_t addToolByToolModel(const ZOVAToolModel &tool);
    std::vector<ZOVAToolModel> getAllTools();
    ZOVAToolModel getToolById(int32_t alarmID);


    // Closes this connection and opens "sample.sqlite" again, then makes sure the tables
    // exist. For after the file was replaced on disk.
    bool reopenDatabase();
    // The rows a delete of `owner` takes (its header, or the project and its records, or
    // the record) with their outbox keys, in one transaction; its readings stay. For the
    // deletes PendingDeletes finishes.
    bool removeRowsOf(const PendingDeletes::Owner &owner);

private:
    // A delete of many readings on the writer, in steps a quit cannot undo (PendingDeletes):
    // what it answered, or nothing where the owner's readings are few enough for one
    // transaction.
    std::optional<bool> deleteInStepsIfLarge(const PendingDeletes::Owner &owner);
    // A delete of recordings or project records with the outbox keys of what it takes, in
    // one transaction.
    bool deleteWithKeys(const std::function<bool()> &remove,
                        const std::function<std::optional<QList<QByteArray>>()> &keys);
    bool runCreateStatements(std::initializer_list<const char *> statements);
    bool runCreateStatements(const char *const *begin, const char *const *end);

    const std::shared_ptr<FMDatabase> m_db;
    const bool m_writer;
    std::unique_ptr<ZOVAHistoryDetailDAO> m_details;
    std::unique_ptr<ZOVAHistoryDAO> m_history;
    std::unique_ptr<ZOVAEngineerRecordDAO> m_records;
    std::unique_ptr<ZOVAEngineerDAO> m_engineers;
    std::unique_ptr<ZOVAToolDAO> m_tools;
    std::unique_ptr<OutboxKeyDAO> m_keys;
};
