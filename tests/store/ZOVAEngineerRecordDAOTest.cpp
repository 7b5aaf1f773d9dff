/*
 * Checks how single records of a project are stored, changed, listed and deleted, and how readings
 * are recorded into them. Readings sit in their own table and belong to a record only through
 * project id and record id together. The plain lists leave the readings unset, while the "withAll"
 * form fills them. Recording writes both the readings and the record's count text, and these must
 * change together or not at all.
 */
#include "StoreService.h"
#include "ZOVADBManager.h"
#include "StoreTestSupport.h"
#include "ZOVAEngineerRecordDAO.h"

#include <gtest/gtest.h>

using namespace StoreTest;

namespace {

// Sets no readings list and no note, time, rate or place; those stay as the model's defaults.
ZOVAEngineerRecordModel record(int32_t engineerID, const QString &name)
{
    ZOVAEngineerRecordModel m;
    m.engineerID = engineerID;
    m.engineerRecordName = name;
    m.engineerRecordPicture = QStringLiteral(" ");
    m.engineerRecordType = QString();
    m.engineerRecordFunction = QString();
    m.engineerRecordCount = QStringLiteral("0");
    m.engineerRecordSize = QStringLiteral("5");
    return m;
}

class ZOVAEngineerRecordDAOTest : public TablesTest {};

TEST_F(ZOVAEngineerRecordDAOTest, RecordRoundTripsAndNewestIdIsItsOwn)
{
    // Twelve earlier rows make the next id 13, so it cannot be mixed up with the project id 1 or
    // with the id of a first row.
    fillRows(QStringLiteral("INSERT INTO tb_Engineer_record(engineerID) SELECT 1 FROM n"), 12);
    ZOVAEngineerRecordModel r = record(1, QStringLiteral("thirteen"));
    r.engineerRecordNote.reset();
    const int32_t id = store().addEngineerRecordWithModel(r);
    EXPECT_EQ(id, 13);
    EXPECT_EQ(store().getAllEngineerRecords().back().engineerRecordID, 13);
    ZOVAEngineerRecordModel expected = r;
    expected.engineerRecordID = 13;
    EXPECT_EQ(store().getEngineerRecordsByEngineerID(1).back(), expected);
    auto db = StoreService::instance().writer().database();
    // engineerID binds as a number, everything else as text.
    EXPECT_EQ(db->stringForQuery(QStringLiteral("select typeof(engineerID) || typeof(engineerRecordSize) || "
                                                "typeof(engineerRecordType) || typeof(engineerRecordNote) from "
                                                "tb_Engineer_record where engineerRecordID = 13")),
              QStringLiteral("integertexttextnull"));
}

TEST_F(ZOVAEngineerRecordDAOTest, ModifyFunctionAndCountOnlyWithAText)
{
    const int32_t id = store().addEngineerRecordWithModel(record(1, QStringLiteral("r")));
    // The text comes first and the id second here, the reverse of the project's
    // modifyEngineerRecordCount.
    EXPECT_FALSE(store().modifyEnineerRecordFunction(std::nullopt, id));
    EXPECT_TRUE(store().modifyEnineerRecordFunction(QStringLiteral("AC"), id));
    EXPECT_FALSE(store().modifyEnineerRecordCount(std::nullopt, id));
    const auto r = store().getEngineerRecordsByEngineerID(1).front();
    EXPECT_EQ(r.engineerRecordFunction, QStringLiteral("AC"));
    // The refused call must leave the count as it was stored, not clear it.
    EXPECT_EQ(r.engineerRecordCount, QStringLiteral("0"));
}

TEST_F(ZOVAEngineerRecordDAOTest, WithAllGivesEachRecordOnlyItsOwnReadings)
{
    const int32_t r1 = store().addEngineerRecordWithModel(record(1, QStringLiteral("r1")));
    const int32_t r2 = store().addEngineerRecordWithModel(record(1, QStringLiteral("r2")));
    ASSERT_TRUE(store().addEngineerRecordDetails(1, r1, readings(3, QStringLiteral("r1"))));
    ASSERT_TRUE(store().addEngineerRecordDetails(1, r2, readings(2, QStringLiteral("r2"))));
    // These seven readings share the record id r1 but belong to project 2. A load that matched on
    // the record id alone would give r1 ten readings instead of three.
    ASSERT_TRUE(store().addEngineerRecordDetails(2, r1, readings(7, QStringLiteral("other project"))));
    const auto list = store().getEngineerRecordsByEngineerIDwithAll(1);
    ASSERT_EQ(list.size(), 2u);
    ASSERT_EQ(list[0].engineerRecDataArray->size(), 3u);
    ASSERT_EQ(list[1].engineerRecDataArray->size(), 2u);
    EXPECT_EQ(list[0].engineerRecDataArray->front().valueName, QStringLiteral("r1_1"));
    EXPECT_EQ(list[1].engineerRecDataArray->front().valueName, QStringLiteral("r2_1"));
    EXPECT_FALSE(store().getEngineerRecordsByEngineerID(1).front().engineerRecDataArray);
}

TEST_F(ZOVAEngineerRecordDAOTest, ArrayStoresAllInOrderAndDeletesTouchOnlyTheirRows)
{
    // The array form reports only success, so the ids are read back from the full list, which also
    // shows that the order was kept.
    ASSERT_TRUE(store().addEngineerRecordWithArray({record(1, QStringLiteral("a")), record(1, QStringLiteral("b")),
                                                    record(2, QStringLiteral("c"))}));
    const auto all = store().getAllEngineerRecords();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].engineerRecordName, QStringLiteral("b"));
    ASSERT_TRUE(store().addEngineerRecordDetails(1, all[0].engineerRecordID, readings(2)));
    // This delete takes the record row alone and leaves its two readings behind, unlike
    // delEngineerRecordWithReadings, which takes both.
    EXPECT_TRUE(store().delEngineerRecordWithEngineerRecordID(all[0].engineerRecordID));
    EXPECT_EQ(store().getAllEngineerRecords().size(), 2u);
    EXPECT_EQ(rowCount(QStringLiteral("tb_History_detail")), 2); // removed by the caller
    // Only b is still left in project 1, so this removes one row and c of project 2 stays.
    EXPECT_TRUE(store().delEngineerRecordWithEngineerID(1));
    EXPECT_EQ(store().getAllEngineerRecords().size(), 1u);
}

TEST_F(ZOVAEngineerRecordDAOTest, RecordingIntoARecordIsAllOrNothing)
{
    const int32_t id = store().addEngineerRecordWithModel(record(1, QStringLiteral("r")));
    auto db = StoreService::instance().writer().database();
    // Only a reading numbered 500 is refused. The batch of ten contains that number and the batch
    // of five does not, so one trigger serves both the failing and the passing call.
    ASSERT_TRUE(db->executeUpdate(QStringLiteral(
        "CREATE TEMP TRIGGER refuse BEFORE INSERT ON tb_History_detail WHEN NEW.recordNumble = 500 "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    EXPECT_FALSE(store().addEngineerRecordDetails(1, id, readings(10)));
    // Count text and readings are both checked, since a half-done recording could leave either one
    // changed.
    EXPECT_EQ(store().getEngineerRecordsByEngineerID(1).front().engineerRecordCount, QStringLiteral("0"));
    EXPECT_EQ(rowCount(QStringLiteral("tb_History_detail")), 0);
    // The trigger is still in place; this call passes because none of its readings is refused,
    // which also shows that the failure before it did not block later writes.
    EXPECT_TRUE(store().addEngineerRecordDetails(1, id, readings(5)));
    EXPECT_EQ(store().getEngineerRecordsByEngineerID(1).front().engineerRecordCount, QStringLiteral("5"));
}

} // namespace
