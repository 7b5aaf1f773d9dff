/*
 * Exercises the DAO in two ways: its static helpers are compared as plain text, and its reads and
 * writes run on tb_Alarm_record through the store writer's database. The helpers turn column
 * dictionaries into the name, placeholder and assignment lists that SQL statements need. The later
 * tests insert, update, delete and page real rows, and capture the log to tell a skipped write
 * from one that SQLite refused. Expected ids count up from 1, so each test relies on starting with
 * an empty table.
 */
#include "StoreService.h"
#include "ZOVADBManager.h"
#include "BaseDao.h"
#include "LogCapture.h"
#include "StoreTestSupport.h"

#include <gtest/gtest.h>

using namespace StoreTest;

namespace {

class BaseDaoTest : public TablesTest
{
protected:
    // Initialised after the TablesTest base is constructed but before SetUp runs, so the writer
    // must already be able to hand out its database by then.
    BaseDao dao{StoreService::instance().writer().database()};
};

TEST_F(BaseDaoTest, BuildsPlaceholderColumnAndSetLists)
{
    EXPECT_EQ(BaseDao::filterParamsCount(3), QStringLiteral("?,?,?"));
    EXPECT_EQ(BaseDao::filterParamsCount(1), QStringLiteral("?"));
    EXPECT_EQ(BaseDao::filterParamsCount(0), QString());
    // "b" stands before "a" on purpose: the lists must keep the order given, not sort it, because
    // values are bound to placeholders by position.
    const FMColumnValues dict = {{QStringLiteral("b"), 1}, {QStringLiteral("a"), QStringLiteral("x")}};
    const auto columns = BaseDao::filterColumsFromDictionary(dict);
    ASSERT_TRUE(columns);
    EXPECT_EQ(columns->first, QStringLiteral("b,a"));
    EXPECT_EQ(columns->second, QVariantList({1, QStringLiteral("x")}));
    EXPECT_EQ(BaseDao::filterUpdateColumsFromDictionary(dict)->first, QStringLiteral("b = ?,a = ?"));
    // No columns gives no result at all instead of empty text, so a caller can stop before
    // building a statement.
    EXPECT_FALSE(BaseDao::filterColumsFromDictionary({}));
    EXPECT_FALSE(BaseDao::filterUpdateColumsFromDictionary({}));
    EXPECT_EQ(BaseDao::filterUpdateColumns({QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral("a = ?,b = ?"));
    EXPECT_EQ(BaseDao::SQL(QStringLiteral("100% sure")), QStringLiteral("100% sure"));
    EXPECT_EQ(BaseDao::SQLInTableInColumn(QStringLiteral("DELETE FROM %1 WHERE %2 = ?"), QStringLiteral("t"),
                                          QStringLiteral("c")),
              QStringLiteral("DELETE FROM t WHERE c = ?"));
}

TEST_F(BaseDaoTest, InsertNamesOnlyItsColumnsAndEmptyDictionariesDoNothing)
{
    LogCapture log;
    const int64_t id = dao.insertReturningRowId({{QStringLiteral("alarmName"), QStringLiteral("n")},
                                                 {QStringLiteral("alarmMin"), 1},
                                                 {QStringLiteral("alarmMax"), 2}},
                                                QStringLiteral("tb_Alarm_record"));
    EXPECT_EQ(id, 1);
    auto db = StoreService::instance().writer().database();
    // typeof tells a real NULL from an empty string, which would answer "text".
    EXPECT_EQ(db->stringForQuery(QStringLiteral("select typeof(alarmType) from tb_Alarm_record")), QStringLiteral("null"));
    EXPECT_FALSE(dao.insertInTable({}, QStringLiteral("tb_Alarm_record")));
    EXPECT_FALSE(dao.updateWhereIsInTable({}, QStringLiteral("alarmID"), 1, QStringLiteral("tb_Alarm_record")));
    // The silent log shows that the two refusals above were not failed statements; a failed one is
    // logged, as the next test checks.
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(rowCount(QStringLiteral("tb_Alarm_record")), 1);

    EXPECT_TRUE(dao.insertValuesInTable({QStringLiteral("alarmName")}, {QStringLiteral("second")},
                                        QStringLiteral("tb_Alarm_record")));
    // Id 2 is the row inserted just above.
    EXPECT_TRUE(dao.updateWhereIsInTable({{QStringLiteral("alarmType"), QStringLiteral("AC A")}},
                                         QStringLiteral("alarmID"), 2, QStringLiteral("tb_Alarm_record")));
    EXPECT_EQ(dao.queryAll(QStringLiteral("tb_Alarm_record")).at(1).value(QStringLiteral("alarmType")).toString(),
              QStringLiteral("AC A"));
}

TEST_F(BaseDaoTest, WriteFailuresAreLoggedAndReported)
{
    LogCapture log;
    EXPECT_EQ(dao.insertReturningRowId({{QStringLiteral("nope"), 1}}, QStringLiteral("tb_Alarm_record")), -1);
    EXPECT_FALSE(dao.removeIsInTable(QStringLiteral("nope"), 1, QStringLiteral("tb_Alarm_record")));
    EXPECT_TRUE(log.contains(QStringLiteral("Err 1: table tb_Alarm_record has no column named nope")));
    // The statement is logged with its placeholder, not the bound value.
    EXPECT_TRUE(log.contains(QStringLiteral("sql DELETE FROM tb_Alarm_record WHERE nope = ?")));
}

TEST_F(BaseDaoTest, PagedQueryStopsAtThePageAndKeepsIdOrder)
{
    // One row more than a page: page 0 holds ids 1 to 10000, and page 1 skips 1 * 10000 rows,
    // leaving only a10001.
    fillRows(QStringLiteral("INSERT INTO tb_Alarm_record(alarmName) SELECT 'a' || i FROM n"), 10001);
    const FMRows page = dao.queryByConfitionCurrentPagePageSize(QStringLiteral("select * from tb_Alarm_record"), 0,
                                                                BaseDao::kPageSize);
    ASSERT_EQ(page.size(), 10000);
    EXPECT_EQ(page.front().value(QStringLiteral("alarmID")).toInt(), 1);
    EXPECT_EQ(page.back().value(QStringLiteral("alarmID")).toInt(), 10000);
    const FMRows second = dao.query(QStringLiteral("tb_Alarm_record"), 1, 10000);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second.front().value(QStringLiteral("alarmName")).toString(), QStringLiteral("a10001"));
    EXPECT_EQ(dao.queryAll(QStringLiteral("tb_Alarm_record")).size(), 10001);
    // A failed query also gives an empty list, so the result alone can't tell it from a table
    // without rows.
    EXPECT_TRUE(dao.queryByConfition(QStringLiteral("select * from missing")).isEmpty());
}

} // namespace
