#include "StoreTestAccess.h"
#include "ZOVADBManager.h"
#include "StoreService.h"
#include "StoreTestSupport.h"
#include "ZOVAEngineerDAO.h"
#include "ZOVAEngineerRecordDAO.h"
#include "ZOVAHistoryDAO.h"
#include "ZOVAToolDAO.h"

#include "DB.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

using namespace StoreTest;

namespace {

class HeaderListsTest : public TablesTest
{
protected:
    static void exec(const QString &sql) { ASSERT_TRUE(StoreTestAccess::writer().database()->executeUpdate(sql)) << sql.toStdString(); }

    // A header as the row's column map gave it before the lists were read column by column.
    static std::vector<ZOVAHistoryModel> throughRowMaps()
    {
        std::vector<ZOVAHistoryModel> list;
        const FMRows rows = StoreTestAccess::writer().historyDAO().queryByConfitionCurrentPagePageSize(
            QStringLiteral("select * from tb_History"), 0, BaseDao::kPageSize);
        for (const QVariantMap &row : rows) {
            const auto text = [&](const char *column) -> std::optional<QString> {
                const auto it = row.constFind(QString::fromLatin1(column));
                return it == row.constEnd() ? std::nullopt : std::optional(it.value().toString());
            };
            ZOVAHistoryModel m;
            m.historyRecordID = row.value(QStringLiteral("historyRecordID")).toInt();
            m.sampleSize = row.value(QStringLiteral("sampleSize")).toInt();
            m.recordName = text("recordName");
            m.recordMode = text("recordMode");
            m.sampleRate = text("sampleRate");
            m.recordDate = text("recordDate");
            m.gps = text("gps");
            m.recordType = text("recordType");
            m.recordFunction = text("recordFunction");
            m.historyRecordCount = text("recordCount");
            list.push_back(m);
        }
        return list;
    }

    // The History screen's list of the same rows, as headers.
    static std::vector<ZOVAHistoryModel> screenList(const std::optional<QString> &type = std::nullopt,
                                                    int32_t count = BaseDao::kPageSize, bool *ok = nullptr)
    {
        return modelsOf(StoreTestAccess::writer().historyDAO().getHistoryHeaderList(type, count, ok));
    }
    static std::vector<ZOVAHistoryModel> modelsOf(const HistoryHeaderList &list)
    {
        std::vector<ZOVAHistoryModel> models;
        for (size_t i = 0; i < list.size(); ++i) {
            models.push_back(list.model(i));
            EXPECT_EQ(list.id(i), models.back().historyRecordID);
        }
        return models;
    }
};

// Header rows as this app, an older one or a foreign writer may leave them: NULLs, empty
// texts, numbers in text columns and texts in the number column. The app's own layout turns
// numbers into texts on the way in; a layout without column types keeps each value's type.
TEST_F(HeaderListsTest, ListsReadEveryStoredTypeAsTheRowMapsDid)
{
    const char *values[] = {
        "(NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL)",
        "('','','','','','','','','')",
        "('Zürich 测量','Auto','1',5,'2026-12-12 08:00:00','','V','DC','1000')",
        "(12,3.0,2.5,'42',1e20,-7,x'4142',x'',5000000000)",
        "('a','b','c',' 7 ','d','e','f','g','h')",
        "('a','b','c','3.5','d','e','f','g','0012')",
        "('a','b','c',2.6,'d','e','f','g','h')",
        "('a','b','c',-2.5,'d','e','f','g','h')",
        "('a','b','c','abc','d','e','f','g','h')",
        "('a','b','c',x'3132','d','e','f','g','h')",
        "('a','b','c',5000000000,'d','e','f','g','h')",
    };
    for (const bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "the app's layout" : "a layout without column types");
        exec(QStringLiteral("drop table tb_History"));
        exec(typed ? QString::fromLatin1(ZOVADBManager::tableStatements()[1])
                   : QStringLiteral("create table tb_History(historyRecordID integer primary key,recordName,recordMode,"
                                    "sampleRate,sampleSize,recordDate,gps,recordType,recordFunction,recordCount)"));
        for (const char *row : values)
            exec(QStringLiteral("insert into tb_History(recordName,recordMode,sampleRate,sampleSize,recordDate,gps,"
                                "recordType,recordFunction,recordCount) values ")
                 + QString::fromUtf8(row));
        bool ok = false;
        const auto list = StoreTestAccess::writer().historyDAO().getAllHistory(&ok);
        EXPECT_TRUE(ok);
        ASSERT_EQ(list.size(), std::size(values));
        EXPECT_EQ(list, throughRowMaps());
        ok = false;
        EXPECT_EQ(screenList(std::nullopt, BaseDao::kPageSize, &ok), list);
        EXPECT_TRUE(ok);
        EXPECT_EQ(modelsOf(HistoryHeaderList::fromModels(list)), list);

        // NULL stays absent, an empty text stays present, the order is the store's.
        ZOVAHistoryModel allAbsent;
        allAbsent.historyRecordID = 1;
        EXPECT_EQ(list[0], allAbsent);
        EXPECT_EQ(list[1].recordName, QString());
        EXPECT_EQ(list[1].sampleSize, 0);
        EXPECT_EQ(list[2].recordName, QStringLiteral("Zürich 测量"));
        EXPECT_EQ(list[2].historyRecordCount, QStringLiteral("1000"));
        EXPECT_EQ(list[3].sampleSize, 42);
        EXPECT_EQ(list[3].recordName, QStringLiteral("12"));
        EXPECT_EQ(list[3].recordType, QStringLiteral("AB"));
        EXPECT_EQ(list.back().historyRecordID, int32_t(std::size(values)));
        // The type filter reads the same way.
        const auto typeV = StoreTestAccess::writer().historyDAO().getHistoryHeadersByRecordType(QStringLiteral("V"), &ok);
        EXPECT_TRUE(ok);
        ASSERT_EQ(typeV.size(), 1u);
        EXPECT_EQ(typeV[0], list[2]);
        EXPECT_EQ(screenList(QStringLiteral("V")), typeV);
    }
}

TEST_F(HeaderListsTest, ListsKeepTheirCapAndOrder)
{
    fillRows(QStringLiteral("insert into tb_History(historyRecordID,recordName,recordType) select 20001-i,'r'||i,'V' "
                            "from n"),
             10005);
    const auto list = store().getAllHistory();
    ASSERT_EQ(list.size(), size_t(BaseDao::kPageSize));
    EXPECT_EQ(list.front().historyRecordID, 9996); // oldest first: the lowest ids
    EXPECT_EQ(list.back().historyRecordID, 19995);
    EXPECT_EQ(list, throughRowMaps());
    // The first screen the History list asks before the rest: the same rows in the same
    // order, bounded by the same cap.
    for (const int count : {0, 1, 20, BaseDao::kPageSize, BaseDao::kPageSize + 1}) {
        SCOPED_TRACE(count);
        const size_t expected = size_t(std::min(count, BaseDao::kPageSize));
        const auto first = store().getFirstHistory(count);
        ASSERT_EQ(first.size(), expected);
        EXPECT_TRUE(std::equal(first.begin(), first.end(), list.begin()));
        const auto screen = screenList(std::nullopt, count);
        ASSERT_EQ(screen.size(), expected);
        EXPECT_TRUE(std::equal(screen.begin(), screen.end(), list.begin()));
    }
}

// Texts that repeat in turns share strings; each row must still get its own text whatever
// the pattern: a few values in turns, more values in turns than are remembered, texts that
// never repeat (past the point where the list stops looking for them, then repeating again),
// NULLs and numbers between texts, and a text that changes only in its last byte.
TEST_F(HeaderListsTest, RepeatedTextsKeepEachRowsOwnValue)
{
    fillRows(QStringLiteral("insert into tb_History(recordType,gps,recordName,recordMode,recordDate,recordFunction,"
                            "sampleRate) select char(65+i%3), 'street '||(i%13), 'r'||i, "
                            "case i%4 when 0 then NULL when 1 then '' when 2 then 'Auto' else 7 end, "
                            "case when i < 400 then 'd'||i else 'd'||(i%2) end, "
                            "case when i < 300 then 'DC' else 'AC'||i end, 'x'||char(48+i%10) from n"),
             700);
    const auto list = store().getAllHistory();
    ASSERT_EQ(list.size(), 700u);
    EXPECT_EQ(list, throughRowMaps());
    EXPECT_EQ(screenList(), list);
    EXPECT_EQ(list[0].recordType, QStringLiteral("B"));
    EXPECT_EQ(list[12].gps, QStringLiteral("street 0"));
    EXPECT_EQ(list[3].recordMode, std::nullopt);
    EXPECT_EQ(list[6].recordMode, QStringLiteral("7"));
    EXPECT_EQ(list[401].recordDate, QStringLiteral("d0"));
    EXPECT_EQ(list[402].recordDate, QStringLiteral("d1"));
    EXPECT_EQ(list[699].recordFunction, QStringLiteral("AC700"));
    EXPECT_EQ(list[8].sampleRate, QStringLiteral("x9"));
}

// A read that fails is told apart from an empty answer, for each list: the table is gone
// (a statement prepared earlier then fails at its step, a new one at its preparation).
TEST_F(HeaderListsTest, AFailedReadIsToldApartFromAnEmptyOne)
{
    const struct
    {
        const char *name;
        const char *table;
        std::function<size_t(bool *)> read;
    } cases[] = {
        {"history", "tb_History", [](bool *ok) { return StoreTestAccess::writer().historyDAO().getAllHistory(ok).size(); }},
        {"first screen of history", "tb_History",
         [](bool *ok) { return StoreTestAccess::writer().historyDAO().getFirstHistory(20, ok).size(); }},
        {"history of a type", "tb_History",
         [](bool *ok) { return StoreTestAccess::writer().historyDAO().getHistoryHeadersByRecordType(QStringLiteral("V"), ok).size(); }},
        {"the History screen's list", "tb_History",
         [](bool *ok) { return StoreTestAccess::writer().historyDAO().getHistoryHeaderList(std::nullopt, 20, ok).size(); }},
        {"the History screen's list of a type", "tb_History",
         [](bool *ok) {
             return StoreTestAccess::writer().historyDAO().getHistoryHeaderList(QStringLiteral("V"), 20, ok).size();
         }},
        {"reading counts of a type", "tb_History",
         [](bool *ok) { return size_t(StoreTestAccess::writer().historyDAO().getReadingCountsByRecordType(QStringLiteral("V"), ok).size()); }},
        {"projects", "tb_Engineer", [](bool *ok) { return StoreTestAccess::writer().engineerDAO().getAllEngineers(ok).size(); }},
        {"project records", "tb_Engineer_record",
         [](bool *ok) { return StoreTestAccess::writer().engineerRecordDAO().getEngineerRecordsByEngineerID(1, ok).size(); }},
        {"presets", "tb_Alarm_record", [](bool *ok) { return StoreTestAccess::writer().toolDAO().getAllTools(ok).size(); }},
    };
    for (const bool preparedBefore : {true, false}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (preparedBefore ? ", prepared before" : ", prepared after"));
            StoreService::instance().closeConnections(); // no statement kept from the case before
            ASSERT_TRUE(store().createAllTableNeeded());
            bool ok = false;
            if (preparedBefore) {
                EXPECT_EQ(c.read(&ok), 0u);
                EXPECT_TRUE(ok); // empty, and read
            }
            exec(QStringLiteral("drop table %1").arg(QString::fromLatin1(c.table)));
            ok = true;
            EXPECT_EQ(c.read(&ok), 0u);
            EXPECT_FALSE(ok);
        }
    }
}

// The screen's lists hand the buffers of a list let go to the next one read: a list still
// held (or a copy of it) keeps its own rows, and a list read into buffers of a longer one
// shows none of the longer one's rows or texts.
TEST_F(HeaderListsTest, ListsLetGoLendTheirRoomWithoutTheirRows)
{
    fillRows(QStringLiteral("insert into tb_History(recordName,recordDate,gps) select 'long name '||i, "
                            "'2026-12-01 00:00:'||i, 'place '||i from n"),
             300);
    const auto longRows = throughRowMaps();
    auto first = StoreTestAccess::writer().historyDAO().getHistoryHeaderList(std::nullopt, BaseDao::kPageSize);
    const HistoryHeaderList copy = first;
    first = HistoryHeaderList();
    exec(QStringLiteral("delete from tb_History where historyRecordID > 2"));
    exec(QStringLiteral("update tb_History set recordName = 'n', gps = NULL"));
    const auto shortRows = throughRowMaps();
    ASSERT_EQ(shortRows.size(), 2u);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // Each round's list is let go before the next, so later rounds read into kept room.
        EXPECT_EQ(screenList(), shortRows);
        EXPECT_EQ(modelsOf(copy), longRows);
    }
}

// A store made with UTF-16 texts (another program may make one) lists the same texts.
TEST_F(HeaderListsTest, AStoreOfUtf16TextsListsTheSameTexts)
{
    StoreService::instance().closeConnections();
    const QString path = DB::databaseFilePath();
    const auto removeStore = [&] {
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(path + QLatin1String(suffix));
    };
    removeStore();
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA encoding='UTF-16le'", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const char *sql : ZOVADBManager::tableStatements())
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    EXPECT_EQ(sqlite3_exec(db,
                           "insert into tb_History(recordName,recordMode,sampleRate,sampleSize,recordDate,gps,recordType,"
                           "recordFunction,recordCount) values ('Zürich 测量','Auto','1',5,'2026-12-12 08:00:00',NULL,"
                           "'V','DC','1000'), ('','M',2,'7','d','g','A','AC',' 12 ')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const auto list = store().getAllHistory();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].recordName, QStringLiteral("Zürich 测量"));
    EXPECT_EQ(list[1].sampleRate, QStringLiteral("2"));
    EXPECT_EQ(screenList(), list);
    EXPECT_EQ(screenList(QStringLiteral("V")), std::vector<ZOVAHistoryModel>{list[0]});
    StoreService::instance().closeConnections();
    removeStore();
}

} // namespace
