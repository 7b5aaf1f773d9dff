// Every statement the record store runs for one recording, project record or project,
// planned by SQLite itself: none may pass over every reading of the store, whose size
// grows with each recording kept.
#include "StoreTestAccess.h"
#include "ZOVADBManager.h"
#include "StoreService.h"
#include "StoreTestSupport.h"

#include "BulkCsvBuilder.h"
#include "ItemCsv.h"
#include "RecordStoreCheck.h"

#include <QBuffer>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

using namespace StoreTest;

namespace {

// The statements a call runs on the writer's connection, as prepared (before binding).
// Every statement run while it lives, on the writer's connection and on every connection
// opened meanwhile (exports read on a snapshot connection of their own).
class StatementTrace
{
public:
    explicit StatementTrace(sqlite3 *db) : m_db(db)
    {
        active() = this;
        static const bool registered =
            sqlite3_auto_extension(reinterpret_cast<void (*)()>(&StatementTrace::onOpen)) == SQLITE_OK;
        EXPECT_TRUE(registered);
        sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &StatementTrace::onStatement, nullptr);
    }
    ~StatementTrace()
    {
        sqlite3_trace_v2(m_db, 0, nullptr, nullptr);
        active() = nullptr;
    }
    const QStringList &statements() const { return m_statements; }

private:
    static StatementTrace *&active()
    {
        static StatementTrace *trace = nullptr;
        return trace;
    }
    static int onOpen(sqlite3 *db, const char **, const void *)
    {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &StatementTrace::onStatement, nullptr);
        return SQLITE_OK;
    }
    static int onStatement(unsigned, void *, void *statement, void *)
    {
        StatementTrace *trace = active();
        if (!trace)
            return 0;
        const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
        if (!trace->m_statements.contains(sql))
            trace->m_statements << sql;
        return 0;
    }
    sqlite3 *m_db;
    QStringList m_statements;
};

// The plan lines that walk the whole readings table (under its name or the alias "d"),
// through the table itself or through a whole index of it.
QStringList readingScans(sqlite3 *db, const QString &sql)
{
    static const QRegularExpression scan(QStringLiteral("^SCAN (tb_History_detail|d)\\b"));
    QStringList found;
    sqlite3_stmt *plan = nullptr;
    const QByteArray text = "EXPLAIN QUERY PLAN " + sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), -1, &plan, nullptr) != SQLITE_OK) {
        found << QStringLiteral("cannot plan: ") + QString::fromUtf8(sqlite3_errmsg(db));
        return found;
    }
    while (sqlite3_step(plan) == SQLITE_ROW) {
        const QString detail = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(plan, 3)));
        if (scan.match(detail).hasMatch())
            found << detail;
    }
    sqlite3_finalize(plan);
    return found;
}

// The plan lines that sort: a statement that asks its rows in an order no index gives.
QStringList sorts(sqlite3 *db, const QString &sql)
{
    QStringList found;
    sqlite3_stmt *plan = nullptr;
    const QByteArray text = "EXPLAIN QUERY PLAN " + sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), -1, &plan, nullptr) != SQLITE_OK)
        return {QStringLiteral("cannot plan: ") + QString::fromUtf8(sqlite3_errmsg(db))};
    while (sqlite3_step(plan) == SQLITE_ROW) {
        const QString detail = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(plan, 3)));
        if (detail.contains(QStringLiteral("TEMP B-TREE")))
            found << detail;
    }
    sqlite3_finalize(plan);
    return found;
}

struct Fixture
{
    int32_t recording = 0;
    int32_t project = 0;
    int32_t record = 0;
    int32_t preset = 0;
};

// A few recordings and a project record with readings: enough rows that a scan and a
// search differ, and every call has something to find.
Fixture filledStore()
{
    Fixture f;
    f.recording = store().addHistoryWithDetails(header(QStringLiteral("a")), readings(50));
    store().addHistoryWithDetails(header(QStringLiteral("b"), QStringLiteral("A")), readings(50));
    ZOVAEngineerModel project;
    project.engineerName = QStringLiteral("p");
    f.project = store().addEngineerWithModel(project);
    ZOVAEngineerRecordModel record;
    record.engineerID = f.project;
    record.engineerRecordName = QStringLiteral("r");
    f.record = store().addEngineerRecordWithModel(record);
    store().addEngineerRecordDetails(f.project, f.record, readings(50));
    ZOVAToolModel preset;
    preset.alarmName = QStringLiteral("t");
    f.preset = store().addToolByToolModel(preset);
    return f;
}

struct Call
{
    const char *name;
    std::function<void(const Fixture &)> run;
};

class QueryPlanTest : public TablesTest
{
};

// The calls that read one item's readings: opening, the viewer, its CSV.
std::vector<Call> readingsOfOneItem(ZOVADBManager &s)
{
    return {
        {"open a recording", [&](const Fixture &x) { s.getHistoryDetailByRecordId(x.recording); }},
        {"open a project record", [&](const Fixture &x) { s.getHistoryDetailByEngineerID(x.project, x.record); }},
        {"the viewer's recording", [&](const Fixture &x) { s.readingColumnsByRecordId(x.recording); }},
        {"the viewer's project record", [&](const Fixture &x) { s.readingColumnsByEngineerID(x.project, x.record); }},
        {"a recording's CSV", [&](const Fixture &x) { csvBytes([&](CsvWriter &w) {
             ZOVAHistoryModel h;
             h.historyRecordID = x.recording;
             ItemCsv::writeStoredRecording(store(), w, h, nullptr);
         }); }},
        {"a project record's CSV", [&](const Fixture &x) { csvBytes([&](CsvWriter &w) {
             ZOVAEngineerRecordModel r;
             r.engineerID = x.project;
             r.engineerRecordID = x.record;
             ItemCsv::writeStoredProjectRecord(store(), w, r, nullptr);
         }); }},
        {"a project's CSV", [&](const Fixture &x) { csvBytes([&](CsvWriter &w) {
             ZOVAEngineerModel p = s.getEngineerByEngineerID(x.project);
             ItemCsv::writeStoredProject(store(), w, p, nullptr);
         }); }},
    };
}

TEST_F(QueryPlanTest, NoCallForOneItemPassesOverEveryReading)
{
    const Fixture f = filledStore();
    ASSERT_GT(f.recording, 0);
    ASSERT_GT(f.record, 0);
    ZOVADBManager &s = store();
    // Loads of every item with its readings ("withAll") read the whole table on purpose
    // and are not here.
    std::vector<Call> calls = readingsOfOneItem(s);
    calls.insert(calls.end(), {
        {"one recording's header", [&](const Fixture &x) { s.getHistoryByHistoryRecordID(x.recording); }},
        {"the type filter", [&](const Fixture &) { s.getHistoryHeadersByRecordType(QStringLiteral("V")); }},
        {"the type filter's counts", [&](const Fixture &) { s.getReadingCountsByRecordType(QStringLiteral("V")); }},
        {"one project", [&](const Fixture &x) { s.getEngineerByEngineerID(x.project); }},
        {"a project's records", [&](const Fixture &x) { s.getEngineerRecordsByEngineerID(x.project); }},
        {"one preset", [&](const Fixture &x) { s.getToolById(x.preset); }},
        {"rename a reading", [&](const Fixture &) { s.modifyHistoryDetailValueNameByHistoryDetailID(3, QStringLiteral("n")); }},
        {"rename a project reading",
         [&](const Fixture &x) { s.modifyEngineerDetailValueNameByEngineerID(x.project, 120, QStringLiteral("n")); }},
        {"a record's function", [&](const Fixture &x) { s.modifyEnineerRecordFunction(QStringLiteral("DC"), x.record); }},
        {"store a project recording", [&](const Fixture &x) { s.addEngineerRecordDetails(x.project, x.record, readings(2)); }},
        {"delete a project record's readings",
         [&](const Fixture &x) { s.delHistoryDetailByEngineerIDAndEngineerRecID(x.project, x.record); }},
        {"delete a project record", [&](const Fixture &x) { s.delEngineerRecordWithEngineerRecordID(x.record); }},
        {"delete a project's readings", [&](const Fixture &x) { s.delHistoryDetailByEngineerID(x.project); }},
        {"delete a project", [&](const Fixture &x) { s.delEngineerWithEngineerID(x.project); }},
        {"delete a recording's readings", [&](const Fixture &x) { s.delHistoryDetailByRecordId(x.recording + 1); }},
        {"delete a recording", [&](const Fixture &x) { s.delHistoryByHistoryRecordID(x.recording); }},
    });
    sqlite3 *db = StoreTestAccess::writer().database()->sqliteHandle();
    for (const Call &call : calls) {
        SCOPED_TRACE(call.name);
        StatementTrace trace(db);
        call.run(f);
        const QStringList statements = trace.statements();
        EXPECT_FALSE(statements.isEmpty());
        for (const QString &sql : statements)
            EXPECT_EQ(readingScans(db, sql), QStringList()) << sql.toStdString();
    }
}

// A recording's readings are shown, exported and compared in the order they were taken:
// every statement that hands them out asks for that order, and the indexes give it without
// a sort or a pass over other readings.
TEST_F(QueryPlanTest, EveryReadOfOneItemsReadingsIsInReadingOrderWithoutASort)
{
    const Fixture f = filledStore();
    ASSERT_GT(f.recording, 0);
    ZOVADBManager &s = store();
    std::vector<Call> calls = readingsOfOneItem(s);
    calls.insert(calls.end(), {
        {"every recording with its readings", [&](const Fixture &) { s.getAllHistorywithAll(); }},
        {"every project with its readings", [&](const Fixture &) { s.getAllEngineerswithAll(); }},
        {"the bulk export", [&](const Fixture &) {
             QByteArray bytes;
             QBuffer buffer(&bytes);
             buffer.open(QIODevice::WriteOnly);
             BulkCsvBuilder builder(false, QLocale::c());
             builder.writeRecordings(store(), &buffer, {});
             builder.writeProjects(store(), &buffer, {});
         }},
    });
    static const QRegularExpression readingRows(
        QStringLiteral("^select (?!count|\\(select|min|max).*from tb_History_detail"),
        QRegularExpression::CaseInsensitiveOption);
    sqlite3 *db = StoreTestAccess::writer().database()->sqliteHandle();
    for (const Call &call : calls) {
        SCOPED_TRACE(call.name);
        StatementTrace trace(db);
        call.run(f);
        int reads = 0;
        for (const QString &sql : trace.statements()) {
            // One reading picked by its id (a load's owner) is no list of readings.
            if (!readingRows.match(sql.simplified()).hasMatch() || sql.contains(QStringLiteral("recordNumble FROM"))
                || sql.simplified().endsWith(QStringLiteral("where historyDetailRecordID = ?")))
                continue;
            ++reads;
            EXPECT_TRUE(sql.contains(QStringLiteral("historyDetailRecordID"), Qt::CaseInsensitive)
                        && sql.contains(QStringLiteral("order by"), Qt::CaseInsensitive))
                << "not in reading order: " << sql.toStdString();
            EXPECT_EQ(sorts(db, sql), QStringList()) << sql.toStdString();
        }
        EXPECT_GT(reads, 0) << "no read of readings seen";
    }
}

TEST_F(QueryPlanTest, AnOlderStoreGainsTheIndexesOnceWithItsReadingsKept)
{
    // A store as older versions left it: the tables alone.
    const Fixture f = filledStore();
    auto db = StoreTestAccess::writer().database();
    for (const QString &name : ZOVADBManager::indexNames())
        ASSERT_TRUE(db->executeUpdate(QStringLiteral("DROP INDEX %1").arg(name)));
    StoreService::instance().closeConnections();
    const QString path = ZOVADBManager::databaseFilePath();
    EXPECT_TRUE(RecordStoreCheck::indexesMissing(path));
    // Without them the readings of one recording are found by a pass over all of them.
    db = StoreTestAccess::writer().database();
    EXPECT_FALSE(readingScans(db->sqliteHandle(),
                              QStringLiteral("select * from tb_History_detail where historyRecordID = ?"))
                     .isEmpty());

    ASSERT_TRUE(store().createAllTableNeeded());
    EXPECT_FALSE(RecordStoreCheck::indexesMissing(path));
    EXPECT_EQ(store().getHistoryDetailByRecordId(f.recording).size(), 50u);
    EXPECT_EQ(store().getHistoryDetailByEngineerID(f.project, f.record).size(), 50u);
    EXPECT_EQ(rowCount(QStringLiteral("tb_History_detail")), 150);
    // Opening again builds nothing twice.
    ASSERT_TRUE(store().createAllTableNeeded());
    EXPECT_EQ(db->intForQuery(QStringLiteral("select count(*) from sqlite_master where type = 'index' and name like 'idx_%'")),
              int(ZOVADBManager::indexNames().size()));
}

TEST_F(QueryPlanTest, TheFullReadingIndexesOfTheVersionBeforeAreReplacedOnOpening)
{
    const Fixture f = filledStore();
    auto db = StoreTestAccess::writer().database();
    for (const QString &name : ZOVADBManager::indexNames())
        ASSERT_TRUE(db->executeUpdate(QStringLiteral("DROP INDEX %1").arg(name)));
    // As the version before made them: every reading in both.
    ASSERT_TRUE(db->executeUpdate(QStringLiteral(
        "CREATE INDEX idx_History_detail_historyRecordID ON tb_History_detail(historyRecordID)")));
    ASSERT_TRUE(db->executeUpdate(QStringLiteral(
        "CREATE INDEX idx_History_detail_engineer ON tb_History_detail(engineerID, engineerRecordID)")));
    StoreService::instance().closeConnections();
    const QString path = ZOVADBManager::databaseFilePath();
    EXPECT_TRUE(RecordStoreCheck::indexesMissing(path));

    ASSERT_TRUE(store().createIndexes());
    EXPECT_FALSE(RecordStoreCheck::indexesMissing(path));
    db = StoreTestAccess::writer().database();
    EXPECT_EQ(db->intForQuery(QStringLiteral("select count(*) from sqlite_master where type = 'index' and name in "
                                             "('idx_History_detail_historyRecordID', 'idx_History_detail_engineer')")),
              0);
    EXPECT_EQ(store().readingColumnsByRecordId(f.recording).size(), 50u);
    EXPECT_EQ(store().readingColumnsByEngineerID(f.project, f.record).size(), 50u);
    // The new indexes leave out the readings of the other kind, so a statement that does
    // not state the same condition cannot use them.
    EXPECT_FALSE(readingScans(db->sqliteHandle(),
                              QStringLiteral("select * from tb_History_detail where historyRecordID = ?"))
                     .isEmpty());
    EXPECT_FALSE(readingScans(db->sqliteHandle(),
                              QStringLiteral("select * from tb_History_detail where engineerID = ? and engineerRecordID = ?"))
                     .isEmpty());
}

} // namespace
