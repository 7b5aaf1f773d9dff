// A renewal keeps every row of a damaged store that still reads, whichever page is damaged:
// the table's last page, the recordings' headers, pages among the readings, an inner page.
#include "RecordStoreCheck.h"
#include "StoreFileRows.h"
#include "StoreSalvage.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <map>
#include <set>
#include <vector>

namespace {

constexpr int Recordings = 400;
constexpr int ReadingsEach = 30;

struct Db
{
    explicit Db(const QString &path, int flags = SQLITE_OPEN_READWRITE)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, flags, nullptr) != SQLITE_OK) {
            sqlite3_close(handle);
            handle = nullptr;
        }
    }
    ~Db() { sqlite3_close(handle); }
    bool exec(const QByteArray &sql) const
    {
        return handle && sqlite3_exec(handle, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // The answers of a one-column query; empty when it fails.
    std::vector<qint64> numbers(const QByteArray &sql) const
    {
        std::vector<qint64> values;
        sqlite3_stmt *query = nullptr;
        if (handle && sqlite3_prepare_v2(handle, sql.constData(), -1, &query, nullptr) == SQLITE_OK)
            while (sqlite3_step(query) == SQLITE_ROW)
                values.push_back(sqlite3_column_int64(query, 0));
        sqlite3_finalize(query);
        return values;
    }
    sqlite3 *handle = nullptr;
};

// 400 recordings of 30 readings, each header naming its recording (two readings long enough
// to spill over their page), and a project with two records of 20 readings.
bool fillStore(const QString &path)
{
    if (!RecordStoreCheck::createFreshStore(path))
        return false;
    Db db(path);
    return db.exec("BEGIN")
           && db.exec(QByteArray("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < ")
                      + QByteArray::number(Recordings)
                      + ") INSERT INTO tb_History(historyRecordID, recordName, recordMode, sampleRate, sampleSize, "
                        "recordDate, gps, recordType, recordFunction, recordCount) SELECT i, 'Run ' || i, 'Manual', "
                        "'10', 5, '2026-12-0' || (i % 9 + 1) || ' 10:00:00', 'Dock ' || i, 'V', 'DC', '"
                      + QByteArray::number(ReadingsEach) + "' FROM n")
           && db.exec(QByteArray("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i < ")
                      + QByteArray::number(Recordings * ReadingsEach - 1)
                      + ") INSERT INTO tb_History_detail(recordNumble, value, valueName, recordTime, historyRecordID, "
                        "engineerID, engineerRecordID, valueUnit, valueExtra, valueType) SELECT i, i * 0.5, 'r_' || i, "
                        "'2026-12-01 10:00:00', i / "
                      + QByteArray::number(ReadingsEach) + " + 1, -1, -1, 'V', '1.0', 'DC' FROM n")
           // Two readings too long for a page: each has pages of its own beside its neighbours'.
           && db.exec("UPDATE tb_History_detail SET valueName = printf('%.12000c', 'x') WHERE rowid IN (1000, 7000)")
           && db.exec("INSERT INTO tb_Engineer(engineerID, engineerName) VALUES (1, 'Pump')")
           && db.exec("INSERT INTO tb_Engineer_record(engineerRecordID, engineerRecordName, engineerID) VALUES "
                      "(1, 'inlet', 1), (2, 'outlet', 1)")
           && db.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i < 39) INSERT INTO "
                      "tb_History_detail(recordNumble, value, valueName, historyRecordID, engineerID, "
                      "engineerRecordID) SELECT i, i, 'p_' || i, -1, 1, i / 20 + 1 FROM n")
           && db.exec("COMMIT");
}

qint64 rootOf(const QString &path, const char *table)
{
    const auto root = Db(path).numbers(QByteArray("SELECT rootpage FROM sqlite_master WHERE name = '") + table + "'");
    return root.empty() ? -1 : root.front();
}

// The ids of a table that a lookup of each, one by one, still reads from the damaged file.
std::set<qint64> readableIds(const QString &path, const char *table, const std::vector<qint64> &ids)
{
    std::set<qint64> readable;
    Db db(path, SQLITE_OPEN_READONLY);
    sqlite3_stmt *one = nullptr;
    const QByteArray sql = QByteArray("SELECT * FROM ") + table + " WHERE rowid = ?";
    if (sqlite3_prepare_v2(db.handle, sql.constData(), -1, &one, nullptr) != SQLITE_OK)
        return readable;
    for (qint64 id : ids) {
        sqlite3_bind_int64(one, 1, id);
        if (sqlite3_step(one) == SQLITE_ROW)
            readable.insert(id);
        sqlite3_reset(one);
    }
    sqlite3_finalize(one);
    return readable;
}

std::set<qint64> idsIn(const QString &path, const char *table, const char *where = "1")
{
    const auto ids = Db(path).numbers(QByteArray("SELECT rowid FROM ") + table + " WHERE " + where);
    return {ids.begin(), ids.end()};
}

struct DamageCase
{
    const char *name;
    std::function<std::vector<qint64>(const QString &path)> pages;
};

TEST(StoreSalvageTest, EveryRowThatStillReadsIsCarriedOverWhicheverPageIsDamaged)
{
    const DamageCase cases[] = {
        {"the readings' last page",
         [](const QString &path) { return std::vector<qint64>{leafPagesOf(path, "tb_History_detail").back()}; }},
        {"the readings' last three pages",
         [](const QString &path) {
             const auto leaves = leafPagesOf(path, "tb_History_detail");
             return std::vector<qint64>(leaves.end() - 3, leaves.end());
         }},
        {"pages of the recordings' headers, the last one too",
         [](const QString &path) {
             const auto leaves = leafPagesOf(path, "tb_History");
             return std::vector<qint64>{leaves[1], leaves[leaves.size() / 2], leaves.back()};
         }},
        {"single reading pages apart",
         [](const QString &path) {
             const auto leaves = leafPagesOf(path, "tb_History_detail");
             return std::vector<qint64>{leaves[3], leaves[leaves.size() / 3], leaves[leaves.size() / 3 + 2],
                                        leaves[leaves.size() - 5]};
         }},
        {"the spilled-over part of two single readings",
         [](const QString &path) {
             return Db(path).numbers("SELECT pageno FROM dbstat WHERE name = 'tb_History_detail' AND pagetype = "
                                     "'overflow'");
         }},
        {"the readings' inner root page", [](const QString &path) { return std::vector<qint64>{rootOf(path, "tb_History_detail")}; }},
    };
    for (const DamageCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("sample.sqlite"));
        ASSERT_TRUE(fillStore(path));
        ASSERT_GT(leafPagesOf(path, "tb_History").size(), 3u);
        ASSERT_GT(leafPagesOf(path, "tb_History_detail").size(), 20u);
        const std::map<QByteArray, std::vector<qint64>> before = {
            {"tb_History", Db(path).numbers("SELECT rowid FROM tb_History")},
            {"tb_History_detail", Db(path).numbers("SELECT rowid FROM tb_History_detail")},
            {"tb_Engineer_record", Db(path).numbers("SELECT rowid FROM tb_Engineer_record")},
        };
        ASSERT_TRUE(damagePages(path, c.pages(path)));
        std::map<QByteArray, std::set<qint64>> readable;
        for (const auto &[table, ids] : before)
            readable[table] = readableIds(path, table.constData(), ids);
        ASSERT_LT(readable["tb_History"].size() + readable["tb_History_detail"].size(),
                  before.at("tb_History").size() + before.at("tb_History_detail").size());

        const QString fresh = dir.filePath(QStringLiteral("fresh.sqlite"));
        ASSERT_TRUE(RecordStoreCheck::createFreshStore(fresh));
        StoreSalvage::Counts counts;
        {
            Db damaged(path);
            counts = StoreSalvage::copyReadable(damaged.handle, fresh);
        }
        EXPECT_FALSE(counts.stopped);
        // Exactly the rows that read, each kept where it was.
        EXPECT_EQ(idsIn(fresh, "tb_History_detail"), readable["tb_History_detail"]);
        EXPECT_EQ(idsIn(fresh, "tb_History", "recordName NOT LIKE 'Recovered %'"), readable["tb_History"]);
        EXPECT_EQ(idsIn(fresh, "tb_Engineer_record"), readable["tb_Engineer_record"]);
        // A header that reads is the recording's own; only those that do not are "Recovered"
        // (where some of their readings came over).
        for (qint64 id : readable["tb_History"]) {
            const auto named = Db(fresh).numbers("SELECT count(*) FROM tb_History WHERE historyRecordID = "
                                                 + QByteArray::number(id) + " AND recordName = 'Run " + QByteArray::number(id)
                                                 + "' AND gps = 'Dock " + QByteArray::number(id) + "'");
            ASSERT_EQ(named, std::vector<qint64>{1}) << id;
        }
        std::set<qint64> owners;
        for (qint64 id : Db(fresh).numbers("SELECT DISTINCT historyRecordID FROM tb_History_detail WHERE historyRecordID <> -1"))
            if (!readable["tb_History"].count(id))
                owners.insert(id);
        EXPECT_EQ(idsIn(fresh, "tb_History", "recordName LIKE 'Recovered %'"), owners);
        // Told as they are.
        EXPECT_EQ(counts.readingsLost,
                  qint64(before.at("tb_History_detail").size() - readable["tb_History_detail"].size()));
        EXPECT_EQ(counts.recordingsLost, qint64(before.at("tb_History").size() - readable["tb_History"].size()
                                                + before.at("tb_Engineer_record").size()
                                                - readable["tb_Engineer_record"].size()));
    }
}

// A quit asks the copy to stop: it ends at once and says it did not finish.
TEST(StoreSalvageTest, AStopEndsTheCopyAndSaysItIsNotWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sample.sqlite"));
    ASSERT_TRUE(fillStore(path));
    ASSERT_TRUE(damagePages(path, {leafPagesOf(path, "tb_History_detail").back()}));
    const QString fresh = dir.filePath(QStringLiteral("fresh.sqlite"));
    ASSERT_TRUE(RecordStoreCheck::createFreshStore(fresh));
    int asked = 0;
    StoreSalvage::Counts counts;
    {
        Db damaged(path);
        counts = StoreSalvage::copyReadable(damaged.handle, fresh, [&asked] { return ++asked > 3; });
    }
    EXPECT_TRUE(counts.stopped);
    EXPECT_LE(asked, 5);
}

} // namespace
