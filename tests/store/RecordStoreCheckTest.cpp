// The record store file at start-up: damaged files are kept byte for byte under a new
// name and a fresh store replaces them; files that cannot be written stay as they are.
#include "RecordStoreCheck.h"

#include "BaseDao.h"
#include "DB.h"
#include "LogCapture.h"
#include "StoreTestSupport.h"
#include "WithoutFileOverride.h"
#include "ZOVADBManager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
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
    ZOVADBManager &store = ZOVADBManager::defaultManager();
    const bool ok = store.createAllTableNeeded()
                    && store.addHistoryWithDetails(StoreTest::header(QStringLiteral("r")), StoreTest::readings(400)) > 0;
    BaseDao::closeSharedDatabase();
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
    return int(ZOVADBManager::defaultManager().getAllHistory().size());
}

struct StoreCase
{
    const char *name;
    std::function<bool(const QString &path)> prepare;
    Outcome outcome;
    Problem problem;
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
         Outcome::Renewed, Problem::NotDatabase},
        {"truncated mid-page",
         truncatedStore,
         Outcome::Renewed, Problem::Malformed},
        {"a table's name taken by a view",
         [](const QString &path) { return execute(path, "CREATE VIEW tb_History AS SELECT 1 AS historyRecordID"); },
         Outcome::Renewed, Problem::Tables},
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
        const bool earlier = QString::fromLatin1(c.name) == QLatin1String("a table's name taken by a view");
        if (earlier) {
            ASSERT_TRUE(write(expectedKept, "earlier"));
        }

        LogCapture log;
        const RecordStoreCheck::Result result = RecordStoreCheck::check(path, when);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.problem, c.problem);
        EXPECT_EQ(result.keptPath, earlier ? expectedKept + QStringLiteral("-2") : expectedKept);
        EXPECT_EQ(checksum(result.keptPath), before);
        if (earlier) {
            EXPECT_EQ(readAll(expectedKept), QByteArray("earlier"));
        }
        EXPECT_TRUE(log.contains(result.keptPath));
        // The fresh store works.
        EXPECT_EQ(historyCount(), 0);
        EXPECT_GT(ZOVADBManager::defaultManager().addHistoryWithDetails(StoreTest::header(QStringLiteral("n")),
                                                                         StoreTest::readings(3)), 0);
        EXPECT_EQ(historyCount(), 1);
        BaseDao::closeSharedDatabase();
        QFile::remove(result.keptPath);
        QFile::remove(expectedKept);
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
    BaseDao::closeSharedDatabase();

    // A database of someone else's tables only: ours are added, theirs kept.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(execute(path, "CREATE TABLE notes(x); INSERT INTO notes VALUES (42)"));
    EXPECT_EQ(RecordStoreCheck::check(path).outcome, Outcome::Sound);
    EXPECT_EQ(historyCount(), 0);
    BaseDao::closeSharedDatabase();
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
        // Nothing is written before the whole file was read, so these get the quick check now.
        {"tables missing",
         [](const QString &path) { return execute(path, "CREATE TABLE notes(x)"); },
         Outcome::Sound, Problem::None, true},
        {"an older store without the indexes, damaged inside",
         [](const QString &path) {
             return realStore(path) && execute(path, "DROP INDEX idx_History_detail_recording")
                    && damageInside(path);
         },
         Outcome::Renewed, Problem::Malformed, true},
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
        } else if (!c.contentsChecked) {
            EXPECT_EQ(checksum(path), before);
        }
        BaseDao::closeSharedDatabase();
    }
}

TEST(RecordStoreCheckTest, DamageFoundAfterStartUpIsKeptAsideAndWhatWasSavedMeanwhileIsInTheFreshStore)
{
    const QString path = DB::databaseFilePath();
    ASSERT_TRUE(realStore(path));
    ASSERT_TRUE(damageInside(path));
    const QByteArray before = checksum(path);
    ASSERT_EQ(RecordStoreCheck::check(path, QDateTime::currentDateTime(), RecordStoreCheck::Depth::Header).outcome,
              Outcome::Sound);

    ZOVADBManager &store = ZOVADBManager::defaultManager();
    RecordStoreCheck::Result found;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    store.holdWritesDuring([&found, path, released] {
        released.wait();
        found = RecordStoreCheck::checkContents(path, QDateTime(QDate(2026, 12, 12), QTime(9, 0)));
    });
    EXPECT_TRUE(store.writesHeld());
    // A recording finished meanwhile on the worker, and a preset added from another thread:
    // both wait for the check, then land in the fresh store.
    int32_t recording = -1;
    store.enqueue([&recording, &store] {
        recording = store.addHistoryWithDetails(StoreTest::header(QStringLiteral("meanwhile")), StoreTest::readings(5));
    });
    std::atomic<bool> presetStored = false;
    std::thread writer([&store, &presetStored] {
        ZOVAToolModel preset;
        preset.alarmName = QStringLiteral("meanwhile");
        presetStored = store.addToolByToolModel(preset) > 0;
    });
    EXPECT_FALSE(presetStored.load());
    release.set_value();
    writer.join();
    store.waitForPendingWork();
    EXPECT_FALSE(store.writesHeld());

    EXPECT_EQ(found.outcome, Outcome::Renewed);
    EXPECT_EQ(found.problem, Problem::Malformed);
    EXPECT_EQ(found.keptPath, path + QStringLiteral(".damaged-20261212-090000"));
    EXPECT_EQ(checksum(found.keptPath), before);
    EXPECT_TRUE(presetStored.load());
    EXPECT_GT(recording, 0);
    const auto history = store.getAllHistory();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history.front().recordName, QStringLiteral("meanwhile"));
    EXPECT_EQ(store.getHistoryDetailByRecordId(recording).size(), 5u);
    EXPECT_EQ(store.getAllTools().size(), 1u);
    EXPECT_FALSE(RecordStoreCheck::indexesMissing(path));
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
