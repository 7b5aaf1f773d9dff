// The record store file at start-up: damaged files are kept byte for byte under a new
// name and a fresh store replaces them; files that cannot be written stay as they are.
#include "StoreTestAccess.h"
#include "StoreService.h"
#include "RecordStoreCheck.h"
#include "StoreCheckProgress.h"
#include "StoreFileRows.h"

#include "BaseDao.h"
#include "DB.h"
#include "FaultyVfs.h"
#include "LogCapture.h"
#include "RecordingSave.h"
#include "StoreTestSupport.h"
#include "StoreFilesSupport.h"
#include "StoreUpkeep.h"
#include "FMResultSet.h"
#include "WithoutFileOverride.h"
#include "ZOVADBManager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <optional>
#include <thread>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

using Outcome = RecordStoreCheck::Outcome;
using Problem = RecordStoreCheck::Problem;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray checksum(const QString &path)
{
    return QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha256).toHex();
}

bool write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool execute(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK
              && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// A store of several pages with one recording in it.
bool realStore(const QString &path)
{
    ZOVADBManager &store = StoreTestAccess::writer();
    const bool ok = store.createAllTableNeeded()
                    && store.addHistoryWithDetails(StoreTest::header(QStringLiteral("r")), StoreTest::readings(400)) > 0;
    StoreService::instance().closeConnections();
    return ok && QFileInfo(path).size() > 8 * 4096;
}

// A copy cut short in the middle of a page.
bool truncatedStore(const QString &path)
{
    if (!realStore(path))
        return false;
    const QByteArray bytes = readAll(path);
    return write(path, bytes.left(bytes.size() / 2 + 1000));
}

int historyCount()
{
    return int(StoreTestAccess::writer().getAllHistory().size());
}

struct StoreCase
{
    const char *name;
    std::function<bool(const QString &path)> prepare;
    Outcome outcome;
    Problem problem;
    int recordingsKept; // read from the damaged file into the new store
};

TEST(RecordStoreCheckTest, DamagedFilesAreKeptAsTheyWereAndAFreshStoreTakesTheirPlace)
{
    const QList<StoreCase> cases = {
        {"random bytes",
         [](const QString &path) {
             QByteArray bytes(20000, Qt::Uninitialized);
             QRandomGenerator random(11);
             for (char &b : bytes)
                 b = char(random.bounded(256));
             return write(path, bytes);
         },
         Outcome::Renewed, Problem::NotDatabase, 0},
        {"truncated mid-page",
         truncatedStore,
         Outcome::Renewed, Problem::Malformed, 1},
        {"cut at a page boundary, short of the header's page count",
         [](const QString &path) {
             if (!realStore(path))
                 return false;
             const QByteArray bytes = readAll(path);
             return write(path, bytes.left(bytes.size() / 2 / 4096 * 4096));
         },
         Outcome::Renewed, Problem::Malformed, 1},
    };
    for (const StoreCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = DB::databaseFilePath();
        QFile::remove(path);
        ASSERT_TRUE(c.prepare(path));
        const QByteArray before = checksum(path);
        const QDateTime when(QDate(2026, 12, 12), QTime(14, 30, 5));
        const QString expectedKept = path + QStringLiteral(".damaged-20261212-143005");
        // One damaged file of that second is there already: it is not overwritten.
        const bool earlier = QString::fromLatin1(c.name) == QLatin1String("cut at a page boundary, short of the header's page count");
        if (earlier) {
            ASSERT_TRUE(write(expectedKept, "earlier"));
        }

        LogCapture log;
        const RecordStoreCheck::Result result = RecordStoreCheck::check(path, when);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.problem, c.problem);
        EXPECT_EQ(result.keptPath, earlier ? expectedKept + QStringLiteral("-2") : expectedKept);
        EXPECT_EQ(checksum(result.keptPath), before);
        // It stands alone, as it was set aside: reading it left no log beside it.
        EXPECT_FALSE(QFileInfo::exists(result.keptPath + QStringLiteral("-wal")));
        EXPECT_FALSE(QFileInfo::exists(result.keptPath + QStringLiteral("-shm")));
        if (earlier) {
            EXPECT_EQ(readAll(expectedKept), QByteArray("earlier"));
        }
        EXPECT_TRUE(log.contains(result.keptPath));
        // The new store holds what could be read, and works.
        EXPECT_EQ(result.salvaged, c.recordingsKept > 0);
        EXPECT_EQ(historyCount(), c.recordingsKept);
        EXPECT_GT(StoreTestAccess::writer().addHistoryWithDetails(StoreTest::header(QStringLiteral("n")),
                                                                         StoreTest::readings(3)), 0);
        EXPECT_EQ(historyCount(), c.recordingsKept + 1);
        StoreService::instance().closeConnections();
        QFile::remove(result.keptPath);
        QFile::remove(expectedKept);
    }
}

// Every object of the file, as its schema lists them (empty when it cannot be read).
QStringList schemaOf(const QString &path)
{
    QStringList objects;
    sqlite3 *db = nullptr;
    sqlite3_stmt *query = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, "SELECT type || ' ' || name FROM sqlite_master ORDER BY name", -1, &query, nullptr)
               == SQLITE_OK)
        while (sqlite3_step(query) == SQLITE_ROW)
            objects << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(query, 0)));
    sqlite3_finalize(query);
    sqlite3_close(db);
    return objects;
}

// A view, index or trigger under one of our tables' names is not damage: the file stays
// exactly as it is, the user is told, and a save waits in the outbox instead of being lost.
TEST(RecordStoreCheckTest, ATableNameTakenByAnotherKindOfObjectLeavesTheFileAsItIs)
{
    struct Case
    {
        const char *name;
        const char *sql;
        StoreService::SaveAnswer answer;
    };
    const Case cases[] = {
        {"a table's name taken by a view", "CREATE VIEW tb_History AS SELECT 1 AS historyRecordID",
         StoreService::SaveAnswer::Held},
        {"a table's name taken by an index", "CREATE TABLE notes(x); CREATE INDEX tb_Engineer ON notes(x)",
         StoreService::SaveAnswer::Held},
        {"a table's name taken by a trigger",
         "CREATE TABLE notes(x); CREATE TRIGGER tb_History_detail AFTER INSERT ON notes BEGIN SELECT 1; END",
         StoreService::SaveAnswer::Held},
    };
    const QString path = DB::databaseFilePath();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StoreService::instance().shutdown();
        QFile::remove(path);
        QDir(StoreService::keptSavesFolder()).removeRecursively();
        ASSERT_TRUE(execute(path, c.sql));
        const QStringList before = schemaOf(path);
        ASSERT_FALSE(before.isEmpty());

        LogCapture log;
        const RecordStoreCheck::Result result = RecordStoreCheck::check(path);
        EXPECT_EQ(result.outcome, Outcome::Unwritable);
        EXPECT_EQ(result.problem, Problem::Tables);
        // In its place with nothing added (its journal mode aside, as at every opening).
        EXPECT_EQ(schemaOf(path), before);
        EXPECT_TRUE(QDir(QFileInfo(path).absolutePath())
                        .entryList({QStringLiteral("sample.sqlite.damaged-*")}, QDir::Files)
                        .isEmpty());
        EXPECT_TRUE(log.contains(QStringLiteral("cannot get its tables")));

        QObject asker;
        std::optional<StoreService::SaveAnswer> answer;
        RecordingSave save;
        save.header = StoreTest::header(QStringLiteral("kept"));
        save.readings = StoreTest::readings(5);
        StoreService::instance().saveRecording(save, &asker, [&answer](StoreService::SaveAnswer a) { answer = a; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 60000));
        EXPECT_EQ(*answer, c.answer);
        EXPECT_EQ(QDir(StoreService::keptSavesFolder()).entryList({QStringLiteral("*.zrec")}, QDir::Files).size(), 1);
        StoreService::instance().shutdown();
        EXPECT_EQ(schemaOf(path), before);
        QDir(StoreService::keptSavesFolder()).removeRecursively();
        QFile::remove(path);
    }
}

TEST(RecordStoreCheckTest, SoundFilesStayAndMissingTablesAreAdded)
{
    const QString path = DB::databaseFilePath();
    EXPECT_EQ(RecordStoreCheck::check(path).outcome, Outcome::Absent);

    ASSERT_TRUE(realStore(path));
    const QByteArray before = checksum(path);
    EXPECT_EQ(RecordStoreCheck::check(path).outcome, Outcome::Sound);
    EXPECT_EQ(checksum(path), before);
    EXPECT_EQ(historyCount(), 1);
    StoreService::instance().closeConnections();

    // A database of someone else's tables only: ours are added, theirs kept.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(execute(path, "CREATE TABLE notes(x); INSERT INTO notes VALUES (42)"));
    EXPECT_EQ(RecordStoreCheck::check(path).outcome, Outcome::Sound);
    EXPECT_EQ(historyCount(), 0);
    StoreService::instance().closeConnections();
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    sqlite3_stmt *query = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT x FROM notes", -1, &query, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(query), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(query, 0), 42);
    sqlite3_finalize(query);
    sqlite3_close(db);
}

TEST(RecordStoreCheckTest, AStoreThatCannotBeWrittenIsLeftExactlyAsItIs)
{
    struct Case
    {
        const char *name;
        const char *chmodTarget; // "file" or "folder"
        Problem problem;
    };
    const Case cases[] = {{"read-only file", "file", Problem::ReadOnlyFile},
                          {"read-only folder", "folder", Problem::ReadOnlyFolder}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = DB::databaseFilePath();
        QFile::remove(path);
        // Damaged as well: even so, nothing is moved out of a place that cannot be written.
        ASSERT_TRUE(write(path, QByteArray(3000, 'x')));
        const QByteArray before = checksum(path);
        const QString target = QString::fromLatin1(c.chmodTarget) == QLatin1String("file")
                                   ? path
                                   : QFileInfo(path).absolutePath();
        const QByteArray native = QFile::encodeName(target);
        struct stat st = {};
        ASSERT_EQ(::stat(native.constData(), &st), 0);
        ASSERT_EQ(::chmod(native.constData(), st.st_mode & 0555), 0);
        RecordStoreCheck::Result result;
        {
            WithoutFileOverride restricted;
            if (!restricted.ok()) {
                ::chmod(native.constData(), st.st_mode & 07777);
                GTEST_SKIP() << "running as root and cannot drop CAP_DAC_OVERRIDE";
            }
            result = RecordStoreCheck::check(path);
        }
        ASSERT_EQ(::chmod(native.constData(), st.st_mode & 07777), 0);
        EXPECT_EQ(result.outcome, Outcome::Unwritable);
        EXPECT_EQ(result.problem, c.problem);
        EXPECT_EQ(checksum(path), before);
        EXPECT_TRUE(QDir(QFileInfo(path).absolutePath())
                        .entryList({QStringLiteral("sample.sqlite.damaged-*")}, QDir::Files)
                        .isEmpty());
        QFile::remove(path);
    }
}

} // namespace

namespace {

// Overwrites one page in the middle of the file: the header and the schema stay sound,
// only a pass over the whole file finds it.
bool damageInside(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const qint64 pageSize = 4096;
    const qint64 middle = (file.size() / pageSize / 2) * pageSize;
    file.seek(middle);
    return middle > pageSize && file.write(QByteArray(pageSize, char(0x5a))) == pageSize;
}

TEST(RecordStoreCheckTest, TheHeaderCheckFindsWhatEveryStatementNeedsAndLeavesTheRestForLater)
{
    struct Case
    {
        const char *name;
        std::function<bool(const QString &path)> prepare;
        Outcome outcome;
        Problem problem;
        bool contentsChecked;
        bool asFound = true; // the file's bytes are as they were (else our tables were added)
    };
    const Case cases[] = {
        {"random bytes",
         [](const QString &path) { return write(path, QByteArray(20000, char(0xa7))); },
         Outcome::Renewed, Problem::NotDatabase, false},
        {"truncated mid-page",
         truncatedStore,
         Outcome::Renewed, Problem::Malformed, false},
        {"a sound store of this app", [](const QString &path) { return realStore(path); }, Outcome::Sound,
         Problem::None, false},
        {"damaged inside", [](const QString &path) { return realStore(path) && damageInside(path); }, Outcome::Sound,
         Problem::None, false},
        // Our tables are added without a whole read: the check comes after the window.
        {"tables missing",
         [](const QString &path) { return execute(path, "CREATE TABLE notes(x)"); },
         Outcome::Sound, Problem::None, false, false},
        // An older store's index build and its whole-file check come after the window.
        {"an older store without the indexes, damaged inside",
         [](const QString &path) {
             return realStore(path) && execute(path, "DROP INDEX idx_History_detail_recording")
                    && damageInside(path);
         },
         Outcome::Sound, Problem::None, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = DB::databaseFilePath();
        QFile::remove(path);
        ASSERT_TRUE(c.prepare(path));
        const QByteArray before = checksum(path);
        const RecordStoreCheck::Result result =
            RecordStoreCheck::check(path, QDateTime::currentDateTime(), RecordStoreCheck::Depth::Header);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.problem, c.problem);
        EXPECT_EQ(result.contentsChecked, c.contentsChecked);
        if (c.outcome == Outcome::Renewed) {
            EXPECT_EQ(checksum(result.keptPath), before);
            QFile::remove(result.keptPath);
        } else if (c.asFound) {
            EXPECT_EQ(checksum(path), before);
        }
        StoreService::instance().closeConnections();
    }
}

// The whole-file check reads on a connection of its own while saves go on; damage it finds
// sets the file aside with its write-ahead log, so what was saved meanwhile is kept with it.
TEST(RecordStoreCheckTest, DamageFoundAfterStartUpIsKeptAsideWithWhatWasSavedMeanwhile)
{
    const QString path = DB::databaseFilePath();
    ASSERT_TRUE(realStore(path));
    ASSERT_TRUE(damageInside(path));
    ASSERT_EQ(RecordStoreCheck::check(path, QDateTime::currentDateTime(), RecordStoreCheck::Depth::Header).outcome,
              Outcome::Sound);

    ZOVADBManager &store = StoreTestAccess::writer();
    ASSERT_TRUE(store.createAllTableNeeded());
    // Saved since the start, and still only in the log: on a store this small the check could
    // otherwise end before a save made beside it.
    ZOVAToolModel preset;
    preset.alarmName = QStringLiteral("meanwhile");
    EXPECT_GT(store.addToolByToolModel(preset), 0);
    auto check = std::async(std::launch::async, [path] {
        return RecordStoreCheck::checkContents(path, QDateTime(QDate(2026, 12, 12), QTime(9, 0)));
    });
    const RecordStoreCheck::Result found = check.get();

    EXPECT_EQ(found.outcome, Outcome::Renewed);
    EXPECT_EQ(found.problem, Problem::Malformed);
    EXPECT_EQ(found.keptPath, path + QStringLiteral(".damaged-20261212-090000"));
    EXPECT_EQ(rowsIn(found.keptPath, "tb_Alarm_record"), 1);
    // The new store holds what read, the preset saved meanwhile once (the old file's log was
    // read for it and not left beside the new one), and works.
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")) && QFileInfo(path + QStringLiteral("-wal")).size() > 0);
    ZOVADBManager &renewed = StoreTestAccess::writer();
    EXPECT_EQ(renewed.getAllHistory().size(), 1u);
    ASSERT_EQ(renewed.getAllTools().size(), 1u);
    EXPECT_EQ(renewed.getAllTools().front().alarmName.value_or(QString()), QStringLiteral("meanwhile"));
    EXPECT_GT(renewed.addHistoryWithDetails(StoreTest::header(QStringLiteral("after")), StoreTest::readings(5)), 0);
    EXPECT_EQ(renewed.getAllHistory().size(), 2u);
    EXPECT_FALSE(RecordStoreCheck::indexesMissing(path));
}

// Another program holding the store is waited for a while, then told as busy: nothing is
// moved, renewed or written, whichever check meets it.
TEST(RecordStoreCheckTest, AStoreHeldByAnotherProgramIsBusyAndLeftAsItIs)
{
    struct Case
    {
        const char *name;
        bool wal;
        std::function<RecordStoreCheck::Result(const QString &)> run;
        Outcome outcome;
    };
    const auto header = [](const QString &p) {
        return RecordStoreCheck::check(p, QDateTime::currentDateTime(), RecordStoreCheck::Depth::Header);
    };
    const auto full = [](const QString &p) { return RecordStoreCheck::check(p); };
    const auto contents = [](const QString &p) { return RecordStoreCheck::checkContents(p); };
    const Case cases[] = {
        {"start, rollback journal", false, header, Outcome::Busy},
        {"start in full, rollback journal", false, full, Outcome::Busy},
        {"whole-file check, rollback journal", false, contents, Outcome::Busy},
        {"start, write-ahead log", true, header, Outcome::Busy},
        // Readers are not held back by a writer there: the check simply runs.
        {"whole-file check, write-ahead log", true, contents, Outcome::Sound},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = DB::databaseFilePath();
        ASSERT_TRUE(realStore(path));
        ASSERT_TRUE(execute(path, c.wal ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE"));
        sqlite3 *other = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "INSERT INTO tb_Alarm_record(alarmName) VALUES('theirs')", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        const QByteArray before = checksum(path);

        LogCapture log;
        const RecordStoreCheck::Result result = c.run(path);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_TRUE(result.keptPath.isEmpty());
        EXPECT_EQ(checksum(path), before);
        EXPECT_TRUE(QDir(QFileInfo(path).path()).entryList({QStringLiteral("*.damaged-*")}).isEmpty());
        if (c.outcome == Outcome::Busy) {
            EXPECT_TRUE(log.contains(QStringLiteral("in use by another program")));
        }

        ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
        EXPECT_EQ(rowsIn(path, "tb_Alarm_record"), 1);
        EXPECT_EQ(header(path).outcome, Outcome::Sound);
        StoreService::instance().closeConnections();
        QFile::remove(path);
    }
}

// At quit the check is stopped where it is; it answers "not checked", and nothing is moved.
TEST(RecordStoreCheckTest, ACancelledCheckStopsAtOnceAndProvesNothing)
{
    const QString path = DB::databaseFilePath();
    ZOVADBManager &store = StoreTestAccess::writer();
    ASSERT_TRUE(store.createAllTableNeeded());
    for (int i = 0; i < 6; ++i)
        ASSERT_GT(store.addHistoryWithDetails(StoreTest::header(QStringLiteral("r")), StoreTest::readings(50000)), 0);
    StoreService::instance().closeConnections();
    ASSERT_TRUE(damageInside(path));

    RecordStoreCheck::Interrupt before;
    before.cancel();
    RecordStoreCheck::Result result = RecordStoreCheck::checkContents(path, QDateTime::currentDateTime(), &before);
    EXPECT_EQ(result.outcome, Outcome::Sound);
    EXPECT_FALSE(result.contentsChecked);

    RecordStoreCheck::Interrupt during;
    auto check = std::async(std::launch::async, [&] {
        return RecordStoreCheck::checkContents(path, QDateTime::currentDateTime(), &during);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    during.cancel();
    result = check.get();
    // Either it was stopped, or it had found the damage before the cancel came.
    if (result.outcome == Outcome::Sound) {
        EXPECT_FALSE(result.contentsChecked);
        EXPECT_TRUE(QFileInfo::exists(path));
    } else {
        EXPECT_EQ(result.outcome, Outcome::Renewed);
    }
}

TEST(RecordStoreCheckTest, ASoundStoreIsLeftAsItIsByTheLaterCheck)
{
    const QString path = DB::databaseFilePath();
    ASSERT_TRUE(realStore(path));
    const QByteArray before = checksum(path);
    const RecordStoreCheck::Result result = RecordStoreCheck::checkContents(path);
    EXPECT_EQ(result.outcome, Outcome::Sound);
    EXPECT_TRUE(result.contentsChecked);
    EXPECT_EQ(checksum(path), before);
    EXPECT_EQ(historyCount(), 1);
}

} // namespace

namespace {

// The whole-file check reads on a connection of its own: a recording saved meanwhile is
// stored whole, and the check still finds the store sound.
TEST(RecordStoreCheckTest, ARecordingSavedDuringTheWholeFileCheckIsStoredWhole)
{
    ZOVADBManager &store = StoreTestAccess::writer();
    ASSERT_TRUE(store.createAllTableNeeded());
    for (int i = 0; i < 4; ++i)
        ASSERT_GT(store.addHistoryWithDetails(StoreTest::header(QStringLiteral("old")), StoreTest::readings(50000)), 0);
    const QString path = ZOVADBManager::databaseFilePath();
    auto check = std::async(std::launch::async, [path] { return RecordStoreCheck::checkContents(path); });
    const int32_t saved = store.addHistoryWithDetails(StoreTest::header(QStringLiteral("meanwhile")), StoreTest::readings(20000));
    const RecordStoreCheck::Result result = check.get();
    EXPECT_EQ(result.outcome, RecordStoreCheck::Outcome::Sound);
    EXPECT_TRUE(result.contentsChecked);
    ASSERT_GT(saved, 0);
    EXPECT_EQ(store.readingColumnsByRecordId(saved).size(), 20000u);
    EXPECT_EQ(store.getAllHistory().size(), 5u);
}

} // namespace

namespace {

// A store as every earlier version left it (five tables, no key table) opens as a new one
// does: nothing reads it whole before the window, the key table goes into the log beside the
// file (which stays as found), and the whole-file check after the window finds what it holds.
TEST(RecordStoreCheckTest, AnOlderStoreGetsItsKeyTableWithoutAWholeReadBeforeTheWindow)
{
    const QString path = DB::databaseFilePath();
    StoreService::instance().shutdown();
    ASSERT_TRUE(realStore(path));
    ASSERT_TRUE(execute(path, "DROP TABLE tb_Outbox_stored"));
    ASSERT_TRUE(damageInside(path));
    const QByteArray found = readAll(path);

    const RecordStoreCheck::Result opened = StoreService::instance().upkeep().open(path);
    EXPECT_EQ(opened.outcome, Outcome::Sound);
    EXPECT_EQ(opened.problem, Problem::None);
    EXPECT_FALSE(opened.contentsChecked);
    EXPECT_TRUE(StoreService::instance().checkPending());
    EXPECT_EQ(readAll(path), found);
    QString reason;
    int keys = -1;
    EXPECT_TRUE(StoreService::instance().readAndWait(
        [&keys](ZOVADBManager &db) {
            auto rs = db.database()->executeQuery(QStringLiteral("SELECT count(*) FROM tb_Outbox_stored"));
            keys = rs && rs->next() ? rs->intForColumnIndex(0) : -1;
        },
        &reason))
        << reason.toStdString();
    EXPECT_EQ(keys, 0);

    // After the window.
    const QDateTime now(QDate(2026, 12, 12), QTime(9, 0));
    const RecordStoreCheck::Result checked = StoreFiles::checkAndRenew(path, now);
    EXPECT_EQ(checked.outcome, Outcome::Renewed);
    EXPECT_EQ(checked.problem, Problem::Malformed);
    EXPECT_EQ(readAll(checked.keptPath), found);
    StoreService::instance().shutdown();
    QFile::remove(checked.keptPath);
}

// What a run cut short noted: the schema and the small tables read, the readings up to `reached`.
void noteCutShortAt(const QString &path, qint64 reached)
{
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    StoreCheckProgress note;
    note.file = QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino));
    note.state = StoreCheckProgress::stateOf(path);
    note.runs = 1;
    note.done = {"sqlite_master", "tb_Alarm_record/*", "tb_Engineer/*", "tb_Engineer_record/*", "tb_History/*"};
    note.at.insert("tb_History_detail", {StoreCheckProgress::Value{SQLITE_INTEGER, reached, 0, {}}});
    note.write();
}

// A whole-file check cut short goes on at the next start from where it stopped, inside a
// table too, while the file is the one it read and in the state it noted, or changed since
// only by this app's writer (which sends the check back to where it changed the file); a file
// changed by another program, or put in its place, is read from its beginning. On either
// journal: without a write-ahead log every save writes the file itself.
TEST(RecordStoreCheckTest, ACheckCutShortGoesOnFromWhereItStoppedInsideATable)
{
    using Fault = FaultyVfs::Fault;
    struct Case
    {
        const char *name;
        qint64 reached; // the last reading read before the cut
        std::function<void(const QString &path)> meanwhile;
        Outcome outcome;
        bool goesOn;
    };
    const auto nothing = [](const QString &) {};
    const auto appWrites = [](const char *sql) {
        return [sql](const QString &) {
            StoreService::instance().writeAndWait([sql](ZOVADBManager &db) {
                ASSERT_TRUE(db.database()->executeUpdate(QString::fromLatin1(sql)));
            });
            StoreService::instance().closeConnections();
        };
    };
    const Case cases[] = {
        {"cut short before the damaged readings: found", 10, nothing, Outcome::Renewed, true},
        {"cut short past them: not read again", 390, nothing, Outcome::Sound, true},
        {"past them, then a recording saved by the app", 390,
         [](const QString &) {
             StoreService::instance().writeAndWait([](ZOVADBManager &db) {
                 ASSERT_GT(db.addHistoryWithDetails(StoreTest::header(QStringLiteral("later")), StoreTest::readings(30)), 0);
             });
             StoreService::instance().closeConnections();
         },
         Outcome::Sound, true},
        {"past them, then a reading before them edited by the app: read again from there", 390,
         appWrites("UPDATE tb_History_detail SET valueName = 'edited' WHERE historyDetailRecordID = 5"), Outcome::Renewed,
         true},
        {"past them, then the file changed by another program", 390,
         [](const QString &path) { ASSERT_TRUE(execute(path, "INSERT INTO tb_Alarm_record(alarmName) VALUES ('x')")); },
         Outcome::Renewed, false},
        {"past them, and another file in its place", 390,
         [](const QString &) {
             StoreCheckProgress note = StoreCheckProgress::read();
             note.file += '0';
             note.write();
         },
         Outcome::Renewed, false},
    };
    const QString path = DB::databaseFilePath();
    StoreCheckProgress::setChunkRows(50);
    for (const Fault journal : {Fault::None, Fault::NoSharedMemory}) {
        FaultyVfs vfs;
        vfs.set(journal);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (journal == Fault::None ? " (log)" : " (rollback journal)"));
            StoreService::instance().shutdown();
            StoreFiles::removeStoreFiles();
            ASSERT_TRUE(realStore(path));
            const std::vector<qint64> leaves = leafPagesOf(path, "tb_History_detail");
            ASSERT_GT(leaves.size(), 4u);
            ASSERT_TRUE(damagePages(path, {leaves[leaves.size() / 2]}));
            noteCutShortAt(path, c.reached);
            // As at a start whose check is pending: the file stays as found but for saves.
            StoreService::instance().awaitCheck();
            ASSERT_NO_FATAL_FAILURE(c.meanwhile(path));

            LogCapture log;
            const RecordStoreCheck::Result result = StoreFiles::checkAndRenew(path, QDateTime::currentDateTime());
            EXPECT_EQ(result.outcome, c.outcome) << log.lines().join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(log.contains(QStringLiteral("goes on where the last run left it")), c.goesOn);
            // Ended: the next check starts from the beginning.
            EXPECT_FALSE(QFileInfo::exists(RecordStoreCheck::checkProgressNotePath()));
            StoreService::instance().storeChecked(result.outcome != Outcome::Busy);
            StoreService::instance().waitForPendingWork();
            if (!result.keptPath.isEmpty())
                QFile::remove(result.keptPath);
            StoreService::instance().shutdown();
        }
    }
    StoreCheckProgress::setChunkRows(0);
    StoreFiles::removeStoreFiles();
}

// This app's own changes that overlap each other (a save, the journal proof of a connection's
// opening, a check's start between a save's commit and its noting) leave the check where it
// stopped, sent back to the reading the save changed: a busy machine draws the overlaps out but
// never restarts the check. A change by another program before them still restarts it.
TEST(RecordStoreCheckTest, OverlappingChangesOfThisAppLeaveTheCheckWhereItStopped)
{
    const QString path = DB::databaseFilePath();
    const QByteArray readings = "tb_History_detail";
    QByteArray before; // the save's, from beforeWrite
    const auto saveBegins = [&] { before = StoreCheckProgress::beforeWrite(path); };
    // The save edits the fifth reading; the writer's update hook tells the note so.
    const auto saveCommits = [&] {
        ASSERT_TRUE(execute(path, "UPDATE tb_History_detail SET valueName = 'edited' WHERE historyDetailRecordID = 5"));
        StoreCheckProgress::rowChanged(readings.constData(), 5, false);
    };
    const auto saveIsNoted = [&] { StoreCheckProgress::afterWrite(path, nullptr, before); };
    const auto saveEnds = [&] {
        saveCommits();
        saveIsNoted();
    };
    // Without shared memory maps an opening switches the file to the log and back.
    const auto proof = [&path](const std::function<void()> &meanwhile) {
        StoreCheckProgress::keepThrough(path, [&] {
            ASSERT_TRUE(execute(path, "PRAGMA journal_mode=WAL"));
            meanwhile();
            ASSERT_TRUE(execute(path, "PRAGMA journal_mode=DELETE"));
        });
    };
    const auto otherProgram = [&path] {
        ASSERT_TRUE(execute(path, "UPDATE tb_History_detail SET valueName = 'theirs' WHERE historyDetailRecordID = 300"));
    };
    const auto checkBegins = [&path] {
        struct stat st = {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        StoreCheckProgress::begin(QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino)),
                                  path);
    };
    struct Case
    {
        const char *name;
        std::function<void()> run;
        bool goesOn;
    };
    const Case cases[] = {
        {"a check begins between a save's commit and its noting",
         [&] {
             saveBegins();
             saveCommits();
             checkBegins();
             saveIsNoted();
         },
         true},
        {"a save begins during an opening's journal proof",
         [&] {
             proof(saveBegins);
             saveEnds();
             checkBegins();
         },
         true},
        {"an opening's journal proof during a save",
         [&] {
             saveBegins();
             proof([] {});
             saveEnds();
             checkBegins();
         },
         true},
        {"another program changed the file before the save",
         [&] {
             otherProgram();
             saveBegins();
             saveEnds();
             checkBegins();
         },
         false},
        {"another program changed the file, nothing of this app running",
         [&] {
             otherProgram();
             checkBegins();
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StoreService::instance().shutdown();
        StoreFiles::removeStoreFiles();
        ASSERT_TRUE(realStore(path));
        StoreService::instance().shutdown();
        ASSERT_TRUE(execute(path, "PRAGMA journal_mode=DELETE"));
        ASSERT_NO_FATAL_FAILURE(noteCutShortAt(path, 390));

        ASSERT_NO_FATAL_FAILURE(c.run());
        const StoreCheckProgress note = StoreCheckProgress::read();
        // True of the file as left, whichever way.
        EXPECT_EQ(note.state, StoreCheckProgress::stateOf(path));
        if (c.goesOn) {
            EXPECT_TRUE(note.done.contains("tb_History/*"));
            EXPECT_EQ(note.at.value(readings), StoreCheckProgress::Key({{SQLITE_INTEGER, 4, 0, {}}}));
        } else {
            EXPECT_TRUE(note.done.isEmpty());
            EXPECT_TRUE(note.at.isEmpty());
        }
        StoreCheckProgress::end(true);
    }
    StoreFiles::removeStoreFiles();
}

} // namespace
