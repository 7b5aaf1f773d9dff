// An older store's reading indexes built through a copy of its readings, as the app runs the
// build: every row, rowid and value as before, the indexes exactly as a new store has them,
// the user's writes and another program's in, and a quit or a kill at any phase finished by
// the next build.
#include "BackupImport.h"
#include "EventWait.h"
#include "DB.h"
#include "FMDatabase.h"
#include "IndexedCopyBuild.h"
#include "LogCapture.h"
#include "RecordStoreCheck.h"
#include "StoreFilesSupport.h"
#include "StoreService.h"
#include "StoreTestAccess.h"
#include "StoreTestSupport.h"
#include "ZOVADBManager.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <future>
#include <optional>

using namespace StoreTest;
using StoreFiles::removeStoreFiles;
using Did = IndexedCopyBuild::Did;

namespace {

constexpr int Timeout = kEventWaitMs;
// A reading of the second recording, renamed during the build.
constexpr int Renamed = 1600;
const QByteArray kReadings = "tb_History_detail";

StoreService &service()
{
    return StoreService::instance();
}

QByteArrayList rows(sqlite3 *db, const QByteArray &sql)
{
    QByteArrayList out;
    sqlite3_stmt *query = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &query, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql.constData() << ": " << sqlite3_errmsg(db);
        return out;
    }
    while (sqlite3_step(query) == SQLITE_ROW) {
        QByteArray row;
        for (int i = 0; i < sqlite3_column_count(query); ++i) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(query, i));
            row += QByteArray::number(sqlite3_column_type(query, i)) + ':' + (text ? text : "") + '|';
        }
        out << row;
    }
    sqlite3_finalize(query);
    return out;
}

// Every row with its rowid, each value with its storage class.
QByteArrayList readingsOf(sqlite3 *db, const QByteArray &table = kReadings, const QByteArray &where = "1")
{
    return rows(db, "SELECT rowid, * FROM " + table + " WHERE " + where + " ORDER BY rowid");
}

sqlite3 *writerDb()
{
    return StoreTestAccess::writer().database()->sqliteHandle();
}

// The schema's text of the readings table, its indexes and any trigger.
QByteArrayList readingsSchema(sqlite3 *db)
{
    return rows(db, "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE tbl_name LIKE 'tb_History_detail%' "
                    "OR type = 'trigger' ORDER BY type, name");
}

// What a store of this version has from its first opening.
QByteArrayList newStoreSchema()
{
    removeStoreFiles();
    EXPECT_TRUE(store().createAllTableNeeded());
    return readingsSchema(writerDb());
}

// An older store: no index of this version, three recordings and a project's readings, gaps
// among the rowids; `retired`: with the indexes of earlier versions over every reading;
// `halfBuilt`: with the recordings' index an earlier build made before it was cut short.
void olderStore(bool retired = false, bool halfBuilt = false)
{
    removeStoreFiles();
    ZOVADBManager &db = store();
    ASSERT_TRUE(db.createAllTableNeeded(ZOVADBManager::Indexes::TablesOnly));
    for (int i = 0; i < 3; ++i)
        ASSERT_GT(db.addHistoryWithDetails(header(QStringLiteral("older %1").arg(i)), readings(1500)), 0);
    fillRows(QStringLiteral("INSERT INTO tb_History_detail(recordNumble,value,valueName,recordTime,historyRecordID,"
                            "engineerID,engineerRecordID,valueUnit,valueExtra,valueType) SELECT i, i*0.25, 'p'||i, "
                            "NULL, -1, 1, i%5+1, 'A', NULL, 'AC' FROM n"),
             1500);
    sqlite3 *handle = writerDb();
    ASSERT_EQ(sqlite3_exec(handle, "DELETE FROM tb_History_detail WHERE rowid % 97 = 0", nullptr, nullptr, nullptr), SQLITE_OK);
    if (retired) {
        ASSERT_EQ(sqlite3_exec(handle,
                               "CREATE INDEX idx_History_detail_historyRecordID ON tb_History_detail(historyRecordID);"
                               "CREATE INDEX idx_History_detail_engineer ON tb_History_detail(engineerID, engineerRecordID)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    if (halfBuilt) {
        ASSERT_EQ(sqlite3_exec(handle,
                               "CREATE INDEX idx_History_detail_recording ON tb_History_detail(historyRecordID) "
                               "WHERE historyRecordID <> -1",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    ASSERT_FALSE(ZOVADBManager::indexesUpToDate(handle));
}

// Seams reset whatever a case leaves.
struct Seams
{
    explicit Seams(qint64 chunkRows = 500) { IndexedCopyBuild::setChunkRows(chunkRows); }
    ~Seams()
    {
        IndexedCopyBuild::setChunkRows(0);
        IndexedCopyBuild::setObserver({});
        IndexedCopyBuild::setFreeBytes({});
    }
};

bool buildAndWait(QObject *asker)
{
    bool ended = false;
    service().buildIndexes(asker, [&ended] { ended = true; });
    return QTest::qWaitFor([&] { return ended; }, Timeout);
}

// The build left the readings as `expected`, with the indexes and schema text of a new store
// and nothing of itself behind.
void expectBuiltAsNew(const QByteArrayList &schema, const std::optional<QByteArrayList> &expected = std::nullopt)
{
    sqlite3 *db = writerDb();
    EXPECT_TRUE(ZOVADBManager::indexesUpToDate(db));
    EXPECT_EQ(readingsSchema(db).join('\n').toStdString(), schema.join('\n').toStdString());
    EXPECT_EQ(rows(db, "PRAGMA integrity_check"), QByteArrayList{"3:ok|"});
    if (expected) {
        EXPECT_TRUE(readingsOf(db) == *expected) << readingsOf(db).size() << " rows against " << expected->size();
    }
}

} // namespace

// The build with the user writing every few chunks (presets, a recording's save, a reading
// renamed and a recording deleted among those already copied): at every chunk the copy holds
// exactly the readings up to its highest rowid, the swap takes every row as it is, the
// user's writes are all in, in the order asked, and the store ends as a new one is.
TEST(IndexedCopyBuildTest, TheBuildUnderTheUsersWritesKeepsEveryRowAndEveryWrite)
{
    struct Case
    {
        const char *name;
        bool retired;
        bool halfBuilt;
        int writeEvery; // chunks; 0: no writes
    };
    const Case cases[] = {
        {"alone", false, false, 0},
        {"earlier versions' indexes, alone", true, false, 0},
        {"an earlier build cut short, alone", false, true, 0},
        {"a write every chunk", false, false, 1},
        {"a write every third chunk, earlier indexes", true, true, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArrayList schema = newStoreSchema();
        olderStore(c.retired, c.halfBuilt);
        const QByteArrayList before = readingsOf(writerDb());
        const int firstRecording = store().getAllHistory().front().historyRecordID;
        Seams seams;
        QObject asker;
        std::atomic<int> steps{0}, asked{0}, swaps{0};
        std::atomic<bool> copyHeld{true}, swapTookAll{false};
        QStringList answered;
        // Asked from the main thread while the writer waits between two steps, so that each
        // write goes between them.
        const auto ask = [&](int n) {
            std::promise<void> queued;
            QMetaObject::invokeMethod(&asker, [&, n] {
                const QString name = QStringLiteral("meanwhile %1").arg(n);
                const auto told = [&answered, name](bool made) { answered << (made ? name : name + QStringLiteral(" failed")); };
                if (n == 2) {
                    service().write<bool>(
                        &asker, [firstRecording](ZOVADBManager &db) { return db.delHistoryByHistoryRecordID(firstRecording); },
                        told);
                } else if (n % 4 == 0) {
                    service().saveRecording(recordingSave(name, 300), &asker,
                                            [told](StoreService::SaveAnswer a) { told(a == StoreService::SaveAnswer::Stored); });
                } else if (n % 4 == 1) {
                    service().write<bool>(
                        &asker,
                        [](ZOVADBManager &db) { return db.modifyHistoryDetailValueNameByHistoryDetailID(Renamed, QStringLiteral("renamed")); },
                        told);
                } else {
                    ZOVAToolModel preset;
                    preset.alarmName = name;
                    service().write<int32_t>(
                        &asker, [preset](ZOVADBManager &db) { return db.addToolByToolModel(preset); },
                        [told](int32_t id) { told(id > 0); });
                }
                queued.set_value();
            });
            queued.get_future().wait();
        };
        IndexedCopyBuild::setObserver([&](sqlite3 *db, Did did) {
            if (did == Did::Copied) {
                const QByteArray top = "rowid <= (SELECT max(rowid) FROM tb_History_detail_build)";
                copyHeld = copyHeld && readingsOf(db, "tb_History_detail_build") == readingsOf(db, kReadings, top);
            } else if (did == Did::Swapped) {
                ++swaps;
                swapTookAll = readingsOf(db) == readingsOf(db, "tb_History_detail_old");
            }
            if (c.writeEvery > 0 && ++steps % c.writeEvery == 0)
                ask(++asked);
        });
        ASSERT_TRUE(buildAndWait(&asker));
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered.size() == asked.load(); }, Timeout));
        IndexedCopyBuild::setObserver({});

        EXPECT_TRUE(copyHeld.load());
        EXPECT_EQ(swaps.load(), 1);
        EXPECT_TRUE(swapTookAll.load());
        if (c.writeEvery == 0) {
            expectBuiltAsNew(schema, before);
            continue;
        }
        expectBuiltAsNew(schema);
        ASSERT_GE(asked.load(), 4) << "the build ended before the writes it was to meet";
        QStringList expected;
        for (int n = 1; n <= asked.load(); ++n)
            expected << QStringLiteral("meanwhile %1").arg(n);
        EXPECT_EQ(answered, expected);
        sqlite3 *db = writerDb();
        EXPECT_EQ(rows(db, "SELECT valueName FROM tb_History_detail WHERE rowid = " + QByteArray::number(Renamed)),
                  QByteArrayList{"3:renamed|"});
        EXPECT_TRUE(readingsOf(db, kReadings, "historyRecordID = " + QByteArray::number(firstRecording)).isEmpty());
        for (int n = 3; n <= asked.load(); ++n) {
            const QByteArray name = QStringLiteral("meanwhile %1").arg(n).toUtf8();
            if (n % 4 == 0)
                EXPECT_EQ(readingsOf(db, kReadings, "valueName LIKE '" + name + "\\_%' ESCAPE '\\'").size(), 300) << name.constData();
            else if (n % 4 != 1) {
                EXPECT_EQ(rows(db, "SELECT alarmID FROM tb_Alarm_record WHERE alarmName = '" + name + "'").size(), 1) << name.constData();
            }
        }
        // Everything else as it was.
        const QByteArray untouched = "rowid <> " + QByteArray::number(Renamed) + " AND historyRecordID <> " + QByteArray::number(firstRecording)
                                     + " AND valueName NOT LIKE 'meanwhile%'";
        QByteArrayList kept;
        for (const QByteArray &row : before)
            if (!row.startsWith("1:" + QByteArray::number(Renamed) + '|') && !row.contains("|1:" + QByteArray::number(firstRecording) + "|1:-1|1:-1|"))
                kept << row;
        EXPECT_TRUE(readingsOf(db, kReadings, untouched) == kept);
    }
}

// Another program (an older version of the app, a tool) writes the store while its readings
// are copied: its inserts, changes and deletes among the rows already copied go into the
// copy as they happen, rowid changes included.
TEST(IndexedCopyBuildTest, AnotherProgramsWritesDuringTheCopyAreKept)
{
    const QByteArrayList schema = newStoreSchema();
    olderStore();
    Seams seams;
    std::atomic<int> copies{0};
    std::optional<QByteArrayList> expected;
    IndexedCopyBuild::setObserver([&](sqlite3 *, Did did) {
        if (did != Did::Copied || ++copies != 3)
            return;
        sqlite3 *other = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(DB::databaseFilePath()).constData(), &other), SQLITE_OK);
        sqlite3_busy_timeout(other, 10000);
        // Copied so far: 1500 rows, up to a rowid near 1515.
        const char *writes[] = {
            "UPDATE tb_History_detail SET value = 42.5, valueName = 'changed' WHERE rowid = 10",
            "DELETE FROM tb_History_detail WHERE rowid BETWEEN 20 AND 30",
            "INSERT INTO tb_History_detail(historyDetailRecordID, valueName, historyRecordID, engineerID, "
            "engineerRecordID) VALUES(97, 'into a gap', 1, -1, -1)",
            "UPDATE tb_History_detail SET historyDetailRecordID = 900000 WHERE rowid = 40",
            "UPDATE tb_History_detail SET historyDetailRecordID = 194 WHERE rowid = 5000",
            "UPDATE tb_History_detail SET valueName = 'ahead' WHERE rowid = 4000",
            "INSERT INTO tb_History_detail(valueName, historyRecordID, engineerID, engineerRecordID) "
            "VALUES('at the end', 2, -1, -1)",
        };
        for (const char *sql : writes)
            EXPECT_EQ(sqlite3_exec(other, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql << sqlite3_errmsg(other);
        expected = readingsOf(other);
        sqlite3_close(other);
    });
    QObject asker;
    ASSERT_TRUE(buildAndWait(&asker));
    IndexedCopyBuild::setObserver({});
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(expected->size(), 6000 - 61 - 11 + 2);
    expectBuiltAsNew(schema, expected);
}

// A quit or a kill while the readings are copied, right after the swap, or while the old
// readings are cleared away: the store keeps every reading, tells the next start that the
// indexes are still to be built, and the next build ends as one never cut.
TEST(IndexedCopyBuildTest, AQuitOrAKillAtAnyPhaseIsFinishedByTheNextBuild)
{
    struct Case
    {
        const char *name;
        Did at;
        int times;
        bool kill;
    };
    const Case cases[] = {
        {"killed while copying", Did::Copied, 3, true}, {"quit while copying", Did::Copied, 3, false},
        {"killed after the swap", Did::Swapped, 1, true}, {"quit after the swap", Did::Swapped, 1, false},
        {"killed while clearing", Did::Cleared, 3, true}, {"quit while clearing", Did::Cleared, 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArrayList schema = newStoreSchema();
        olderStore(true);
        const QByteArrayList before = readingsOf(writerDb());
        service().shutdown();

        QProcess child;
        child.start(QStringLiteral(ZOVA_STORE_CRASH_CHILD),
                    {QStringLiteral("build"), QString::number(int(c.at)), QString::number(c.times),
                     QLatin1String(c.kill ? "kill" : "quit")});
        ASSERT_TRUE(child.waitForStarted(kEventWaitMs));
        ASSERT_TRUE(child.waitForFinished(Timeout)) << child.readAllStandardError().constData();
        const QByteArray out = child.readAllStandardOutput();
        EXPECT_TRUE(out.contains("at ")) << out.constData();
        EXPECT_FALSE(out.contains("built")) << out.constData();
        if (c.kill) {
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        } else {
            EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
            EXPECT_TRUE(out.contains("quit 1")) << out.constData();
        }
        const QString path = DB::databaseFilePath();
        EXPECT_TRUE(RecordStoreCheck::indexesMissing(path)) << "the next start would not go on with the build";

        Seams seams;
        QObject asker;
        ASSERT_TRUE(buildAndWait(&asker));
        expectBuiltAsNew(schema, before);
    }
}

// Where the disk cannot take a copy of the readings, the build makes each index by a CREATE
// INDEX of its own, as before, and says why.
TEST(IndexedCopyBuildTest, TooLittleDiskSpaceBuildsByCreateIndexAndSaysSo)
{
    const QByteArrayList schema = newStoreSchema();
    olderStore(true);
    const QByteArrayList before = readingsOf(writerDb());
    Seams seams;
    IndexedCopyBuild::setFreeBytes([](const QString &) { return qint64(10) << 20; });
    QList<Did> steps;
    IndexedCopyBuild::setObserver([&steps](sqlite3 *, Did did) { steps << did; });
    LogCapture log;
    QObject asker;
    ASSERT_TRUE(buildAndWait(&asker));
    IndexedCopyBuild::setObserver({});
    EXPECT_EQ(steps, QList<Did>(4, Did::Plain)) << "two retired indexes dropped, two made";
    EXPECT_TRUE(log.contains(QStringLiteral("built by CREATE INDEX"))) << log.lines().join('\n').toStdString();
    expectBuiltAsNew(schema, before);
}

// The disk fills while the readings are copied: the copy is cleared away, its bytes
// overwritten, and the indexes are made by CREATE INDEX in the room it leaves; no reading is
// lost.
TEST(IndexedCopyBuildTest, ADiskThatFillsDuringTheCopyEndsTheCopyAndBuildsInPlace)
{
    const QByteArrayList schema = newStoreSchema();
    olderStore();
    const QByteArrayList before = readingsOf(writerDb());
    Seams seams;
    std::atomic<int> copies{0};
    QList<Did> steps;
    IndexedCopyBuild::setObserver([&](sqlite3 *db, Did did) {
        steps << did;
        // What the file may grow by from here: less than the next chunk of the copy.
        if (did == Did::Copied && ++copies == 2) {
            const QByteArray pages = rows(db, "PRAGMA page_count").value(0).mid(2).chopped(1);
            EXPECT_EQ(sqlite3_exec(db, "PRAGMA max_page_count = " + QByteArray::number(pages.toLongLong() + 2), nullptr,
                                   nullptr, nullptr),
                      SQLITE_OK);
        }
    });
    LogCapture log;
    QObject asker;
    ASSERT_TRUE(buildAndWait(&asker));
    IndexedCopyBuild::setObserver({});
    EXPECT_TRUE(log.contains(QStringLiteral("the disk is full"))) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(steps.contains(Did::Dropped)) << log.lines().join('\n').toStdString();
    EXPECT_EQ(steps.count(Did::Plain), 2) << "the two reading indexes made in place";
    expectBuiltAsNew(schema, before);
    service().shutdown();
}

// A copy of the file taken while the indexes are built (the cloud backup may take one at any
// moment) is accepted as a backup at each phase, and gives back every reading.
TEST(IndexedCopyBuildTest, AStoreCopiedAtAnyPhaseOfTheBuildRestoresWithEveryReading)
{
    olderStore();
    const QByteArrayList before = readingsOf(writerDb());
    Seams seams;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QMap<Did, QString> copies;
    IndexedCopyBuild::setObserver([&](sqlite3 *db, Did did) {
        if (copies.contains(did) || (did != Did::Copied && did != Did::Swapped && did != Did::Cleared))
            return;
        const QString path = folder.filePath(QStringLiteral("copy-%1.sqlite").arg(int(did)));
        sqlite3 *copy = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &copy), SQLITE_OK);
        sqlite3_backup *backup = sqlite3_backup_init(copy, "main", db, "main");
        ASSERT_NE(backup, nullptr);
        EXPECT_EQ(sqlite3_backup_step(backup, -1), SQLITE_DONE);
        sqlite3_backup_finish(backup);
        sqlite3_close(copy);
        copies.insert(did, path);
    });
    QObject asker;
    ASSERT_TRUE(buildAndWait(&asker));
    IndexedCopyBuild::setObserver({});
    ASSERT_EQ(copies.keys(), (QList<Did>{Did::Copied, Did::Swapped, Did::Cleared}));
    for (auto it = copies.cbegin(); it != copies.cend(); ++it) {
        SCOPED_TRACE(int(it.key()));
        const QString restored = folder.filePath(QStringLiteral("restored-%1.sqlite").arg(int(it.key())));
        EXPECT_EQ(BackupImport::inspect(it.value()).verdict, BackupImport::Verdict::Accepted);
        ASSERT_EQ(BackupImport::build(it.value(), restored).verdict, BackupImport::Verdict::Accepted);
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(restored).constData(), &db), SQLITE_OK);
        EXPECT_TRUE(readingsOf(db) == before) << readingsOf(db).size() << " rows against " << before.size();
        sqlite3_close(db);
    }
}
