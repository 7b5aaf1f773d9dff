// The hit store on SQLite: per-thread contexts, refused saves, the settings rows.
#include "FaultyVfs.h"
#include "GAIDataStore.h"
#include "LogCapture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Every test works on one file in its own temporary folder. Resetting the store and calling open()
// again is how the tests tell what reached the disk from what was only pending in memory.
class DataStore : public ::testing::Test
{
protected:
    std::unique_ptr<GAIDataStore> open()
    {
        GAIError error;
        auto store = GAIDataStore::dataStoreWithPath(path, &error);
        EXPECT_NE(store, nullptr) << error.toString().toStdString();
        return store;
    }
    // Fills in the time, parameters and address that a save requires, but does not save; the hit
    // stays pending until the test calls save().
    std::shared_ptr<GAIHit> add(GAIDataStore &store, double timestamp, const QString &screen)
    {
        auto hit = store.addHit(nullptr);
        hit->setTimestamp(timestamp);
        GAIParameters p;
        p.set("cd", screen);
        hit->setParameters(p);
        hit->setDispatchUrl("http://127.0.0.1/collect");
        return hit;
    }
    template<typename F>
    static void onOtherThread(F f)
    {
        // Waits for the thread to end before returning, so callers may capture locals by reference
        // and read plain ints afterwards without locking.
        QThread *t = QThread::create(f);
        t->start();
        t->wait();
        delete t;
    }

    // Must stay declared before the path, whose initializer uses it.
    QTemporaryDir dir;
    QString path = dir.filePath("googleanalytics-v2.sql");
};

TEST_F(DataStore, UnsavedChangesStayInTheirThreadsContext)
{
    auto store = open();
    // Added newest first, so that the fetch below, limited to one hit, must order by timestamp to
    // return "a"; insertion order would give "c".
    add(*store, 3, "c");
    add(*store, 1, "a");
    EXPECT_EQ(store->hitCount(nullptr), 2);
    // Starts at a value no assertion expects, so a lambda that never ran cannot pass for a count
    // of 0.
    int elsewhere = -2;
    onOtherThread([&] { elsewhere = store->hitCount(nullptr); });
    EXPECT_EQ(elsewhere, 0);
    ASSERT_TRUE(store->save(nullptr));
    onOtherThread([&] { elsewhere = store->hitCount(nullptr); });
    EXPECT_EQ(elsewhere, 2);
    const auto oldest = store->fetchHitsWithLimit(1, nullptr);
    ASSERT_EQ(oldest->size(), 1);
    EXPECT_EQ(oldest->first()->parameters()->value("cd"), "a");
    // A limit of 0 means no limit: both hits come back.
    EXPECT_EQ(store->fetchHitsWithLimit(0, nullptr)->size(), 2);

    ASSERT_TRUE(store->deleteAllHits(nullptr));
    EXPECT_EQ(store->hitCount(nullptr), 0); // before the save, on this thread
    EXPECT_TRUE(store->hasChanges());
    ASSERT_TRUE(store->save(nullptr));
    store.reset();
    EXPECT_EQ(open()->hitCount(nullptr), 0);
}

// Two hits are pending, one complete and one not. The first save fails and drops only the
// incomplete one, leaving a count of 1; the second save writes the survivor, which the reopened
// store then finds.
TEST_F(DataStore, ARefusedSaveRollsBackOnlyTheIncompleteObject)
{
    auto store = open();
    add(*store, 1, "kept");
    auto broken = store->addHit(nullptr); // no parameters, no address, no time
    GAIError error;
    EXPECT_FALSE(store->save(&error));
    EXPECT_EQ(error.code, GAIDataStore::ValidationErrorCode);
    EXPECT_TRUE(store->hasChanges()); // the complete hit is still pending
    EXPECT_EQ(store->hitCount(nullptr), 1);
    EXPECT_TRUE(store->save(nullptr)); // and goes through now
    store.reset();
    auto reopened = open();
    EXPECT_EQ(reopened->hitCount(nullptr), 1);
    (void)broken;
}

TEST_F(DataStore, ParametersRoundTripAndEmptyDataReadsAsNone)
{
    auto store = open();
    GAIParameters p;
    p.set("v", "1");
    // The non-ASCII letter, the spaces and the ampersand would be damaged by a stored form that
    // did not escape or encode them properly.
    p.set("cd", QString::fromUtf8("Zähler & Co"));
    // An empty value is still an entry: the comparison of the whole set after reopening fails if
    // it is dropped.
    p.set("aip", "");
    auto hit = add(*store, 5, "x");
    hit->setParameters(p);
    ASSERT_TRUE(store->save(nullptr));
    store.reset();
    auto reopened = open();
    const auto hits = reopened->fetchHitsWithLimit(0, nullptr);
    ASSERT_EQ(hits->size(), 1);
    EXPECT_EQ(hits->first()->parameters(), p);
    // The test never sets this version; the hit carries it from its creation through the save.
    EXPECT_EQ(hits->first()->gaiVersion(), "2.0b4");
    GAIHit empty;
    EXPECT_EQ(empty.parameters(), std::nullopt);
    LogCapture log;
    // Data that cannot be decoded reads as no parameters, just as unset data does, but also leaves
    // a log line.
    empty.setParametersData("garbage");
    EXPECT_EQ(empty.parameters(), std::nullopt);
    EXPECT_TRUE(log.contains("Parameters deserialization exception"));
}

TEST_F(DataStore, NamedRowsAreUniqueOrRefused)
{
    auto store = open();
    auto created = store->propertyForName("OptOut", true, nullptr);
    ASSERT_NE(created, nullptr);
    // A newly created row has neither value set, which differs from holding an empty string or 0.
    EXPECT_FALSE(created->string());
    EXPECT_FALSE(created->number());
    EXPECT_TRUE(store->hasChanges());
    created->setNumber(1);
    ASSERT_TRUE(store->save(nullptr));
    // Compares pointers: within one context a lookup hands back the object already in use, not a
    // second copy of the row.
    EXPECT_EQ(store->propertyForName("OptOut", false, nullptr), created);
    EXPECT_EQ(store->propertyForName("Missing", false, nullptr), nullptr);
    store.reset();

    // Goes around the store with plain SQLite to plant a second row of the same name, after the
    // store was released. The result of the insert is not checked here; the "Found 2" log line
    // below confirms it.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_exec(db, "INSERT INTO GAIProperty(name, number, gaiVersion) VALUES('OptOut', 0, '2.0b4')", nullptr, nullptr, nullptr);
    sqlite3_close(db);

    auto reopened = open();
    LogCapture log;
    // Even with creation allowed, two matching rows yield null: the store neither picks one of
    // them nor adds another.
    EXPECT_EQ(reopened->propertyForName("OptOut", true, nullptr), nullptr);
    EXPECT_TRUE(log.contains("Found 2 properties named OptOut"));
    EXPECT_FALSE(reopened->hasChanges()); // no third row
}

TEST_F(DataStore, UnusableFilesFailToOpenWithoutTouchingThem)
{
    LogCapture log;
    // A folder that cannot hold the file (a plain file in its place: refused even to root).
    QFile blocker(dir.filePath("notafolder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    GAIError error;
    EXPECT_EQ(GAIDataStore::dataStoreWithPath(dir.filePath("notafolder/store.sql"), &error), nullptr);
    EXPECT_FALSE(error.description.isEmpty()); // for the caller to tell, once
    EXPECT_EQ(error.domain, GAIDataStore::ErrorDomain);
    // The open failure is handed over through the error object alone, so a caller that reports it
    // does not cause a second warning.
    EXPECT_EQ(log.countOfType(QtWarningMsg), 0);

    QFile corrupt(path);
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    // 4096 bytes without SQLite's file header are not a database. The open must fail and leave the
    // bytes as they were, which the read below compares in full.
    corrupt.write(QByteArray(4096, 'x'));
    corrupt.close();
    EXPECT_EQ(GAIDataStore::dataStoreWithPath(path, &error), nullptr);
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray(4096, 'x'));

    auto memory = GAIDataStore::inMemoryDataStoreWithError(nullptr);
    ASSERT_NE(memory, nullptr);
    add(*memory, 1, "m");
    ASSERT_TRUE(memory->save(nullptr));
    EXPECT_EQ(memory->hitCount(nullptr), 1);
}

// Homes whose file system cannot map the log's shared memory: the store proves the log once
// the file exists and keeps its queue in the rollback journal instead, quietly.
TEST_F(DataStore, WithoutSharedMemoryMapsTheQueueFallsBackToTheRollbackJournal)
{
    // Both cases must end in the same journal mode; they differ in whether the file already exists
    // in write-ahead-log mode, which SQLite records in the file itself.
    struct Case
    {
        const char *name;
        bool earlierQueue; // a queue in write-ahead-log mode from a run on a sound file system
    };
    const Case cases[] = {{"fresh home", false}, {"a queue from an earlier run", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GAIDataStore::removeStoreFiles(path);
        // Written and closed before the faulty file system below is set up, so this queue is
        // created under normal conditions.
        if (c.earlierQueue) {
            auto earlier = open();
            add(*earlier, 1, "earlier");
            ASSERT_TRUE(earlier->save(nullptr));
        }
        // The expected counts build on this: a fresh home goes from 0 to 1 hit, an earlier queue
        // from 1 to 2, which shows that the switch of journal loses nothing.
        const int before = c.earlierQueue ? 1 : 0;
        {
            FaultyVfs vfs("googleanalytics");
            vfs.set(FaultyVfs::Fault::NoSharedMemory);
            LogCapture log;
            auto store = open();
            ASSERT_NE(store, nullptr);
            EXPECT_EQ(store->hitCount(nullptr), before);
            add(*store, 2, "here");
            EXPECT_TRUE(store->save(nullptr));
            int elsewhere = -1;
            // Another thread has its own context, so the fallback has to hold there too, not just
            // for the context that opened the store.
            onOtherThread([&] { elsewhere = store->hitCount(nullptr); });
            EXPECT_EQ(elsewhere, before + 1);
            store.reset();
            EXPECT_EQ(open()->hitCount(nullptr), before + 1);
            EXPECT_TRUE(log.contains("the analytics store uses the rollback journal"));
            EXPECT_EQ(log.countOfType(QtWarningMsg), 0) << log.lines().join('\n').toStdString();
        }
        // Runs after the scope above has ended, with the fault object gone and the stores closed.
        // "delete" is SQLite's name for its default rollback journal; a file still in
        // write-ahead-log mode would answer "wal".
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_stmt *q = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &q, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(q, 0)), "delete");
        sqlite3_finalize(q);
        sqlite3_close(db);
    }
}

} // namespace
