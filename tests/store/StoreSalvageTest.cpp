// A renewal keeps every row on a page of a damaged store that is intact, whichever page is
// damaged: the table's last page, the recordings' headers, pages among the readings, the
// root or an inner page of a table's tree, the file's first page. What it kept is counted
// against where SQLite itself laid the rows out before the damage.
#include "RecordStoreCheck.h"
#include "StoreFileRows.h"
#include "StoreSalvage.h"
#include "StoreTables.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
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

// `recordings` recordings of 30 readings, each header naming its recording (two readings
// long enough to spill over their page), and a project with two records of 20 readings.
bool fillStore(const QString &path, int recordings = Recordings)
{
    if (!RecordStoreCheck::createFreshStore(path))
        return false;
    Db db(path);
    return db.exec("BEGIN")
           && db.exec(QByteArray("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < ")
                      + QByteArray::number(recordings)
                      + ") INSERT INTO tb_History(historyRecordID, recordName, recordMode, sampleRate, sampleSize, "
                        "recordDate, gps, recordType, recordFunction, recordCount) SELECT i, 'Run ' || i, 'Manual', "
                        "'10', 5, '2026-12-0' || (i % 9 + 1) || ' 10:00:00', 'Dock ' || i, 'V', 'DC', '"
                      + QByteArray::number(ReadingsEach) + "' FROM n")
           && db.exec(QByteArray("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i < ")
                      + QByteArray::number(recordings * ReadingsEach - 1)
                      + ") INSERT INTO tb_History_detail(recordNumble, value, valueName, recordTime, historyRecordID, "
                        "engineerID, engineerRecordID, valueUnit, valueExtra, valueType) SELECT i, i * 0.5, 'r_' || i, "
                        "'2026-12-01 10:00:00', i / "
                      + QByteArray::number(ReadingsEach) + " + 1, -1, -1, 'V', '1.0', 'DC' FROM n")
           // Two readings too long for a page: each has pages of its own beside its neighbours'.
           && db.exec("UPDATE tb_History_detail SET valueName = printf('%.12000c', 'x') WHERE rowid IN (1000, 7000)")
           && db.exec("INSERT INTO tb_Engineer(engineerID, engineerName) VALUES (1, 'Pump')")
           && db.exec("INSERT INTO tb_Engineer_record(engineerRecordID, engineerRecordName, engineerID, "
                      "engineerRecordCount) VALUES (1, 'inlet', 1, '20'), (2, 'outlet', 1, '20')")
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

std::set<qint64> idsIn(const QString &path, const char *table, const char *where = "1")
{
    const auto ids = Db(path).numbers(QByteArray("SELECT rowid FROM ") + table + " WHERE " + where);
    return {ids.begin(), ids.end()};
}

// Where each row of a table lies, from SQLite's own page statistics of the sound file: its
// leaf pages in key order with the number of rows each holds, and the pages its spilled
// part takes. Read before the damage, past the salvage's code.
struct PageMap
{
    std::map<qint64, std::vector<qint64>> rowsOnLeaf; // page → row ids
    std::map<qint64, qint64> rowOfOverflow;           // page → row id
    std::vector<qint64> all;
};

PageMap pageMap(const QString &path, const char *table)
{
    PageMap map;
    Db db(path, SQLITE_OPEN_READONLY);
    map.all = db.numbers(QByteArray("SELECT rowid FROM ") + table + " ORDER BY rowid");
    std::map<QByteArray, qint64> leafOfPath;
    sqlite3_stmt *query = nullptr;
    size_t next = 0;
    if (sqlite3_prepare_v2(db.handle, "SELECT path, pageno, pagetype, ncell FROM dbstat WHERE name = ? ORDER BY path",
                           -1, &query, nullptr)
        == SQLITE_OK) {
        sqlite3_bind_text(query, 1, table, -1, SQLITE_STATIC);
        while (sqlite3_step(query) == SQLITE_ROW) {
            const QByteArray where = reinterpret_cast<const char *>(sqlite3_column_text(query, 0));
            const qint64 page = sqlite3_column_int64(query, 1);
            const QByteArray type = reinterpret_cast<const char *>(sqlite3_column_text(query, 2));
            if (type == "leaf") {
                const qint64 cells = sqlite3_column_int64(query, 3);
                auto &rows = map.rowsOnLeaf[page];
                for (qint64 c = 0; c < cells && next < map.all.size(); ++c)
                    rows.push_back(map.all[next++]);
                leafOfPath[where] = page;
            } else if (type == "overflow") {
                // "<leaf's path><cell>+<n>": the cell's row on that leaf.
                const qsizetype slash = where.lastIndexOf('/');
                const auto leaf = leafOfPath.find(where.left(slash + 1));
                const int cell = where.mid(slash + 1, where.indexOf('+') - slash - 1).toInt(nullptr, 16);
                if (leaf != leafOfPath.end() && cell < int(map.rowsOnLeaf[leaf->second].size()))
                    map.rowOfOverflow[page] = map.rowsOnLeaf[leaf->second][size_t(cell)];
            }
        }
    }
    sqlite3_finalize(query);
    return map;
}

// The rows that lie on none of the damaged pages: what a salvage can keep.
std::set<qint64> rowsOffDamage(const PageMap &map, const std::vector<qint64> &damaged)
{
    std::set<qint64> rows(map.all.begin(), map.all.end());
    for (qint64 page : damaged) {
        if (const auto leaf = map.rowsOnLeaf.find(page); leaf != map.rowsOnLeaf.end())
            for (qint64 id : leaf->second)
                rows.erase(id);
        if (const auto spilled = map.rowOfOverflow.find(page); spilled != map.rowOfOverflow.end())
            rows.erase(spilled->second);
    }
    return rows;
}

// Overwrites whole pages as a failing disk would, the file's first one too.
bool damage(const QString &path, std::vector<qint64> pages)
{
    if (const auto first = std::find(pages.begin(), pages.end(), 1); first != pages.end()) {
        pages.erase(first);
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite) || file.write(QByteArray(4096, char(0x5a))) != 4096)
            return false;
    }
    return damagePages(path, pages);
}

std::vector<qint64> pagesOf(const QString &path, const char *table, const char *type)
{
    return Db(path).numbers(QByteArray("SELECT pageno FROM dbstat WHERE name = '") + table + "' AND pagetype = '"
                            + type + "' ORDER BY path");
}

// Edits left in the write-ahead log, as a run that was killed leaves them: a few readings
// deleted, one renamed, a header renamed; the log holds later copies of their pages.
bool editInLog(const QString &path)
{
    Db db(path);
    sqlite3_db_config(db.handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    return db.exec("PRAGMA journal_mode=WAL") && db.exec("PRAGMA wal_autocheckpoint=0")
           && db.exec("DELETE FROM tb_History_detail WHERE rowid IN (3001, 3002, 9001)")
           && db.exec("UPDATE tb_History SET recordCount = '28' WHERE historyRecordID = 101")
           && db.exec("UPDATE tb_History SET recordCount = '29' WHERE historyRecordID = 301")
           && db.exec("UPDATE tb_History_detail SET valueName = 'edited' WHERE rowid = 3005")
           && db.exec("UPDATE tb_History SET recordName = 'Renamed' WHERE historyRecordID = 7");
}

struct DamageCase
{
    const char *name;
    std::function<std::vector<qint64>(const QString &path)> pages;
    int recordings = Recordings;
    bool log = false; // edits since the last checkpoint wait in the write-ahead log
};

TEST(StoreSalvageTest, EveryRowOnAnIntactPageIsKeptWhicheverPageIsDamaged)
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
         [](const QString &path) { return pagesOf(path, "tb_History_detail", "overflow"); }},
        {"the readings' root page",
         [](const QString &path) { return std::vector<qint64>{rootOf(path, "tb_History_detail")}; }},
        {"the headers' root page", [](const QString &path) { return std::vector<qint64>{rootOf(path, "tb_History")}; }},
        {"the readings' root page and one of their leaves",
         [](const QString &path) {
             return std::vector<qint64>{rootOf(path, "tb_History_detail"), leafPagesOf(path, "tb_History_detail")[7]};
         }},
        {"an inner page below the readings' root",
         [](const QString &path) {
             const auto inner = pagesOf(path, "tb_History_detail", "internal");
             return std::vector<qint64>{inner.size() > 1 ? inner[1] : -1};
         },
         1600},
        {"the file's first page", [](const QString &) { return std::vector<qint64>{1}; }},
        {"the readings' root page, edits since in the log",
         [](const QString &path) { return std::vector<qint64>{rootOf(path, "tb_History_detail")}; }, Recordings,
         true},
    };
    const char *const tables[] = {"tb_History_detail", "tb_History", "tb_Engineer_record"};
    for (const DamageCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("sample.sqlite"));
        ASSERT_TRUE(fillStore(path, c.recordings));
        if (c.log) {
            ASSERT_TRUE(editInLog(path));
        }
        std::map<QByteArray, PageMap> maps;
        for (const char *table : tables)
            maps[table] = pageMap(path, table);
        ASSERT_GT(maps["tb_History"].rowsOnLeaf.size(), 3u);
        ASSERT_GT(maps["tb_History_detail"].rowsOnLeaf.size(), 100u);
        const std::vector<qint64> damaged = c.pages(path);
        ASSERT_TRUE(damage(path, damaged));
        std::map<QByteArray, std::set<qint64>> expected;
        for (const char *table : tables)
            expected[table] = rowsOffDamage(maps[table], damaged);

        const QString fresh = dir.filePath(QStringLiteral("fresh.sqlite"));
        ASSERT_TRUE(RecordStoreCheck::createFreshStore(fresh));
        StoreSalvage::Counts counts;
        {
            Db damagedStore(path);
            sqlite3_db_config(damagedStore.handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            counts = StoreSalvage::copyReadable(damagedStore.handle, fresh);
        }
        EXPECT_FALSE(counts.stopped);
        // Exactly the rows on pages that are intact, each under its own id.
        EXPECT_EQ(idsIn(fresh, "tb_History_detail"), expected["tb_History_detail"]);
        EXPECT_EQ(idsIn(fresh, "tb_History", "recordName NOT LIKE 'Recovered %'"), expected["tb_History"]);
        EXPECT_EQ(idsIn(fresh, "tb_Engineer_record", "engineerRecordName NOT LIKE 'Recovered %'"),
                  expected["tb_Engineer_record"]);
        // As they were: a long reading whole, a header with its own name and place.
        if (expected["tb_History_detail"].count(7000)) {
            EXPECT_EQ(Db(fresh).numbers("SELECT length(valueName) FROM tb_History_detail WHERE rowid = 7000"),
                      std::vector<qint64>{12000});
        }
        for (qint64 id : expected["tb_History"]) {
            const QByteArray name = c.log && id == 7 ? "Renamed" : "Run " + QByteArray::number(id);
            const auto named = Db(fresh).numbers("SELECT count(*) FROM tb_History WHERE historyRecordID = "
                                                 + QByteArray::number(id) + " AND recordName = '" + name
                                                 + "' AND gps = 'Dock " + QByteArray::number(id) + "'");
            ASSERT_EQ(named, std::vector<qint64>{1}) << id;
        }
        if (c.log) {
            // What the log holds counts, not the file's older pages.
            EXPECT_EQ(Db(fresh).numbers("SELECT count(*) FROM tb_History_detail WHERE rowid IN (3001, 3002, 9001)"),
                      std::vector<qint64>{0});
            EXPECT_EQ(Db(fresh).numbers("SELECT count(*) FROM tb_History_detail WHERE rowid = 3005 AND valueName = "
                                        "'edited'"),
                      std::vector<qint64>{1});
        }
        // Readings whose header was lost keep an owner under "Recovered", and the replay is
        // told which.
        std::set<qint64> owners;
        for (qint64 id :
             Db(fresh).numbers("SELECT DISTINCT historyRecordID FROM tb_History_detail WHERE historyRecordID <> -1"))
            if (!expected["tb_History"].count(id))
                owners.insert(id);
        EXPECT_EQ(idsIn(fresh, "tb_History", "recordName LIKE 'Recovered %'"), owners);
        EXPECT_EQ(std::set<qint64>(counts.lost.headers.begin(), counts.lost.headers.end()), owners);
        // Each count is what its recording holds now.
        EXPECT_EQ(Db(fresh).numbers("SELECT count(*) FROM tb_History h WHERE CAST(recordCount AS INTEGER) <> (SELECT "
                                    "count(*) FROM tb_History_detail d WHERE d.historyRecordID = h.historyRecordID)"),
                  std::vector<qint64>{0});
        // Told as they are.
        EXPECT_EQ(counts.readingsLost,
                  qint64(maps["tb_History_detail"].all.size()) - qint64(expected["tb_History_detail"].size()));
        EXPECT_EQ(counts.recordingsLost,
                  qint64(maps["tb_History"].all.size() - expected["tb_History"].size()
                         + maps["tb_Engineer_record"].all.size() - expected["tb_Engineer_record"].size()));
        // The recordings that kept their header and lost readings.
        std::set<qint64> shortened;
        for (qint64 id : maps["tb_History_detail"].all) {
            const qint64 owner = (id - 1) / ReadingsEach + 1;
            if (!expected["tb_History_detail"].count(id) && id <= qint64(c.recordings) * ReadingsEach
                && expected["tb_History"].count(owner))
                shortened.insert(owner);
        }
        EXPECT_EQ(std::set<qint64>(counts.lost.readingsOf.begin(), counts.lost.readingsOf.end()), shortened);
        // Noted on disk for a replay in a later run.
        const StoreSalvage::Lost noted = StoreSalvage::Lost::kept();
        EXPECT_EQ(noted.headers, counts.lost.headers);
        EXPECT_EQ(noted.readingsOf, counts.lost.readingsOf);
        EXPECT_EQ(noted.keys, counts.lost.keys);
        StoreSalvage::Lost::forget();
    }
}

// The file's header lost with its first page: the page size is found from the pages
// themselves, at whatever size the store was made, and every row on the other pages is kept.
TEST(StoreSalvageTest, AStoreWithoutItsHeaderIsReadAtItsOwnPageSize)
{
    const struct
    {
        int pageSize;
        int longFirst; // readings too long for a page saved first: the file begins with their spilled parts
    } cases[] = {{1024, 0}, {4096, 0}, {8192, 0}, {65536, 0}, {4096, 30}};
    for (const auto &c : cases) {
        const int pageSize = c.pageSize;
        SCOPED_TRACE(testing::Message() << pageSize << " bytes a page, " << c.longFirst << " long readings first");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sample.sqlite"));
        {
            Db made(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            ASSERT_TRUE(made.exec("PRAGMA page_size=" + QByteArray::number(pageSize)));
            ASSERT_TRUE(made.exec(StoreTables::all().front().create));
            ASSERT_TRUE(made.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < "
                                  + QByteArray::number(c.longFirst)
                                  + ") INSERT INTO tb_History_detail(historyDetailRecordID, valueName, historyRecordID, "
                                    "engineerID, engineerRecordID) SELECT 100000 + i, printf('%.12000c', 'x'), 1, -1, -1 "
                                    "FROM n WHERE "
                                  + QByteArray(c.longFirst > 0 ? "1" : "0")));
        }
        ASSERT_TRUE(fillStore(path, 200));
        ASSERT_EQ(Db(path).numbers("PRAGMA page_size"), std::vector<qint64>{pageSize});
        const std::set<qint64> readings = idsIn(path, "tb_History_detail");
        const std::set<qint64> headers = idsIn(path, "tb_History");
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_EQ(file.write(QByteArray(pageSize, char(0x5a))), pageSize);
        }
        const QString fresh = dir.filePath(QStringLiteral("fresh.sqlite"));
        ASSERT_TRUE(RecordStoreCheck::createFreshStore(fresh));
        {
            Db damagedStore(path);
            StoreSalvage::copyReadable(damagedStore.handle, fresh);
        }
        EXPECT_EQ(idsIn(fresh, "tb_History_detail"), readings);
        EXPECT_EQ(idsIn(fresh, "tb_History"), headers);
        StoreSalvage::Lost::forget();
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
