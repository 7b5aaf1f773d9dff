/*
 * Exercises the project side of the store against real SQLite tables: adding, loading, changing
 * and deleting projects, the records inside them and the readings inside those. The three levels
 * are tied by ids alone, so a test stores a project first, puts its id into the records, then
 * stores readings under the pair of project id and record id. Calls go through store(), with
 * rowCount() and the writer's database used where the tables themselves must be checked.
 * Expectations such as a first id of 1 need tables that start empty.
 */
#include "StoreService.h"
#include "ZOVADBManager.h"
#include "StoreTestSupport.h"
#include "LogCapture.h"
#include "ZOVAEngineerDAO.h"

#include <gtest/gtest.h>

#include <functional>

using namespace StoreTest;

namespace {

// Leaves engineerRecordArray unset, so a test that wants records stored along with the project
// must fill it. The picture text joins the name and the time: "a" gives "a_2026-12-12 08:00:00".
ZOVAEngineerModel project(const QString &name)
{
    ZOVAEngineerModel m;
    m.engineerCreateTime = QStringLiteral("2026-12-12 08:00:00");
    m.engineerModifyTime = QStringLiteral("2026-12-12 08:00:00");
    m.engineerIntroduction = QStringLiteral("about ") + name;
    m.engineerName = name;
    m.engineerPicture = name + QStringLiteral("_2026-12-12 08:00:00");
    m.projectRecordCount = QStringLiteral("0");
    return m;
}

// The owner id is taken as given and need not belong to a stored project, which the round trip
// test relies on with its id 9.
ZOVAEngineerRecordModel record(int32_t engineerID, const QString &name)
{
    ZOVAEngineerRecordModel m;
    m.engineerID = engineerID;
    m.engineerRecordName = name;
    m.engineerRecordPicture = QStringLiteral(" ");
    m.engineerRecordNote = QStringLiteral("note");
    m.engineerRecordType = QString();
    m.engineerRecTime = QStringLiteral("2026-12-12 08:00:00");
    m.engineerRecordSize = QStringLiteral("5");
    m.engineerRecordRate = QStringLiteral(" ");
    m.engineerRecGPS = QStringLiteral("Main Street 1");
    m.engineerRecordFunction = QString();
    m.engineerRecordCount = QStringLiteral("0");
    return m;
}

class ZOVAEngineerDAOTest : public TablesTest {};

TEST_F(ZOVAEngineerDAOTest, ProjectRoundTripsWithItsRecordsKeepingTheirIds)
{
    ZOVAEngineerModel p = project(QStringLiteral("site"));
    p.engineerRecordArray = std::vector<ZOVAEngineerRecordModel>{record(9, QStringLiteral("kept id"))};
    const int32_t id = store().addEngineerWithModel(p);
    ASSERT_EQ(id, 1);
    // The records keep the project id they carry (9), not the new one.
    EXPECT_TRUE(store().getEngineerByEngineerID(id).engineerRecordArray->empty());
    ASSERT_EQ(store().getEngineerRecordsByEngineerID(9).size(), 1u);

    // A project that is found loads with a list even when no record belongs to it, so the expected
    // model needs an emplaced empty list as well as the new id before the two compare equal.
    const ZOVAEngineerModel loaded = store().getEngineerByEngineerID(id);
    ZOVAEngineerModel expected = project(QStringLiteral("site"));
    expected.engineerID = id;
    expected.engineerRecordArray.emplace();
    EXPECT_EQ(loaded, expected);
    // Reads the column directly, because its name is spelled differently from the field
    // engineerCreateTime and a match through the model alone would not show which column holds the
    // text.
    EXPECT_EQ(StoreService::instance().writer().database()->stringForQuery(QStringLiteral("select engineerCreatTime from tb_Engineer")),
              QStringLiteral("2026-12-12 08:00:00"));

    // Without a text both setters return false; with one they return true, and the reload below
    // shows the new values.
    EXPECT_FALSE(store().modifyEngineerModifyDate(id, std::nullopt));
    EXPECT_TRUE(store().modifyEngineerModifyDate(id, QStringLiteral("2026-12-13 09:00:00")));
    EXPECT_FALSE(store().modifyEngineerRecordCount(id, std::nullopt));
    EXPECT_TRUE(store().modifyEngineerRecordCount(id, QStringLiteral("3")));
    const ZOVAEngineerModel changed = store().getEngineerByEngineerID(id);
    EXPECT_EQ(changed.engineerModifyTime, QStringLiteral("2026-12-13 09:00:00"));
    EXPECT_EQ(changed.projectRecordCount, QStringLiteral("3"));
}

TEST_F(ZOVAEngineerDAOTest, MissingProjectHasNoListEmptyProjectAnEmptyOne)
{
    // An unset list is how a caller tells a missing project from one that is stored but has no
    // records.
    const ZOVAEngineerModel missing = store().getEngineerByEngineerID(5);
    EXPECT_EQ(missing, ZOVAEngineerModel());
    EXPECT_FALSE(missing.engineerRecordArray);
    const int32_t id = store().addEngineerWithModel(project(QStringLiteral("empty")));
    ASSERT_TRUE(store().getEngineerByEngineerID(id).engineerRecordArray);
    EXPECT_TRUE(store().getEngineerByEngineerID(id).engineerRecordArray->empty());
}

TEST_F(ZOVAEngineerDAOTest, DeleteRemovesReadingsRecordsAndProjectTogether)
{
    const int32_t a = store().addEngineerWithModel(project(QStringLiteral("a")));
    const int32_t b = store().addEngineerWithModel(project(QStringLiteral("b")));
    const int32_t ra = store().addEngineerRecordWithModel(record(a, QStringLiteral("ra")));
    const int32_t rb = store().addEngineerRecordWithModel(record(b, QStringLiteral("rb")));
    ASSERT_TRUE(store().addEngineerRecordDetails(a, ra, readings(4)));
    ASSERT_TRUE(store().addEngineerRecordDetails(b, rb, readings(2)));
    // Six readings are stored, four for a and two for b. Deleting a must take its four readings
    // and its record, and leave b's record and two readings as they were.
    EXPECT_TRUE(store().delEngineerWithEngineerID(a));
    EXPECT_EQ(store().getAllEngineers().size(), 1u);
    EXPECT_TRUE(store().getEngineerRecordsByEngineerID(a).empty());
    EXPECT_EQ(store().getEngineerRecordsByEngineerID(b).front().engineerRecordID, rb);
    EXPECT_EQ(rowCount(QStringLiteral("tb_History_detail")), 2); // only project b's readings
    EXPECT_EQ(store().getHistoryDetailByEngineerID(b, rb).size(), 2u);
    // The caller's own reading delete that follows finds nothing left and still succeeds.
    EXPECT_TRUE(store().delHistoryDetailByEngineerID(a));
    EXPECT_EQ(rowCount(QStringLiteral("tb_History_detail")), 2);
}

// The last step of a delete fails; the steps before it must not stay done.
TEST_F(ZOVAEngineerDAOTest, AFailedDeleteKeepsTheProjectItsRecordsAndReadings)
{
    // One kind of delete. Both ids are passed to remove so that a single loop can run either kind;
    // the project delete ignores the record id.
    struct Case
    {
        const char *name;
        const char *refusingTable;
        std::function<bool(int32_t project, int32_t record)> remove;
    };
    const Case cases[] = {
        {"a project", "tb_Engineer", [](int32_t p, int32_t) { return store().delEngineerWithEngineerID(p); }},
        {"a project record", "tb_Engineer_record",
         [](int32_t p, int32_t r) { return store().delEngineerRecordWithReadings(p, r); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The second pass runs on the same tables as the first, so the checks use the returned ids
        // and not fixed numbers.
        const int32_t a = store().addEngineerWithModel(project(QStringLiteral("a")));
        const int32_t ra = store().addEngineerRecordWithModel(record(a, QStringLiteral("ra")));
        ASSERT_TRUE(store().addEngineerRecordDetails(a, ra, readings(4)));
        // RAISE(ABORT) undoes only the statement that hit it and leaves an open transaction open,
        // so the earlier steps come back only if the store rolls back itself. A temp trigger
        // exists only on the connection that made it, hence the writer's database. It fires per
        // row, so the table must hold a row to delete.
        ASSERT_TRUE(StoreService::instance().writer().database()->executeUpdate(
            QStringLiteral("CREATE TEMP TRIGGER keep BEFORE DELETE ON %1 BEGIN SELECT RAISE(ABORT, 'kept'); END")
                .arg(QLatin1String(c.refusingTable))));
        LogCapture log;
        EXPECT_FALSE(c.remove(a, ra));
        EXPECT_TRUE(log.contains(QStringLiteral("kept")));
        EXPECT_EQ(store().getEngineerByEngineerID(a).engineerID, a);
        ASSERT_EQ(store().getEngineerRecordsByEngineerID(a).size(), 1u);
        EXPECT_EQ(store().getHistoryDetailByEngineerID(a, ra).size(), 4u);
        // A transaction left open here would take in the statements that follow, so the failed
        // delete must have ended its own.
        EXPECT_FALSE(StoreService::instance().writer().database()->inTransaction());

        // Dropping the trigger lets the same delete be tried again, and frees the name for the
        // next case, which creates its own "keep".
        ASSERT_TRUE(StoreService::instance().writer().database()->executeUpdate(QStringLiteral("DROP TRIGGER temp.keep")));
        EXPECT_TRUE(c.remove(a, ra));
        EXPECT_TRUE(store().getHistoryDetailByEngineerID(a, ra).empty());
        EXPECT_TRUE(store().getEngineerRecordsByEngineerID(a).empty());
    }
}

TEST_F(ZOVAEngineerDAOTest, AllWithEverythingNestsRecordsAndReadings)
{
    const int32_t a = store().addEngineerWithModel(project(QStringLiteral("a")));
    const int32_t b = store().addEngineerWithModel(project(QStringLiteral("b")));
    // Records are added in the order a, b, a, so nesting that merely followed the order of the
    // rows would put r3 under the wrong project.
    const int32_t r1 = store().addEngineerRecordWithModel(record(a, QStringLiteral("r1")));
    const int32_t r2 = store().addEngineerRecordWithModel(record(b, QStringLiteral("r2")));
    const int32_t r3 = store().addEngineerRecordWithModel(record(a, QStringLiteral("r3")));
    ASSERT_TRUE(store().addEngineerRecordDetails(a, r1, readings(3)));
    ASSERT_TRUE(store().addEngineerRecordDetails(b, r2, readings(12005)));
    // An empty batch is accepted, and the record later loads with an empty readings list, not an
    // unset one.
    ASSERT_TRUE(store().addEngineerRecordDetails(a, r3, {}));

    const auto all = store().getAllEngineerswithAll();
    ASSERT_EQ(all.size(), 2u);
    ASSERT_EQ(all[0].engineerRecordArray->size(), 2u);
    EXPECT_EQ((*all[0].engineerRecordArray)[0].engineerRecordID, r1);
    EXPECT_EQ((*all[0].engineerRecordArray)[0].engineerRecDataArray->size(), 3u);
    EXPECT_EQ((*all[0].engineerRecordArray)[1].engineerRecordID, r3);
    EXPECT_TRUE((*all[0].engineerRecordArray)[1].engineerRecDataArray->empty());
    ASSERT_EQ(all[1].engineerRecordArray->size(), 1u);
    EXPECT_EQ((*all[1].engineerRecordArray)[0].engineerRecDataArray->size(), 12005u);
    // The record was stored with the count "0"; adding the readings replaced that text with the
    // number stored.
    EXPECT_EQ((*all[1].engineerRecordArray)[0].engineerRecordCount, QStringLiteral("12005"));
    EXPECT_FALSE(store().getAllEngineers().front().engineerRecordArray);
}

} // namespace
