/*
 * Runs the record store against a real SQLite file and checks what is left in it after normal use,
 * refused writes, a full disk, a corrupt file, a killed process and work on two threads. Most
 * cases create the tables first, act through the store's own methods, and then read back through
 * the store or with plain SQL on the writer's connection. Log lines are captured where the kind of
 * error matters as well as the return value. Cases that swap the file or change its permissions
 * close the connections first, because an open connection would go on using the old state.
 */
#include "StoreTestAccess.h"
#include "EventWait.h"
#include "ReadOnlyStore.h"
#include "ZOVADBManager.h"
#include "StoreService.h"
#include "AppPaths.h"
#include "DB.h"
#include "LogCapture.h"
#include "StoreTestSupport.h"
#include "ZOVAHistoryDAO.h"
#include "iCloudSynchronizer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <atomic>
#include <optional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

using namespace StoreTest;

namespace {

// The exact SQL text of the schema in the order SQLite recorded it, so spacing, column order and
// creation order all count. The empty entry stands for the index SQLite makes by itself for the
// blob primary key, which has no SQL of its own. A table or index added to the store needs its
// entry at the place where it is created.
const QStringList kSchema = {
    QStringLiteral("CREATE TABLE tb_History_detail(historyDetailRecordID integer primary key,recordNumble integer,value "
                   "float,valueName text,recordTime text,historyRecordID integer, engineerID integer, engineerRecordID "
                   "integer,valueUnit text,valueExtra text,valueType text)"),
    QStringLiteral("CREATE TABLE tb_History(historyRecordID integer primary key,recordName text,recordMode text,sampleRate "
                   "text,sampleSize integer,recordDate text,gps text,recordType text,recordFunction text,recordCount "
                   "text)"),
    QStringLiteral("CREATE TABLE tb_Engineer(engineerID integer primary key, engineerCreatTime text,engineerModifyTime "
                   "text, engineerIntroduction text, engineerName text, engineerPicture text, projectRecordCount text)"),
    QStringLiteral("CREATE TABLE tb_Engineer_record(engineerRecordID integer primary key, engineerRecordName text, "
                   "engineerRecordPicture text, engineerRecordNote text, engineerRecordType text, engineerID "
                   "integer,engineerRecTime text , engineerRecordSize text, engineerRecordRate text, engineerRecGPS "
                   "text, engineerRecordFunction text, engineerRecordCount text)"),
    QStringLiteral("CREATE TABLE tb_Alarm_record(alarmID integer primary key, alarmType text, alarmMin integer, alarmMax "
                   "integer, alarmName text)"),
    // The outbox's keys of the recordings it stored (and the index of its blob key).
    QStringLiteral("CREATE TABLE tb_Outbox_stored(outboxKey blob primary key, historyRecordID integer, engineerID "
                   "integer, engineerRecordID integer, readings integer)"),
    QString(),
    // Beside the unchanged tables: the readings found by their recording or project record,
    // each index holding only the readings of its kind.
    QStringLiteral("CREATE INDEX idx_History_detail_recording ON tb_History_detail(historyRecordID) "
                   "WHERE historyRecordID <> -1"),
    QStringLiteral("CREATE INDEX idx_History_detail_project ON tb_History_detail(engineerID, engineerRecordID) "
                   "WHERE engineerID <> -1"),
    QStringLiteral("CREATE INDEX idx_Engineer_record_engineerID ON tb_Engineer_record(engineerID)"),
    QStringLiteral("CREATE INDEX idx_History_recordType ON tb_History(recordType)"),
};

// The automatic index has a null sql column, which becomes an empty string here to match its entry
// in kSchema. A failed query gives an empty list, so the comparison fails instead of the test
// crashing.
QStringList schemaOf(FMDatabase &db)
{
    QStringList sql;
    auto rs = db.executeQuery(QStringLiteral("select sql from sqlite_master order by rowid"));
    while (rs && rs->next())
        sql << rs->stringForColumnIndex(0).value_or(QString());
    return sql;
}

// The second call runs on a store that already holds a row, so it would show tables being dropped
// and made anew as well as objects being added twice.
TEST(ZOVADBManagerTest, CreatesTheTablesExactlyAndAgainChangesNothing)
{
    LogCapture log;
    ASSERT_FALSE(QFile::exists(DB::databaseFilePath()));
    ASSERT_TRUE(store().createAllTableNeeded());
    EXPECT_TRUE(QFile::exists(ZOVADBManager::databaseFilePath()));
    // No template is shipped: a first start is the normal path, with no error line.
    EXPECT_EQ(log.count(QStringLiteral("error")), 0);
    auto db = StoreTestAccess::writer().database();
    EXPECT_EQ(schemaOf(*db), kSchema);
    EXPECT_TRUE(store().getAllHistory().empty());
    EXPECT_TRUE(store().getAllEngineers().empty());
    EXPECT_TRUE(store().getAllEngineerRecords().empty());
    EXPECT_TRUE(store().getAllTools().empty());

    ASSERT_GT(store().addHistory(header(QStringLiteral("kept"))), 0);
    ASSERT_TRUE(store().createAllTableNeeded());
    EXPECT_EQ(schemaOf(*db), kSchema);
    EXPECT_EQ(store().getAllHistory().size(), 1u);
    // A write-ahead log: readers and the writer do not block each other (copies for the cloud
    // go through the backup API and come out as one whole file).
    EXPECT_EQ(db->stringForQuery(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
    // SQLite makes this table only when a column is declared AUTOINCREMENT; the ids here are plain
    // integer primary keys, which is also why a freed newest id can come back.
    EXPECT_FALSE(db->tableExists(QStringLiteral("sqlite_sequence")));
}

// The rows are read by another process while the store's connection is still open, so the tool
// must cope with the write-ahead log as well as with the table layout.
TEST(ZOVADBManagerTest, FileOpensInTheSqliteToolWithTheRows)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (tool.isEmpty())
        GTEST_SKIP() << "sqlite3 tool not installed";
    ASSERT_TRUE(store().createAllTableNeeded());
    const int32_t id = store().addHistoryWithDetails(header(QStringLiteral("cli"), QStringLiteral("A"), 3), readings(3));
    ASSERT_GT(id, 0);
    ZOVAToolModel tool1;
    tool1.alarmName = QStringLiteral("low");
    tool1.alarmMin = -20;
    tool1.alarmMax = -5;
    ASSERT_GT(store().addToolByToolModel(tool1), 0);

    QProcess p;
    p.start(tool, {QStringLiteral("-batch"), ZOVADBManager::databaseFilePath(),
                   QStringLiteral("select recordName, recordType, recordCount from tb_History; "
                                  "select historyRecordID, recordNumble, valueName, valueUnit from tb_History_detail; "
                                  "select alarmName, alarmMin, alarmMax from tb_Alarm_record;")});
    ASSERT_TRUE(p.waitForFinished(kEventWaitMs));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    // The tool separates columns with a bar and ends each row with a line feed. Three readings
    // give the numbers 0, 100 and 200 under the names rec_1 to rec_3, all carrying the id that the
    // insert returned.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()),
              QStringLiteral("cli|A|3\n%1|0|rec_1|V\n%1|100|rec_2|V\n%1|200|rec_3|V\nlow|-20|-5\n").arg(id));
}

// SQLite gives a new row the highest id in the table plus one. With seven rows the next is 8; once
// 8 is deleted the highest is 7 again, so 8 is handed out a second time. An id kept after its
// recording was deleted can therefore come to mean another recording.
TEST(ZOVADBManagerTest, IdsComeFromTheInsertAndFreedNewestIdIsReused)
{
    ASSERT_TRUE(store().createAllTableNeeded());
    fillRows(QStringLiteral("INSERT INTO tb_History(recordName) SELECT 'h' || i FROM n"), 7);
    EXPECT_EQ(store().addHistory(header(QStringLiteral("8"))), 8);
    EXPECT_EQ(store().getAllHistory().back().historyRecordID, 8);
    ASSERT_TRUE(store().delHistoryByHistoryRecordID(8));
    EXPECT_EQ(store().addHistory(header(QStringLiteral("8 again"))), 8);
}

// The lists return the 10000 lowest ids, so a row added after that is not in them. An id taken
// from the end of the list would be 10000 instead of 10001, which is why the inserts must answer
// with the id of their own row.
TEST(ZOVADBManagerTest, ListsStopAt10000ButInsertsStillAnswerTheirOwnId)
{
    ASSERT_TRUE(store().createAllTableNeeded());
    fillRows(QStringLiteral("INSERT INTO tb_History(recordName) SELECT 'h' || i FROM n"), 10000);
    fillRows(QStringLiteral("INSERT INTO tb_Engineer(engineerName) SELECT 'p' || i FROM n"), 10000);
    fillRows(QStringLiteral("INSERT INTO tb_Engineer_record(engineerID) SELECT 1 FROM n"), 10000);
    fillRows(QStringLiteral("INSERT INTO tb_Alarm_record(alarmName) SELECT 'a' || i FROM n"), 10000);

    EXPECT_EQ(store().addHistory(header(QStringLiteral("newest"))), 10001);
    ZOVAEngineerModel project;
    project.engineerName = QStringLiteral("newest");
    EXPECT_EQ(store().addEngineerWithModel(project), 10001);
    ZOVAEngineerRecordModel record;
    record.engineerID = 1;
    EXPECT_EQ(store().addEngineerRecordWithModel(record), 10001);
    EXPECT_EQ(store().addToolByToolModel(ZOVAToolModel()), 10001);

    const auto history = store().getAllHistory();
    ASSERT_EQ(history.size(), 10000u);
    EXPECT_EQ(history.front().historyRecordID, 1);
    EXPECT_EQ(history.back().historyRecordID, 10000);
    EXPECT_EQ(store().getAllEngineers().size(), 10000u);
    EXPECT_EQ(store().getAllEngineerRecords().back().engineerRecordID, 10000);
    EXPECT_EQ(store().getEngineerRecordsByEngineerID(1).size(), 10000u);
    EXPECT_EQ(store().getAllTools().size(), 10000u);
    // The new rows are there all the same, found by their ids.
    EXPECT_EQ(store().getHistoryByHistoryRecordID(10001).recordName, QStringLiteral("newest"));
    EXPECT_EQ(store().getToolById(10001).alarmID, 10001);
}

// One recording is stored while the file is still writable, so that there is something to find
// unchanged afterwards. Inserts that return an id answer -1 and the others false, while reads go
// on working on the same connection.
TEST(ZOVADBManagerTest, ReadOnlyDatabaseReportsEveryWriteAndChangesNothing)
{
    ASSERT_TRUE(store().createAllTableNeeded());
    ASSERT_GT(store().addHistoryWithDetails(header(QStringLiteral("before")), readings(10)), 0);
    // The file cannot be written (a read-only medium): the connection opens it read-only.
    StoreService::instance().closeConnections();
    QFile::setPermissions(ZOVADBManager::databaseFilePath(), QFile::ReadOwner | QFile::ReadGroup);
    ASSERT_TRUE(reopenWriterReadOnly());

    LogCapture log;
    EXPECT_EQ(store().addHistoryWithDetails(header(QStringLiteral("after")), readings(10)), -1);
    EXPECT_EQ(store().addHistory(header(QStringLiteral("after"))), -1);
    EXPECT_FALSE(store().addHistoryDetailWithArr(readings(3)));
    EXPECT_FALSE(store().delHistoryByHistoryRecordID(1));
    EXPECT_EQ(store().addToolByToolModel(ZOVAToolModel()), -1);
    // SQLite's own message for such a write names a readonly database, which tells this failure
    // from others that would also return -1.
    EXPECT_TRUE(log.contains(QStringLiteral("readonly")));
    const auto all = store().getAllHistorywithAll();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].historyDetailArray->size(), 10u);
}

// Shows that the header and its readings are stored in one transaction: when the readings run out
// of room, the header inserted with them has to go too.
TEST(ZOVADBManagerTest, FullDiskRollsTheWholeRecordingBack)
{
    ASSERT_TRUE(store().createAllTableNeeded());
    const int32_t kept = store().addHistoryWithDetails(header(QStringLiteral("kept")), readings(50));
    ASSERT_GT(kept, 0);
    auto db = StoreTestAccess::writer().database();
    // Read after the first recording is stored, so the limit below leaves just three more pages.
    // That is far too little for 5000 readings, and the insert fails partway with SQLite's "full"
    // error, as on a full disk.
    const int pages = db->intForQuery(QStringLiteral("PRAGMA page_count"));
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 3)));

    LogCapture log;
    EXPECT_EQ(store().addHistoryWithDetails(header(QStringLiteral("too big")), readings(5000)), -1);
    EXPECT_TRUE(log.contains(QStringLiteral("full")));
    EXPECT_EQ(rowCount(QStringLiteral("tb_History")), 1);
    EXPECT_EQ(rowCount(QStringLiteral("tb_History_detail")), 50);
    // A transaction left open after the failure would take in the next save and keep the write
    // lock.
    EXPECT_FALSE(db->inTransaction());

    // Space again: the store works on, and the earlier recording is intact.
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("PRAGMA max_page_count = 1073741823")));
    EXPECT_GT(store().addHistoryWithDetails(header(QStringLiteral("fits")), readings(5000)), kept);
    EXPECT_EQ(store().getHistoryDetailByRecordId(kept).size(), 50u);
}

// The first 16 bytes differ from the header of an SQLite file, so SQLite refuses it at the first
// real access. Reads then answer with empty results, where id 0 means nothing was found, and
// writes with -1 or false.
TEST(ZOVADBManagerTest, CorruptFileIsReportedAndLeftAsItWas)
{
    QByteArray garbage(8192, 'x');
    garbage.replace(0, 16, "not a database!!");
    {
        QFile f(ZOVADBManager::databaseFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    }
    LogCapture log;
    EXPECT_FALSE(store().createAllTableNeeded());
    EXPECT_TRUE(log.contains(QStringLiteral("file is not a database")));
    EXPECT_TRUE(store().getAllHistory().empty());
    EXPECT_EQ(store().getHistoryByHistoryRecordID(1).historyRecordID, 0);
    EXPECT_EQ(store().addHistoryWithDetails(header(QStringLiteral("x")), readings(5)), -1);
    EXPECT_FALSE(store().delHistoryByHistoryRecordID(1));
    QFile f(ZOVADBManager::databaseFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A byte-for-byte comparison, so that a user's damaged file is not replaced by a new empty
    // store and can still be examined or recovered.
    EXPECT_EQ(f.readAll(), garbage);
}

// One thread stores 30 recordings of 300 readings while this one lists, deletes 20 older ones and
// reads whole recordings. Each header carries its true reading count, so a recording seen before
// all its readings were in would show as a mismatch between the two.
TEST(ZOVADBManagerTest, BackgroundStoresWhileMainListsAndDeletes)
{
    ASSERT_TRUE(store().createAllTableNeeded());
    auto db = StoreTestAccess::writer().database();
    // Commits no longer wait for the disk, which makes the many small saves quick. The setting
    // only matters for a power loss or system crash, which this case does not cover.
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("PRAGMA synchronous=OFF")));
    std::vector<int32_t> doomed;
    for (int i = 0; i < 20; ++i)
        doomed.push_back(store().addHistoryWithDetails(header(QStringLiteral("old"), QStringLiteral("V"), 20), readings(20)));

    LogCapture log;
    constexpr int kRecordings = 30;
    std::atomic<bool> done{false};
    std::vector<int32_t> stored;
    std::thread background([&] {
        for (int i = 0; i < kRecordings; ++i)
            stored.push_back(store().addHistoryWithDetails(header(QStringLiteral("bg%1").arg(i), QStringLiteral("V"), 300),
                                                           readings(300, QStringLiteral("bg%1").arg(i))));
        done = true;
    });
    size_t next = 0;
    // Goes on until the background thread has finished and all the old recordings are deleted,
    // whichever takes longer.
    while (!done || next < doomed.size()) {
        const auto list = store().getAllHistory();
        for (size_t i = 1; i < list.size(); ++i)
            ASSERT_LT(list[i - 1].historyRecordID, list[i].historyRecordID);
        if (next < doomed.size()) {
            ASSERT_TRUE(store().delHistoryByHistoryRecordID(doomed[next++]));
        }
        const auto types = store().getHistoryByRecordType(QStringLiteral("V"));
        for (const auto &h : types) // never a half-stored recording
            ASSERT_EQ(h.historyDetailArray->size(), size_t(h.historyRecordCount->toInt()));
    }
    background.join();

    // The ids are read only after the join; until then the vector belongs to the background
    // thread, and only the atomic flag is shared without the store between them.
    ASSERT_EQ(stored.size(), size_t(kRecordings));
    for (int i = 0; i < kRecordings; ++i) {
        ASSERT_GT(stored[size_t(i)], 0);
        const auto h = store().getHistoryByHistoryRecordID(stored[size_t(i)]);
        EXPECT_EQ(h.recordName, QStringLiteral("bg%1").arg(i));
        ASSERT_EQ(h.historyDetailArray->size(), 300u);
        EXPECT_EQ(h.historyDetailArray->back().valueName, QStringLiteral("bg%1_300").arg(i));
    }
    // The 20 old recordings are gone together with their readings, leaving 30 headers and 9000
    // readings. Readings left behind by a delete would raise the second number.
    EXPECT_EQ(rowCount(QStringLiteral("tb_History")), kRecordings);
    EXPECT_EQ(rowCount(QStringLiteral("tb_History_detail")), kRecordings * 300);
    EXPECT_FALSE(log.contains(QStringLiteral("in use")));
    EXPECT_FALSE(log.contains(QStringLiteral("busy")));
}

// The names must come back as q0 to q4 in id order, which shows that the queued writes ran one
// after another as they were queued.
TEST(ZOVADBManagerTest, QueuedWorkRunsInOrderAndCanBeAwaited)
{
    ASSERT_TRUE(store().createAllTableNeeded());
    for (int i = 0; i < 5; ++i)
        StoreService::instance().write(nullptr, [i](ZOVADBManager &db) { db.addHistory(header(QStringLiteral("q%1").arg(i))); }, {});
    StoreService::instance().write(nullptr, [](ZOVADBManager &) { throw std::runtime_error("boom"); }, {}); // logged, not fatal
    // Queued writes may still be outstanding when the calls above return, so the list is read only
    // after this wait. It must also end although the last job threw.
    StoreService::instance().waitForPendingWork();
    const auto list = store().getAllHistory();
    ASSERT_EQ(list.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list[size_t(i)].recordName, QStringLiteral("q%1").arg(i));
}

// Deleting the file stands for a replacement from outside. The store must then read the new file
// and not the deleted one, which an open connection on Unix could still reach.
TEST(ZOVADBManagerTest, ReopenSeesAFileReplacedOnDisk)
{
    ASSERT_TRUE(store().createAllTableNeeded());
    ASSERT_GT(store().addHistory(header(QStringLiteral("old file"))), 0);
    {
        // The lock is held from closing to reopening, so that work on another thread that takes it
        // does not meet the store with its file missing.
        std::lock_guard guard(StoreTestAccess::writer().database()->lock());
        StoreService::instance().closeConnections();
        ASSERT_TRUE(QFile::remove(ZOVADBManager::databaseFilePath()));
        ASSERT_TRUE(store().reopenDatabase());
    }
    EXPECT_TRUE(store().getAllHistory().empty());
    ASSERT_GT(store().addHistory(header(QStringLiteral("new file"))), 0);
    EXPECT_EQ(store().getAllHistory().size(), 1u);
}

} // namespace

namespace {

// A process killed in the middle of storing a recording leaves all of it or none.
TEST(ZOVADBManagerTest, KilledWhileStoringLeavesWholeRecordingsOnly)
{
    // Recordings the children reported as finished over both rounds, which is the least number
    // that must be found afterwards.
    int stored = 0;
    int logLeft = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        QProcess child;
        child.start(QStringLiteral(ZOVA_STORE_CRASH_CHILD), {QStringLiteral("100000")});
        ASSERT_TRUE(child.waitForStarted(kEventWaitMs));
        // Wait for one finished recording, then kill it while it stores the next one.
        while (!child.canReadLine())
            ASSERT_TRUE(child.waitForReadyRead(kEventWaitMs)) << child.readAllStandardError().constData();
        // The first round waits 15 ms and the second 35 ms, so the kill falls at different points
        // of the next save.
        QThread::msleep(15 + 20 * attempt);
        child.kill(); // SIGKILL
        ASSERT_TRUE(child.waitForFinished(kEventWaitMs));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        stored += int(child.readAllStandardOutput().count("stored"));
        // A clean close of the last connection would move the log into the main file and remove
        // it. A log with contents shows that the kill left work for the next opening to recover.
        if (QFileInfo(ZOVADBManager::databaseFilePath() + QStringLiteral("-wal")).size() > 0)
            ++logLeft;
    }
    EXPECT_GT(logLeft, 0); // the kills left saves in the write-ahead log beside the file

    ASSERT_TRUE(store().createAllTableNeeded()); // opening reads the log back into the store
    auto db = StoreTestAccess::writer().database();
    EXPECT_EQ(db->stringForQuery(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
    EXPECT_EQ(db->stringForQuery(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    const auto headers = store().getAllHistory();
    // There may be more recordings than reports, because a child can be killed after its commit
    // but before it has printed the line.
    EXPECT_GE(int(headers.size()), stored);
    for (const ZOVAHistoryModel &h : headers)
        EXPECT_EQ(db->intForQuery(QStringLiteral("select count(*) from tb_History_detail where historyRecordID = ?"),
                                  {h.historyRecordID}),
                  100000)
            << h.recordName->toStdString();
    // The loop above checks the readings under each header; this total also finds readings that
    // belong to no stored header.
    EXPECT_EQ(rowCount(QStringLiteral("tb_History_detail")), int(headers.size()) * 100000);
}

} // namespace

namespace {

// The copy for the cloud or a user is one whole file: what the live store holds only in its
// write-ahead log is in it, and it is in the rollback journal, with no log of its own.
TEST(ZOVADBManagerTest, SnapshotsAreOneWholeFileWithEverySave)
{
    ASSERT_TRUE(store().createAllTableNeeded());
    ASSERT_GT(store().addHistoryWithDetails(header(QStringLiteral("first"), QStringLiteral("V"), 4), readings(4)), 0);
    StoreService::instance().write(
        nullptr, [](ZOVADBManager &db) { db.addHistoryWithDetails(header(QStringLiteral("queued"), QStringLiteral("V"), 2), readings(2)); },
        {});
    // Makes sure the log has contents before the copy is made; otherwise a copy of the main file
    // alone could pass.
    EXPECT_GT(QFileInfo(ZOVADBManager::databaseFilePath() + QStringLiteral("-wal")).size(), 0);
    const std::optional<QString> snapshot = iCloudSynchronizer::synchronizer().snapshotDatabase(); // waits for the queue
    ASSERT_TRUE(snapshot.has_value());
    const QString copy = *snapshot;
    EXPECT_FALSE(QFile::exists(copy + QStringLiteral("-wal")));
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Bytes 18 and 19 of an SQLite file are its write and read format versions: 1 means rollback
    // journal and 2 means write-ahead log. They are read straight from the file, before any
    // connection opens it.
    EXPECT_EQ(file.read(20).mid(18, 2), QByteArray("\x01\x01", 2));
    file.close();

    auto opened = FMDatabase::databaseWithPath(copy);
    ASSERT_TRUE(opened->openWithFlags(SQLITE_OPEN_READONLY));
    EXPECT_EQ(opened->stringForQuery(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("delete"));
    EXPECT_EQ(opened->intForQuery(QStringLiteral("select count(*) from tb_History")), 2);
    // Four readings from the direct save and two from the queued one.
    EXPECT_EQ(opened->intForQuery(QStringLiteral("select count(*) from tb_History_detail")), 6);
    opened->close();
    QFile::remove(copy);
}

} // namespace

namespace {

// The store's own calls run here inside a transaction that the test has opened on the writer's
// connection. Creating the tables must work within it, since waiting for the write lock would mean
// waiting for this same thread.
TEST(ZOVADBManagerTest, CreatingTablesInsideAnOpenTransactionDoesNotWaitForItself)
{
    ASSERT_TRUE(store().createAllTableNeeded());
    auto db = StoreTestAccess::writer().database();
    // Held until the end, so that another thread using this lock cannot slip its statements into
    // the open transaction.
    std::lock_guard guard(StoreTestAccess::writer().database()->lock());
    ASSERT_TRUE(db->beginImmediateTransaction());
    ASSERT_GT(store().addHistory(header(QStringLiteral("pending"))), 0);
    EXPECT_TRUE(store().createAllTableNeeded());
    ASSERT_TRUE(db->commit());
    // The row added before the tables were checked is still there after the commit, so the check
    // neither rolled back nor cleared the pending work.
    EXPECT_EQ(store().getAllHistory().size(), 1u);
}

} // namespace
