/*
 * Makes recordings, readings and CSV bytes with fixed contents, so a test can tell from an index
 * or a count what the store must give back. Single readings are collected into lists, and a header
 * and such a list together form a save. The other helpers reach the store through the writer that
 * StoreTestAccess hands out, so they see the same database as the calls under test. Tables must
 * have been created before rows are counted or filled in.
 */
#pragma once

#include "StoreTestAccess.h"
#include "StoreService.h"
#include "BaseDao.h"
#include "CsvWriter.h"
#include "FreshStatePerCase.h"
#include "RecordingSave.h"
#include "ZOVADBManager.h"

#include <QBuffer>
#include <QString>
#include <gtest/gtest.h>
#include <functional>
#include <vector>

// Small builders shared by the record store tests.
namespace StoreTest {

// Everything follows from the zero-based index, but names count from 1: reading(2) has value 1.1,
// recordNumble 200, valueName "rec_3" and valueExtra "1.10".
inline ZOVAHistoryDetailModel reading(int i, const QString &name = QStringLiteral("rec"))
{
    ZOVAHistoryDetailModel m;
    m.value = float(i) * 0.5f + 0.1f;
    m.recordNumble = i * 100;
    // The hour stays 08 and the minutes wrap at 60, so times repeat after 3600 readings: index
    // 3600 gives 08:00:00 again.
    m.recordTime = QStringLiteral("2026-12-12 08:%1:%2")
                       .arg((i / 60) % 60, 2, 10, QLatin1Char('0'))
                       .arg(i % 60, 2, 10, QLatin1Char('0'));
    m.valueName = QStringLiteral("%1_%2").arg(name).arg(i + 1);
    m.valueExtra = QString::number(m.value, 'f', 2);
    m.valueUnit = QStringLiteral("V");
    m.valueType = QStringLiteral("DC");
    // The ids stay -1 here, the value that the partial indexes on tb_History_detail leave out.
    m.historyRecordID = -1;
    m.engineerID = -1;
    m.engineerRecordID = -1;
    return m;
}

inline std::vector<ZOVAHistoryDetailModel> readings(int count, const QString &name = QStringLiteral("rec"))
{
    std::vector<ZOVAHistoryDetailModel> list;
    list.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        list.push_back(reading(i, name));
    return list;
}

// The count is only stored as text in the header and is not compared with the readings; a test
// that relies on it must pass the real number.
inline ZOVAHistoryModel header(const QString &name, const QString &type = QStringLiteral("V"), int count = 0)
{
    ZOVAHistoryModel m;
    m.recordName = name;
    m.recordMode = QStringLiteral("Auto");
    m.sampleRate = QStringLiteral("1");
    m.sampleSize = 5;
    m.recordDate = QStringLiteral("2026-12-12 08:00:00");
    m.gps = QStringLiteral("Main Street 1");
    m.recordType = type;
    m.recordFunction = QStringLiteral("DC");
    m.historyRecordCount = QString::number(count);
    return m;
}

// A finished recording of `readings` readings, as a save hands it to the store.
inline RecordingSave recordingSave(const QString &name, int readings)
{
    RecordingSave save;
    save.header = header(name, QStringLiteral("V"), readings);
    save.readings = StoreTest::readings(readings, name);
    return save;
}

// The bytes a CSV writer makes; the writer must end without a failed write.
inline QByteArray csvBytes(const std::function<void(CsvWriter &)> &fn)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        CsvWriter writer(&buffer);
        fn(writer);
        EXPECT_TRUE(writer.flush());
    }
    return bytes;
}

inline ZOVADBManager &store()
{
    return StoreTestAccess::writer();
}

inline int rowCount(const QString &table)
{
    return StoreTestAccess::writer().database()->intForQuery(QStringLiteral("select count(*) from %1").arg(table));
}

// Fills a table with `count` rows in one statement (fast), through the writer's connection.
inline void fillRows(const QString &insertSelect, int count)
{
    auto db = StoreTestAccess::writer().database();
    // The recursion starts with row 1 and stops at the count, so the count must be at least 1:
    // even 0 would insert one row. insertSelect has to read from n, whose column i runs from 1 to
    // the count.
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n "
                                                 "WHERE i < %1) %2")
                                      .arg(count)
                                      .arg(insertSelect)));
}

// A fresh store with every table in place.
class TablesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(store().createAllTableNeeded()); }
};

} // namespace StoreTest
