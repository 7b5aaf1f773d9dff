/*
 * Checks recordings: a header row plus its readings, stored together or apart, then loaded by id,
 * listed by type, counted and deleted. Readings are found by the header id they carry, so which
 * call sets that id decides whether they load with the header. An unset readings list means that
 * the header was not found or that readings were not asked for; an empty list means that there are
 * none. Deleting covers both tables in one step that either completes or changes nothing.
 */
#include "StoreService.h"
#include "ZOVADBManager.h"
#include "LogCapture.h"
#include "StoreTestSupport.h"
#include "ZOVAHistoryDAO.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace StoreTest;

namespace {

class ZOVAHistoryDAOTest : public TablesTest {};

TEST_F(ZOVAHistoryDAOTest, StoresARecordingWholeAndLoadsEveryReadingBack)
{
    ZOVAHistoryModel h = header(QStringLiteral("big"), QStringLiteral("V"), 12000);
    const auto list = readings(12000, QStringLiteral("big"));
    const int32_t id = store().addHistoryWithDetails(h, list);
    ASSERT_EQ(id, 1);

    // The fields are compared one by one because the loaded model also carries its stored id and
    // the readings.
    const ZOVAHistoryModel loaded = store().getHistoryByHistoryRecordID(id);
    EXPECT_EQ(loaded.historyRecordID, id);
    EXPECT_EQ(loaded.recordName, h.recordName);
    EXPECT_EQ(loaded.recordMode, h.recordMode);
    EXPECT_EQ(loaded.sampleRate, h.sampleRate);
    EXPECT_EQ(loaded.sampleSize, 5);
    EXPECT_EQ(loaded.recordDate, h.recordDate);
    EXPECT_EQ(loaded.gps, h.gps);
    EXPECT_EQ(loaded.recordType, h.recordType);
    EXPECT_EQ(loaded.recordFunction, h.recordFunction);
    EXPECT_EQ(loaded.historyRecordCount, QStringLiteral("12000"));
    // Past 10000 too: readings are never capped, and keep insertion order and ids.
    ASSERT_TRUE(loaded.historyDetailArray);
    ASSERT_EQ(loaded.historyDetailArray->size(), 12000u);
    // Steps of 997 sample 13 of the 12000 readings, from index 0 to 11964, so the last two samples
    // lie beyond 10000.
    for (size_t i = 0; i < list.size(); i += 997) {
        const ZOVAHistoryDetailModel &m = (*loaded.historyDetailArray)[i];
        // Reading ids start at 1 in the empty table, so index 997 must hold id 998 if the order
        // was kept.
        EXPECT_EQ(m.historyDetailRecordID, int32_t(i + 1));
        // addHistoryWithDetails gives the readings the id of the new header. Both project ids stay
        // -1, since these readings belong to no project.
        EXPECT_EQ(m.historyRecordID, id);
        EXPECT_EQ(m.engineerID, -1);
        EXPECT_EQ(m.engineerRecordID, -1);
        EXPECT_EQ(m.value, list[i].value);
        EXPECT_EQ(m.valueName, list[i].valueName);
        EXPECT_EQ(m.recordTime, list[i].recordTime);
        EXPECT_EQ(m.recordNumble, list[i].recordNumble);
    }
    EXPECT_EQ(store().getAllHistorywithAll().front().historyDetailArray->size(), 12000u);
}

TEST_F(ZOVAHistoryDAOTest, AddHistoryKeepsTheOwnerIdsItsReadingsCarry)
{
    ZOVAHistoryModel h = header(QStringLiteral("carried"));
    auto list = readings(3);
    for (auto &m : list)
        m.historyRecordID = 77;
    // Unlike addHistoryWithDetails, addHistory stores the readings with the id they already carry.
    // All three therefore end up under 77, and the new header 1 has none.
    h.historyDetailArray = list;
    const int32_t id = store().addHistory(h);
    ASSERT_EQ(id, 1);
    EXPECT_TRUE(store().getHistoryDetailByRecordId(id).empty());
    EXPECT_EQ(store().getHistoryDetailByRecordId(77).size(), 3u);
    // The live screen's order: header alone, then readings given its id.
    const int32_t second = store().addHistory(header(QStringLiteral("second")));
    for (auto &m : list)
        m.historyRecordID = second;
    // The array is stored with its ids as given, so they have to be set to the new header's id
    // before this call.
    ASSERT_TRUE(store().addHistoryDetailWithArr(list));
    EXPECT_EQ(store().getHistoryByHistoryRecordID(second).historyDetailArray->size(), 3u);
}

TEST_F(ZOVAHistoryDAOTest, MissingIdGivesAFreshModelWithoutReadings)
{
    const ZOVAHistoryModel missing = store().getHistoryByHistoryRecordID(42);
    EXPECT_EQ(missing, ZOVAHistoryModel());
    EXPECT_FALSE(missing.historyDetailArray);

    const int32_t id = store().addHistory(header(QStringLiteral("empty")));
    const ZOVAHistoryModel empty = store().getHistoryByHistoryRecordID(id);
    ASSERT_TRUE(empty.historyDetailArray);
    EXPECT_TRUE(empty.historyDetailArray->empty());
    EXPECT_FALSE(store().getAllHistory().front().historyDetailArray); // lists without readings

    // The header alone: the same fields, no readings list, a fresh model for a missing id.
    ZOVAHistoryModel headerOnly = store().getHistoryHeaderByHistoryRecordID(id);
    EXPECT_FALSE(headerOnly.historyDetailArray);
    // The list is the only difference allowed between the two models. Once it is copied over,
    // equality shows that every other field the model compares is the same.
    headerOnly.historyDetailArray = empty.historyDetailArray;
    EXPECT_EQ(headerOnly, empty);
    EXPECT_EQ(store().getHistoryHeaderByHistoryRecordID(42), ZOVAHistoryModel());
}

TEST_F(ZOVAHistoryDAOTest, RecordTypeFilterIsBoundNeverWrittenIntoTheStatement)
{
    // "V" stands first and fourth, so with ids counting from 1 its headers are 1 and 4. The other
    // texts cover a character outside ASCII and a quote, which would end a literal if it were
    // written into the statement.
    const QString types[] = {QStringLiteral("V"), QString::fromUtf16(u"\u03A9"), QStringLiteral("A"),
                             QStringLiteral("V"), QStringLiteral("it's")};
    for (const QString &type : types) {
        const int32_t id = store().addHistoryWithDetails(header(type, type, 2), readings(2, type));
        ASSERT_GT(id, 0);
    }
    const auto v = store().getHistoryByRecordType(QStringLiteral("V"));
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].historyRecordID, 1);
    EXPECT_EQ(v[1].historyRecordID, 4);
    for (const auto &h : v) {
        ASSERT_TRUE(h.historyDetailArray);
        ASSERT_EQ(h.historyDetailArray->size(), 2u);
        // Each header must come with its own two readings, not with those of the other "V" header.
        EXPECT_EQ(h.historyDetailArray->front().historyRecordID, h.historyRecordID);
    }
    EXPECT_EQ(store().getHistoryByRecordType(QString::fromUtf16(u"\u03A9")).size(), 1u);
    EXPECT_EQ(store().getHistoryByRecordType(QStringLiteral("it's")).size(), 1u);
    // Bound as a value, this is just a type text that no header has. Written into the statement,
    // its OR would match all five headers.
    EXPECT_TRUE(store().getHistoryByRecordType(QStringLiteral("x' OR '1'='1")).empty());
    EXPECT_TRUE(store().getHistoryByRecordType(QStringLiteral("')); DROP TABLE tb_History; --")).empty());
    // All five headers are still there, so the DROP TABLE text was compared and not run.
    EXPECT_EQ(store().getAllHistory().size(), 5u);
}

TEST_F(ZOVAHistoryDAOTest, DeleteRemovesReadingsAndHeaderTogether)
{
    const int32_t a = store().addHistoryWithDetails(header(QStringLiteral("a")), readings(5));
    const int32_t b = store().addHistoryWithDetails(header(QStringLiteral("b")), readings(7));
    LogCapture log;
    EXPECT_TRUE(store().delHistoryByHistoryRecordID(a));
    // Twelve readings were stored, five for a and seven for b; only b's seven and its header
    // remain.
    EXPECT_EQ(rowCount(QStringLiteral("tb_History")), 1);
    EXPECT_EQ(rowCount(QStringLiteral("tb_History_detail")), 7);
    EXPECT_EQ(store().getHistoryDetailByRecordId(b).size(), 7u);

    // Orphan readings of a missing header are deleted too.
    auto orphans = readings(4);
    for (auto &m : orphans)
        m.historyRecordID = 99;
    ASSERT_TRUE(store().addHistoryDetailWithArr(orphans));
    // Success does not mean that a header existed: there is none with id 99, yet the call returns
    // true and the readings go from eleven back to seven.
    EXPECT_TRUE(store().delHistoryByHistoryRecordID(99));
    EXPECT_EQ(rowCount(QStringLiteral("tb_History_detail")), 7);
}

TEST_F(ZOVAHistoryDAOTest, AFailedReadingDeleteKeepsTheHeader)
{
    const int32_t id = store().addHistoryWithDetails(header(QStringLiteral("guarded")), readings(5));
    auto db = StoreService::instance().writer().database();
    // Make the readings delete fail: a trigger that aborts it.
    ASSERT_TRUE(db->executeUpdate(QStringLiteral(
        "CREATE TEMP TRIGGER refuse BEFORE DELETE ON tb_History_detail BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    LogCapture log;
    EXPECT_FALSE(store().delHistoryByHistoryRecordID(id));
    EXPECT_TRUE(log.contains(QStringLiteral("refused")));
    // Loading by id checks both halves at once, as a lost header would give a fresh model with no
    // list at all.
    EXPECT_EQ(store().getHistoryByHistoryRecordID(id).historyDetailArray->size(), 5u);
    EXPECT_FALSE(db->inTransaction());
}

} // namespace

namespace {

// The count text is only stored, never used to limit or size a load: a header claiming 2000000000
// loads its three readings, and one whose text is no number loads its two.
TEST_F(ZOVAHistoryDAOTest, AWrongCountTextDoesNotChangeWhatLoads)
{
    ZOVAHistoryModel h = header(QStringLiteral("liar"));
    h.historyRecordCount = QStringLiteral("2000000000");
    const int32_t id = store().addHistoryWithDetails(h, readings(3));
    EXPECT_EQ(store().getHistoryDetailByRecordId(id).size(), 3u);
    h.historyRecordCount = QStringLiteral("-5 or so");
    const int32_t other = store().addHistoryWithDetails(h, readings(2));
    EXPECT_EQ(store().getHistoryByHistoryRecordID(other).historyDetailArray->size(), 2u);
}

} // namespace

TEST_F(ZOVAHistoryDAOTest, TypeCountsComeFromTheHeadersAndOnlyHeadersWithoutANumberCountTheirReadings)
{
    const int32_t v1 = store().addHistoryWithDetails(header(QStringLiteral("v1"), QStringLiteral("V"), 3), readings(3));
    const int32_t v2 = store().addHistoryWithDetails(header(QStringLiteral("v2"), QStringLiteral("V")), {});
    const int32_t a1 =
        store().addHistoryWithDetails(header(QStringLiteral("a1"), QStringLiteral("A"), 12000), readings(12000));
    const int32_t ohm = store().addHistoryWithDetails(header(QStringLiteral("o"), QString(QChar(0x03A9)), 2), readings(2));
    ASSERT_GT(v1, 0);
    ASSERT_GT(v2, 0);
    ASSERT_GT(a1, 0);
    ASSERT_GT(ohm, 0);
    // Headers as older or foreign files hold them: the count text is what is shown, and
    // where it is no number the readings are counted.
    struct Old
    {
        std::optional<QString> count;
        int readings;
        int64_t shown;
    };
    // " 7 " gives 7 despite two readings, as blanks around the number are ignored, and "40" gives
    // 40 with five. The unset, empty, "12a" and "-1" texts do not pass as counts, so their
    // readings are counted: 4, 3, 6 and 1.
    const Old olds[] = {{QStringLiteral(" 7 "), 2, 7}, {QStringLiteral("40"), 5, 40}, {std::nullopt, 4, 4},
                        {QString(), 3, 3},           {QStringLiteral("12a"), 6, 6}, {QStringLiteral("-1"), 1, 1}};
    QHash<int32_t, int64_t> oldCounts;
    for (const Old &o : olds) {
        ZOVAHistoryModel h = header(QStringLiteral("old"), QStringLiteral("HZ"));
        h.historyRecordCount = o.count;
        const int32_t id = store().addHistoryWithDetails(h, readings(o.readings));
        ASSERT_GT(id, 0);
        oldCounts.insert(id, o.shown);
    }

    // What one type must return: the ids of its headers, and a count for each of those ids.
    struct Case
    {
        QString type;
        QList<int32_t> headers;
        QHash<int32_t, int64_t> counts;
    };
    // v2 must appear with 0 and not be left out, while a type without headers gives an empty
    // result. The two ohm characters look alike but are different code points, and no normalising
    // may make them match.
    const Case cases[] = {
        {QStringLiteral("V"), {v1, v2}, {{v1, 3}, {v2, 0}}},
        {QStringLiteral("A"), {a1}, {{a1, 12000}}}, // past the list cap: counted in full
        {QString(QChar(0x03A9)), {ohm}, {{ohm, 2}}},
        {QString(QChar(0x2126)), {}, {}},           // the ohm sign is another text
        {QStringLiteral("HZ"), oldCounts.keys(), oldCounts},
        {QStringLiteral("F"), {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        QList<int32_t> ids;
        for (const ZOVAHistoryModel &m : store().getHistoryHeadersByRecordType(c.type)) {
            ids << m.historyRecordID;
            EXPECT_FALSE(m.historyDetailArray.has_value());
        }
        // Both lists are sorted because the keys of a QHash come in no fixed order; the order of
        // the headers is not checked here.
        std::sort(ids.begin(), ids.end());
        QList<int32_t> expected = c.headers;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ids, expected);
        // Comparing the whole hash also catches an id that is missing or one that belongs to
        // another type.
        EXPECT_EQ(store().getReadingCountsByRecordType(c.type), c.counts);
    }
}
