/*
 * Stores readings in tb_History_detail through the writer's DAO and loads them back by recording,
 * by project or as the whole table. Ids come from the database, so expected models are patched
 * with the id and owner the row should have received before they are compared. Several tests name
 * ids such as 1 or 4 outright and therefore need the table to start empty. Rows stay within a
 * test, so later steps count on what earlier ones inserted.
 */
#include "StoreService.h"
#include "ZOVADBManager.h"
#include "StoreTestSupport.h"
#include "ZOVAHistoryDetailDAO.h"

#include <gtest/gtest.h>

using namespace StoreTest;

namespace {

class ZOVAHistoryDetailDAOTest : public TablesTest
{
protected:
    // Bound while the fixture is constructed, which googletest does before SetUp; a test therefore
    // keeps using this one DAO object throughout.
    ZOVAHistoryDetailDAO &dao = StoreService::instance().writer().historyDetailDAO();
};

TEST_F(ZOVAHistoryDetailDAOTest, ReadingRoundTripsEveryPropertyIncludingAbsentTexts)
{
    ZOVAHistoryDetailModel m = reading(0);
    m.value = 1.1f;
    m.historyRecordID = 3;
    m.valueName.reset();
    ASSERT_TRUE(dao.addHistoryDetail(m));
    auto db = StoreService::instance().writer().database();
    // SQLite's typeof gives 'null' only for a real NULL; an empty text would give 'text', so this
    // tells absent from empty in the row itself.
    EXPECT_EQ(db->stringForQuery(QStringLiteral("select typeof(valueName) from tb_History_detail")), QStringLiteral("null"));
    // The float is stored as its exact double and loads back as the same float.
    EXPECT_EQ(db->doubleForQuery(QStringLiteral("select value from tb_History_detail")), 1.10000002384185791015625);
    const auto loaded = dao.getHistoryDetailByRecordId(3);
    ASSERT_EQ(loaded.size(), 1u);
    ZOVAHistoryDetailModel expected = m;
    // The list holds the id the database gave, not one from the model: the first row of an empty
    // table gets 1.
    expected.historyDetailRecordID = 1;
    EXPECT_EQ(loaded[0], expected);
}

TEST_F(ZOVAHistoryDetailDAOTest, OverRangeAndHostileTextsAreStoredAsData)
{
    std::vector<ZOVAHistoryDetailModel> list = readings(6);
    list[0].value = 100000.0f;
    list[0].valueExtra = QStringLiteral("OL");
    list[1].value = -100000.0f;
    list[1].valueExtra = QStringLiteral("-OL");
    // Its quotes would end a literal if the text were pasted into the statement; it comes back
    // unchanged only when treated as a value.
    list[2].valueName = QStringLiteral("x' OR '1'='1");
    // The length 6 is passed because fromUtf16 would otherwise stop at the zero and keep only
    // "nul".
    list[3].valueName = QString::fromUtf16(u"nul\0in", 6);
    // The first character lies beyond 16 bits: two UTF-16 units, four UTF-8 bytes.
    list[4].valueName = QString::fromUtf16(u"\U0001F600 \u03A9");
    list[5].valueUnit = QString();      // present but empty ...
    list[5].valueType.reset();          // ... and absent stay different
    for (auto &m : list)
        m.historyRecordID = 1;
    ASSERT_TRUE(dao.addHistoryDetailWithArr(list));
    const auto loaded = dao.getHistoryDetailByRecordId(1);
    ASSERT_EQ(loaded.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        ZOVAHistoryDetailModel expected = list[i];
        expected.historyDetailRecordID = int32_t(i + 1);
        EXPECT_EQ(loaded[i], expected) << i;
    }
    EXPECT_TRUE(loaded[5].valueUnit.has_value());
    EXPECT_FALSE(loaded[5].valueType.has_value());
}

// Readings are stored in groups of several per statement and the rest one by one: around
// a group's size every reading still lands whole, in order, with the owner it was given.
TEST_F(ZOVAHistoryDetailDAOTest, ListsOfAnyLengthAreStoredWholeAndInOrder)
{
    int32_t owner = 0;
    // 49, 50 and 51 sit just below, at and just above a group of 50; 123 then makes two groups and
    // 23 single readings.
    for (const int count : {1, 49, 50, 51, 123}) {
        SCOPED_TRACE(count);
        std::vector<ZOVAHistoryDetailModel> list = readings(count);
        const QString sharedUnit = QStringLiteral("mV"); // one string for many readings, as a recording has
        for (int i = 0; i < count; ++i) {
            ZOVAHistoryDetailModel &m = list[size_t(i)];
            // Quarters are exact in a float, so the values compare equal without a tolerance.
            m.value = float(i) - 0.25f;
            // The steps 7, 5, 3 and 11 share no factor, so absent, empty, shared and quoted texts
            // meet in changing combinations within a group.
            if (i % 7 == 3)
                m.valueName.reset();
            if (i % 5 == 1)
                m.valueExtra = QString();
            if (i % 3 == 0)
                m.valueUnit = sharedUnit;
            if (i % 11 == 4)
                m.valueType = QStringLiteral("\u6D4B, \"%1\"").arg(i);
        }
        // Rows of earlier counts stay in the table, so each list gets an owner of its own, 1 to 5,
        // to be loaded by.
        ++owner;
        ASSERT_TRUE(dao.addHistoryDetailWithOwner(list, owner, -1, -1));
        // Ids run on across the lists: from an empty table they start at 1, 2, 51, 101 and 152.
        // Taking the lowest one lets the loop below demand consecutive ids in list order.
        const int firstId = StoreService::instance().writer().database()->intForQuery(
            QStringLiteral("select min(historyDetailRecordID) from tb_History_detail where historyRecordID = ?"), {owner});
        const auto loaded = dao.getHistoryDetailByRecordId(owner);
        ASSERT_EQ(loaded.size(), list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            ZOVAHistoryDetailModel expected = list[i];
            expected.historyDetailRecordID = firstId + int32_t(i);
            expected.historyRecordID = owner;
            EXPECT_EQ(loaded[i], expected) << i;
        }
    }
}

TEST_F(ZOVAHistoryDetailDAOTest, ProjectReadingsLoadByBothIdsAndRenameAndDelete)
{
    // The -1 means no recording owns these readings. The three calls take ids 1 to 3, 4 to 5 and 6
    // to 9, which the steps below rely on.
    ASSERT_TRUE(dao.addHistoryDetailWithOwner(readings(3, QStringLiteral("r1")), -1, 5, 1));
    ASSERT_TRUE(dao.addHistoryDetailWithOwner(readings(2, QStringLiteral("r2")), -1, 5, 2));
    ASSERT_TRUE(dao.addHistoryDetailWithOwner(readings(4, QStringLiteral("other")), -1, 6, 1));
    const auto r1 = dao.getHistoryDetailByEngineerID(5, 1);
    ASSERT_EQ(r1.size(), 3u);
    EXPECT_EQ(r1[0].historyRecordID, -1);
    EXPECT_EQ(r1[0].engineerID, 5);
    EXPECT_EQ(r1[0].engineerRecordID, 1);

    EXPECT_TRUE(dao.modifyEngineerDetailValueNameByEngineerID(5, 1, QStringLiteral("renamed")));
    for (const auto &m : dao.getHistoryDetailByEngineerID(5, 1))
        EXPECT_EQ(m.valueName, QStringLiteral("renamed"));
    EXPECT_EQ(dao.getHistoryDetailByEngineerID(5, 2)[0].valueName, QStringLiteral("r2_1"));
    EXPECT_FALSE(dao.modifyHistoryDetailValueNameByHistoryDetailID(1, std::nullopt));
    // Id 4 is the first reading of project 5, record 2, as the first call used up 1 to 3.
    EXPECT_TRUE(dao.modifyHistoryDetailValueNameByHistoryDetailID(4, QStringLiteral("one")));
    EXPECT_EQ(dao.getHistoryDetailByEngineerID(5, 2)[0].valueName, QStringLiteral("one"));

    EXPECT_TRUE(dao.delHistoryDetailByEngineerIDAndEngineerRecID(5, 2));
    EXPECT_TRUE(dao.getHistoryDetailByEngineerID(5, 2).empty());
    EXPECT_EQ(dao.getHistoryDetailByEngineerID(5, 1).size(), 3u);
    EXPECT_TRUE(dao.delHistoryDetailByEngineerID(5));
    // Of nine readings, two went with record 2 and three with the rest of project 5; the four of
    // project 6 remain, although they share record id 1.
    EXPECT_EQ(rowCount(QStringLiteral("tb_History_detail")), 4);
}

TEST_F(ZOVAHistoryDetailDAOTest, EmptyListStoresNothingAndTheWholeTableListIsCapped)
{
    EXPECT_TRUE(dao.addHistoryDetailWithArr({}));
    EXPECT_EQ(rowCount(QStringLiteral("tb_History_detail")), 0);
    // One row more than the cap of 10000, so the cut shows.
    fillRows(QStringLiteral("INSERT INTO tb_History_detail(historyRecordID, value) SELECT 1, i FROM n"), 10001);
    const auto all = dao.getAllDetail();
    ASSERT_EQ(all.size(), 10000u);
    // The list is cut at its end: the lowest ids are kept and row 10001 is dropped. Loading by
    // recording has no such cap.
    EXPECT_EQ(all.back().historyDetailRecordID, 10000);
    EXPECT_EQ(dao.getHistoryDetailByRecordId(1).size(), 10001u);
}

} // namespace
