/*
 * Checks that readings packed into ReadingColumns come back equal to the models they were made
 * from, and that packing saves memory. The first tests append models in memory and read them back
 * by index, as a list or field by field. The later ones write readings through the DAO and compare
 * the compact load with the model load for the same owner. The in-memory round trips follow one
 * order: append the readings, set the owner once for the whole object, then read. Absent and empty
 * texts are different values throughout, so presence is checked besides equality.
 */
#include "StoreTestAccess.h"
#include "StoreService.h"
#include "ZOVADBManager.h"
#include "ReadingColumns.h"
#include "StoreTestSupport.h"
#include "ZOVAHistoryDetailDAO.h"
#include "ResidentMemory.h"

#include <gtest/gtest.h>

using namespace StoreTest;

namespace {

// Every text comes back exactly, whichever packed form it took.
TEST(ReadingColumnsTest, EveryTextComesBackAsGivenWhateverItsShape)
{
    struct Case
    {
        // Printed with each failed check, since all cases run through the same loop and a line
        // number alone would not tell them apart.
        const char *what;
        std::optional<QString> name, time, extra, unit, type;
    };
    const std::optional<QString> none;
    // Without a length the conversion stops at the first NUL. The case with a NUL among digits
    // therefore builds its QString itself and passes the length 9: four digits, the NUL, four
    // digits. Its literal is split after the NUL because "\056" in one piece would be read as a
    // single octal escape.
    const auto t = [](const char16_t *s) { return std::optional<QString>(QString::fromUtf16(s)); };
    // The cases sit on both sides of likely packing limits. "-12.3456" has 8 characters,
    // "1.23456789E+10" has 14 and the next case 15. "A007" would come back as "A7" if its digits
    // were kept as a plain number, and the time with a trailing space has 20 characters instead of
    // the usual 19. The four ohm signs are four characters but eight bytes in UTF-8, so a length
    // counted in the wrong unit shows up.
    const Case cases[] = {
        {"usual", t(u"A_12"), t(u"2014-05-06 10:11:12"), t(u"1.234"), t(u"V"), t(u"DC")},
        {"absent everywhere", none, none, none, none, none},
        {"empty everywhere", t(u""), t(u""), t(u""), t(u""), t(u"")},
        {"leading zero stays", t(u"A007"), t(u"2014-5-6 1:2:3"), t(u"1234567"), t(u"mV"), t(u"AC")},
        {"only digits, ten digits", t(u"1234567890"), t(u"2014-05-06T10:11:12"), t(u"12345678"), t(u"\u00B0C"), t(u"DC")},
        {"zero and nine digits", t(u"0"), t(u"9999-99-99 99:99:99"), t(u"-100.000"), t(u"V"), t(u"DC")},
        {"letters in the time", t(u"R_4294967295"), t(u"2014-05-0x 10:11:12"), t(u"OL"), t(u"V"), t(u"DC")},
        {"not ascii", t(u"\u6D4B\u91CF 3"), t(u"2014-05-06 10:11:12 "), t(u"\u03A9\u03A9\u03A9\u03A9"), t(u"k\u03A9"),
         t(u"\U0001F50B")},
        {"hostile", t(u"x' OR '1'='1"), t(u"nul\0in"), t(u"a,\"b\"\n"), t(u"V"), t(u"DC")},
        {"eight number characters", t(u"B_1"), t(u"2014-05-06 10:11:12"), t(u"-12.3456"), t(u"V"), t(u"DC")},
        {"fourteen number characters", t(u"B_2"), t(u"2014-05-06 10:11:12"), t(u"1.23456789E+10"), t(u"V"), t(u"DC")},
        {"fifteen are too many", t(u"B_3"), t(u"2014-05-06 10:11:12"), t(u"123456789012345"), t(u"V"), t(u"DC")},
        {"spaces and signs", t(u"B_4"), t(u"2014-05-06 10:11:12"), t(u" +0.00000001 "), t(u"V"), t(u"DC")},
        {"a letter among digits", t(u"B_5"), t(u"2014-05-06 10:11:12"), t(u"12.3456 mV"), t(u"V"), t(u"DC")},
        {"lower-case e", t(u"B_6"), t(u"2014-05-06 10:11:12"), t(u"1.2345e+10"), t(u"V"), t(u"DC")},
        {"a NUL among digits", t(u"B_7"), t(u"2014-05-06 10:11:12"), std::optional<QString>(QString::fromUtf16(u"1234\0" u"5678", 9)),
         t(u"V"), t(u"DC")},
    };
    ReadingColumns columns;
    std::vector<ZOVAHistoryDetailModel> given;
    int i = 0;
    for (const Case &c : cases) {
        ZOVAHistoryDetailModel m;
        // Gives -0.5, 0.5, 1.5 and so on, which a float holds exactly, so the comparison below
        // needs no tolerance.
        m.value = float(i) - 0.5f;
        m.historyDetailRecordID = 10 + i;
        m.recordNumble = 100 * i;
        m.valueName = c.name;
        m.recordTime = c.time;
        m.valueExtra = c.extra;
        m.valueUnit = c.unit;
        m.valueType = c.type;
        // The same owner for every reading, because the columns take one owner for all of them:
        // these three values must match the setOwner call after the loop.
        m.historyRecordID = 7;
        m.engineerID = -1;
        m.engineerRecordID = -1;
        columns.append(m);
        given.push_back(m);
        ++i;
    }
    // The owner is a recording id, or a project id with a record id; -1 fills the places that do
    // not apply.
    columns.setOwner(7, -1, -1);
    // Stops the test on a mismatch, since the loop below reads the columns at every index of the
    // given list.
    ASSERT_EQ(columns.size(), given.size());
    for (size_t k = 0; k < given.size(); ++k) {
        const ZOVAHistoryDetailModel back = columns.model(k);
        EXPECT_EQ(back, given[k]) << cases[k].what;
        // Equal compares a null and an empty QString alike: absence is checked on its own.
        EXPECT_EQ(back.valueName.has_value(), given[k].valueName.has_value()) << cases[k].what;
        EXPECT_EQ(back.recordTime.has_value(), given[k].recordTime.has_value()) << cases[k].what;
        EXPECT_EQ(back.valueExtra.has_value(), given[k].valueExtra.has_value()) << cases[k].what;
        EXPECT_EQ(back.valueUnit.has_value(), given[k].valueUnit.has_value()) << cases[k].what;
        EXPECT_EQ(back.valueType.has_value(), given[k].valueType.has_value()) << cases[k].what;
        // True only for a text that is present and empty. An absent one makes the right side false
        // before its content is looked at, so "empty everywhere" expects true and "absent
        // everywhere" false.
        EXPECT_EQ(columns.extraIsEmpty(k), given[k].valueExtra && given[k].valueExtra->isEmpty()) << cases[k].what;
    }
    // The list made in one go must agree with the readings fetched one by one above, order
    // included.
    EXPECT_EQ(columns.models(), given);
}

// A key stands in for the unit text when readings of the same columns are compared. Equal texts
// share a key even when other units lie between them, as "mV" does at 1 and 5.
TEST(ReadingColumnsTest, UnitKeysMatchExactlyWhenTheUnitTextsMatch)
{
    ReadingColumns columns;
    const char16_t *units[] = {u"V", u"mV", u"V", u"", nullptr, u"mV"};
    for (const char16_t *unit : units) {
        ZOVAHistoryDetailModel m;
        // A null entry leaves the unit unset, which is how reading 4 comes to have no unit while
        // reading 3 has an empty one.
        if (unit)
            m.valueUnit = QString::fromUtf16(unit);
        columns.append(m);
    }
    EXPECT_EQ(columns.unitKey(0), columns.unitKey(2));
    EXPECT_EQ(columns.unitKey(1), columns.unitKey(5));
    EXPECT_NE(columns.unitKey(0), columns.unitKey(1));
    EXPECT_NE(columns.unitKey(3), columns.unitKey(4)); // empty is not absent
    // Key 0 means no unit. Together with the check above, an empty unit must have a key other than
    // 0.
    EXPECT_EQ(columns.unitKey(4), 0u);
}

// Ids, counters, units, functions and names' numbers are held as runs while the readings
// follow one; each sequence comes back exactly whether it follows one, leaves it midway or
// never does, the 32-bit extremes included.
TEST(ReadingColumnsTest, NumbersAndTextsComeBackExactlyInOrOutOfARun)
{
    struct Case
    {
        const char *what;
        std::vector<int32_t> numbers; // ids; the counters are their negatives times ten
        // A null unit means the reading has none; the names are never null, which the dereference
        // of valueName below relies on.
        std::vector<const char16_t *> units, names;
    };
    // A run can be left in several ways: ids 1, 2, 3 break their step of 1 at 10, and 100, 90, 80,
    // 70 break their step of -10 at 75. In "a_01" the leading zero must survive, although "a_0"
    // before it ends in a plain number. From INT32_MIN to INT32_MAX the step itself does not fit
    // in 32 signed bits, and 4294967295 is the largest unsigned 32-bit number a name can end in.
    const Case cases[] = {
        {"one reading", {5}, {u"V"}, {u"A_1"}},
        {"two readings", {5, 9}, {u"V", u"mV"}, {u"A_1", u"B"}},
        {"a run throughout", {1, 2, 3, 4, 5, 6}, {u"V", u"V", u"V", u"V", u"V", u"V"},
         {u"r_1", u"r_2", u"r_3", u"r_4", u"r_5", u"r_6"}},
        {"a run left midway", {1, 2, 3, 10, 11, 4}, {u"V", u"V", u"V", u"mV", nullptr, u"V"},
         {u"r_1", u"r_2", u"r_3", u"r_9", u"x", u"r_10"}},
        {"left at the third", {7, 7, 8, 8}, {u"V", u"V", u"", u""}, {u"a", u"a", u"a_0", u"a_01"}},
        {"falling", {100, 90, 80, 70, 75}, {nullptr, nullptr, nullptr, nullptr, u"V"}, {u"9", u"8", u"7", u"6", u"5"}},
        {"32-bit extremes", {INT32_MIN, INT32_MAX, INT32_MIN, 0, -1}, {u"V", u"V", u"V", u"V", u"V"},
         {u"n_4294967295", u"n_0", u"n_4294967295", u"n_999999999", u"n_1"}},
    };
    for (const Case &c : cases) {
        ReadingColumns columns;
        columns.reserve(c.numbers.size() / 2); // a count hint too low: the columns grow
        std::vector<ZOVAHistoryDetailModel> given;
        for (size_t i = 0; i < c.numbers.size(); ++i) {
            ZOVAHistoryDetailModel m;
            m.value = float(i);
            m.historyDetailRecordID = c.numbers[i];
            // Multiplied as unsigned because the extremes would overflow a signed int, which is
            // undefined. Id 5 gives -50; INT32_MIN wraps to 0; INT32_MAX wraps to -10 and so gives
            // 10.
            m.recordNumble = int32_t(uint32_t(c.numbers[i]) * 10u) * -1;
            m.valueName = QString::fromUtf16(c.names[i]);
            if (c.units[i])
                m.valueUnit = QString::fromUtf16(c.units[i]);
            m.valueType = QStringLiteral("DC");
            m.recordTime = QStringLiteral("2014-05-06 10:11:12");
            m.valueExtra = QStringLiteral("1.0");
            m.historyRecordID = 3;
            m.engineerID = -1;
            m.engineerRecordID = -1;
            columns.append(m);
            given.push_back(m);
        }
        // Giving back spare capacity comes before all the reads, so the checks below also show
        // that it loses no reading.
        columns.releaseSpare();
        columns.setOwner(3, -1, -1);
        ASSERT_EQ(columns.size(), given.size()) << c.what;
        std::string scratch;
        for (size_t i = 0; i < given.size(); ++i) {
            EXPECT_EQ(columns.model(i), given[i]) << c.what << " reading " << i;
            EXPECT_EQ(columns.model(i).valueUnit.has_value(), given[i].valueUnit.has_value()) << c.what << " reading " << i;
            EXPECT_EQ(columns.id(i), given[i].historyDetailRecordID) << c.what << " reading " << i;
            // The scratch buffer is shared by all calls, so the text is turned into a QString at
            // once, before the next call can reuse the buffer.
            EXPECT_EQ(QString::fromUtf8(columns.nameUtf8(i, scratch)), *given[i].valueName) << c.what << " reading " << i;
        }
    }
}

// Readings that follow their runs hold only their values, times and displayed values.
TEST(ReadingColumnsTest, ReadingsInRunsHoldLessThanReadingsOutOfThem)
{
    ReadingColumns inRuns, outOfRuns;
    constexpr int count = 10000;
    inRuns.reserve(count);
    outOfRuns.reserve(count);
    for (int i = 0; i < count; ++i) {
        ZOVAHistoryDetailModel m;
        // Every field set here keeps to a run: ids step by 1, counters by 10, the names' numbers
        // by 1, and unit and type stay the same.
        m.historyDetailRecordID = i + 1;
        m.recordNumble = i * 10;
        m.valueName = QStringLiteral("bench_%1").arg(i + 1);
        m.valueUnit = QStringLiteral("V");
        m.valueType = QStringLiteral("DC");
        inRuns.append(m);
        // Breaks the runs of ids, counters and units but leaves name and type alone, so the
        // difference in size comes from those three. The ids go 0, 7919, 5838 and the counters 0,
        // 4729, 9458. The largest product, 9999 * 104729, is 1,047,185,271 and still fits in an
        // int.
        m.historyDetailRecordID = (i * 7919) % count;
        m.recordNumble = (i * 104729) % count;
        m.valueUnit = i % 2 ? QStringLiteral("V") : QStringLiteral("mV");
        outOfRuns.append(m);
    }
    // Asks for a saving of at least 12 bytes a reading, 120,000 bytes in all, so a small
    // difference in overhead cannot pass for one.
    EXPECT_LT(inRuns.bytesHeld() + size_t(count) * 12, outOfRuns.bytesHeld());
    // Samples 11 readings, 0 to 9970, to show that the smaller form still gives the right numbers.
    // Reading 997 has id 998 in the runs, and id 5243 and counter 4813 out of them.
    for (int i = 0; i < count; i += 997) {
        EXPECT_EQ(inRuns.id(size_t(i)), i + 1);
        EXPECT_EQ(outOfRuns.id(size_t(i)), (i * 7919) % count);
        EXPECT_EQ(outOfRuns.recordNumble(size_t(i)), (i * 104729) % count);
    }
}

class ReadingColumnsLoadTest : public TablesTest
{
};

// The compact load gives the same readings, in the same order, as the model load.
TEST_F(ReadingColumnsLoadTest, LoadsTheSameReadingsAsTheModelLoadForEitherOwner)
{
    ZOVAHistoryDetailDAO &dao = StoreTestAccess::writer().historyDetailDAO();
    std::vector<ZOVAHistoryDetailModel> list = readings(30);
    list[3].valueName.reset();
    // Assigning a QString leaves the optional set, so this text is present and empty, unlike the
    // name reset just above.
    list[4].valueExtra = QString();
    list[5].recordTime = QStringLiteral("odd time");
    list[6].valueUnit = QStringLiteral("mV");
    ASSERT_TRUE(dao.addHistoryDetailWithOwner(list, 4, -1, -1));
    // Readings of another recording lie between the two owners' lists, so a load that ignored its
    // owner would return too many.
    ASSERT_TRUE(dao.addHistoryDetailWithOwner(readings(5, QStringLiteral("other")), 5, -1, -1));
    ASSERT_TRUE(dao.addHistoryDetailWithOwner(list, -1, 8, 2));

    struct Case
    {
        const char *what;
        ReadingColumns columns;
        std::vector<ZOVAHistoryDetailModel> models;
    };
    // Both loads run on the same stored rows. Owner 99 has none, and both must then give an empty
    // result.
    const Case cases[] = {
        {"recording", dao.readingColumnsByRecordId(4), dao.getHistoryDetailByRecordId(4)},
        {"project record", dao.readingColumnsByEngineerID(8, 2), dao.getHistoryDetailByEngineerID(8, 2)},
        {"nothing stored", dao.readingColumnsByRecordId(99), dao.getHistoryDetailByRecordId(99)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.columns.models(), c.models) << c.what;
        for (size_t k = 0; k < c.models.size(); ++k)
            EXPECT_EQ(c.columns.model(k).valueName.has_value(), c.models[k].valueName.has_value()) << c.what;
    }
    // Two empty loads would also compare equal, so the count proves that the recording's readings
    // were really found.
    EXPECT_EQ(cases[0].columns.size(), 30u);
}

// A load reads an owner's readings as one run of ids when they lie close together and
// through the index when others lie far between them; either way exactly the owner's
// readings come back in id order, whatever its count text says.
TEST_F(ReadingColumnsLoadTest, AnOwnersReadingsComeBackWhetherStoredInOneRunOrAmongOthers)
{
    ZOVADBManager &s = store();
    ZOVAHistoryDetailDAO &dao = s.historyDetailDAO();
    struct Case
    {
        const char *what;
        std::vector<int> pieces; // the owner's readings, stored in these runs
        int between;             // another recording's readings stored between two runs
        QString count;           // the owner's count text
    };
    // Every case runs in the same store, so readings of earlier cases stay and each load must pick
    // its own owner's from among them.
    const Case cases[] = {
        {"one run, its count", {40}, 0, QStringLiteral("40")},
        {"a stranger inside the run", {20, 20}, 1, QStringLiteral("40")},
        {"one by one with another recording", std::vector<int>(30, 1), 1, QStringLiteral("30")},
        {"far apart", {10, 10}, 3000, QStringLiteral("20")},
        {"count text too low", {10, 10}, 50, QStringLiteral("3")},
        {"count text too high", {10, 10}, 50, QStringLiteral("900000")},
        {"count text 0", {25}, 0, QStringLiteral("0")},
        {"count text not a number", {5, 5}, 5, QStringLiteral("many")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t other = s.addHistoryWithDetails(header(QStringLiteral("other")), {});
        ZOVAHistoryModel h = header(QStringLiteral("owner"));
        // The header is stored without readings and they follow through the DAO, which lets the
        // count text disagree with what is stored.
        h.historyRecordCount = c.count;
        const int32_t owner = s.addHistoryWithDetails(h, {});
        ZOVAEngineerModel project;
        project.engineerName = QStringLiteral("p");
        const int32_t projectId = s.addEngineerWithModel(project);
        ZOVAEngineerRecordModel record;
        record.engineerID = projectId;
        record.engineerRecordName = QStringLiteral("r");
        record.engineerRecordCount = c.count;
        const int32_t recordId = s.addEngineerRecordWithModel(record);
        size_t stored = 0;
        for (size_t piece = 0; piece < c.pieces.size(); ++piece) {
            if (piece > 0) { // the other recording's and another project record's readings between
                ASSERT_TRUE(dao.addHistoryDetailWithOwner(readings(c.between, QStringLiteral("x")), other, -1, -1));
            }
            // Each piece goes to the recording and then to the project record, so each owner's
            // pieces are also split by the other's. In "a stranger inside the run" 21 rows lie
            // between the recording's two pieces: 20 of the project record and 1 of the other
            // recording.
            ASSERT_TRUE(dao.addHistoryDetailWithOwner(readings(c.pieces[piece]), owner, -1, -1));
            ASSERT_TRUE(dao.addHistoryDetailWithOwner(readings(c.pieces[piece], QStringLiteral("p")), -1, projectId,
                                                      recordId));
            stored += size_t(c.pieces[piece]);
        }
        const ReadingColumns recording = dao.readingColumnsByRecordId(owner);
        const ReadingColumns projectRecord = dao.readingColumnsByEngineerID(projectId, recordId);
        // Checked against the number written, because comparing the two loads alone would miss
        // rows that both leave out.
        EXPECT_EQ(recording.size(), stored);
        EXPECT_EQ(recording.models(), dao.getHistoryDetailByRecordId(owner));
        EXPECT_EQ(projectRecord.size(), stored);
        EXPECT_EQ(projectRecord.models(), dao.getHistoryDetailByEngineerID(projectId, recordId));
    }
}

// A count text far above what is stored sizes the load, but the memory it asked for is
// given back once the readings are in.
TEST_F(ReadingColumnsLoadTest, ACountTextTooHighLeavesNoMemoryHeld)
{
    ZOVADBManager &s = store();
    ZOVAHistoryModel h = header(QStringLiteral("owner"));
    h.historyRecordCount = QStringLiteral("1000000");
    const int32_t owner = s.addHistoryWithDetails(h, {});
    ASSERT_TRUE(s.historyDetailDAO().addHistoryDetailWithOwner(readings(10), owner, -1, -1));
    // The table's highest id bounds the hint: make it high enough for a 1,000,000 hint. The
    // last reading far from the others makes a run long enough for the whole hint.
    ASSERT_TRUE(s.database()->executeUpdate(
        QStringLiteral("INSERT INTO tb_History_detail (historyDetailRecordID, historyRecordID) VALUES (2000000, -1)")));
    // Moves only the owner's last reading, to an id below the 2,000,000 row. It stays the owner's
    // highest id, so the order of its readings does not change, while its ids now span about
    // 1,500,000.
    ASSERT_TRUE(s.database()->executeUpdate(QStringLiteral(
        "UPDATE tb_History_detail SET historyDetailRecordID = 1500000 WHERE historyDetailRecordID = "
        "(SELECT max(historyDetailRecordID) FROM tb_History_detail WHERE historyRecordID = %1)").arg(owner)));
    // Measured right around the load, with the columns still alive at the second measurement, so
    // whatever they hold on to is counted.
    const qint64 before = residentBytes();
    const ReadingColumns columns = s.historyDetailDAO().readingColumnsByRecordId(owner);
    const qint64 after = residentBytes();
    ASSERT_EQ(columns.size(), 10u);
    // The moved reading must still come back, and as the last one, with its own name.
    EXPECT_EQ(columns.name(9), readings(10)[9].valueName);
    ASSERT_GE(before, 0);
    // The limit is 8,388,608 bytes, so keeping even 9 bytes for each of 1,000,000 expected
    // readings in resident memory would exceed it.
    EXPECT_LT(after - before, 8 << 20) << "bytes held after loading 10 readings";
}

} // namespace
