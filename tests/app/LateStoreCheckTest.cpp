// A quit during the renewal of a damaged store does not wait for it; the file stays as it was
// found, and the next start finishes the renewal after its window with nothing lost.
#include "StoreTestAccess.h"
#include "EventWait.h"
#include "AppPaths.h"
#include "BaseDao.h"
#include "DB.h"
#include "CloudCopyVerdict.h"
#include "FaultyVfs.h"
#include "LateStoreCheck.h"
#include "LogCapture.h"
#include "RecordStoreCheck.h"
#include "StartupCheck.h"
#include "StoreCheckPass.h"
#include "StoreCheckProgress.h"
#include "StoreFileRows.h"
#include "StoreReasonText.h"
#include "StoreService.h"
#include "StoreUpkeep.h"
#include "ZOVADBManager.h"
#include "I18NDriver.h"
#include "RecordingSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <future>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A store of one recording of 3,000 readings, closed.
void storeWithRecording()
{
    StoreService::instance().shutdown();
    for (const QString &name : QDir(AppPaths::documents()).entryList({QStringLiteral("sample.sqlite*")}))
        QFile::remove(QDir(AppPaths::documents()).filePath(name));
    ZOVADBManager &store = StoreTestAccess::writer();
    ASSERT_TRUE(store.createAllTableNeeded());
    std::vector<ZOVAHistoryDetailModel> readings(3000);
    for (size_t i = 0; i < readings.size(); ++i) {
        readings[i].valueName = QStringLiteral("reading %1").arg(i);
        readings[i].engineerID = -1;
        readings[i].engineerRecordID = -1;
    }
    ZOVAHistoryModel header;
    header.recordName = QStringLiteral("old");
    ASSERT_GT(store.addHistoryWithDetails(header, readings), 0);
    StoreService::instance().shutdown();
}

TEST(LateStoreCheckTest, AQuitDuringARenewalDoesNotWaitForItAndTheNextStartFinishesItAfterTheWindow)
{
    StoreService &service = StoreService::instance();
    const QString path = DB::databaseFilePath();
    ASSERT_NO_FATAL_FAILURE(storeWithRecording());
    const std::vector<qint64> leaves = leafPagesOf(path, "tb_History_detail");
    ASSERT_GT(leaves.size(), 10u);
    ASSERT_TRUE(damagePages(path, {leaves[leaves.size() / 2]}));
    const QByteArray found = fileBytes(path);
    ASSERT_EQ(RecordStoreCheck::check(path, QDateTime::currentDateTime(), RecordStoreCheck::Depth::Header).outcome,
              RecordStoreCheck::Outcome::Sound);
    service.awaitCheck();

    // The writer is busy when the check finds the damage: its renewal waits behind that work.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> busy{false};
    service.write(nullptr, [released, &busy](ZOVADBManager &) {
        busy = true;
        released.wait();
    }, {});
    ASSERT_TRUE(QTest::qWaitFor([&busy] { return busy.load(); }, kEventWaitMs));
    {
        LogCapture log;
        LateStoreCheck check(path);
        int answers = 0;
        QObject::connect(&check, &LateStoreCheck::finished, [&answers](const RecordStoreCheck::Result &) { ++answers; });
        check.start(false);
        ASSERT_TRUE(QTest::qWaitFor([&log] { return log.contains(QStringLiteral("is damaged")); }, kEventWaitMs));

        // The writer is released only below: a cancel that waited for it would never return.
        check.cancel();
        EXPECT_FALSE(check.running());
        release.set_value();
        service.waitForPendingWork();
        QTest::qWait(100);
        EXPECT_EQ(answers, 0);
    }
    EXPECT_TRUE(QDir(AppPaths::documents()).entryList({QStringLiteral("sample.sqlite.damaged-*")}).isEmpty());
    service.shutdown();
    EXPECT_EQ(fileBytes(path), found);

    // The next start: the window does not wait for the renewal (the file stays in place as
    // found); the check after it finishes the renewal.
    const RecordStoreCheck::Result beforeWindow =
        RecordStoreCheck::check(path, QDateTime::currentDateTime(), RecordStoreCheck::Depth::Header);
    EXPECT_EQ(beforeWindow.outcome, RecordStoreCheck::Outcome::Sound);
    EXPECT_FALSE(beforeWindow.contentsChecked);
    EXPECT_EQ(fileBytes(path), found);
    service.awaitCheck();
    std::optional<RecordStoreCheck::Result> finished;
    LateStoreCheck after(path);
    QObject::connect(&after, &LateStoreCheck::finished,
                     [&finished](const RecordStoreCheck::Result &result) { finished = result; });
    after.start(false);
    ASSERT_TRUE(QTest::qWaitFor([&finished] { return finished.has_value(); }, kEventWaitMs));
    const RecordStoreCheck::Result next = *finished;
    EXPECT_EQ(next.outcome, RecordStoreCheck::Outcome::Renewed);
    EXPECT_TRUE(next.salvaged);
    EXPECT_EQ(fileBytes(next.keptPath), found);
    EXPECT_FALSE(QFileInfo::exists(RecordStoreCheck::renewalNotePath()));
    // The user is told how much could not be read.
    const auto told = StartupCheck::recordStoreProblem(path, next);
    ASSERT_TRUE(told.has_value());
    EXPECT_TRUE(told->message.contains(QStringLiteral("%1 readings and 0 recordings could not be read").arg(next.readingsLost)))
        << told->message.toStdString();
    ZOVADBManager &renewed = StoreTestAccess::writer();
    const auto history = renewed.getAllHistory();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history.front().recordName, QStringLiteral("old"));
    EXPECT_EQ(qint64(renewed.getHistoryDetailByRecordId(history.front().historyRecordID).size()),
              3000 - next.readingsLost);
    EXPECT_GT(next.readingsLost, 0);
    service.storeChecked(true);
    service.waitForPendingWork();
    service.shutdown();
}

// What a start's upkeep did, in the order it did it.
struct UpkeepSeen
{
    explicit UpkeepSeen(StoreUpkeep &upkeep)
    {
        QObject::connect(&upkeep, &StoreUpkeep::checkFinished, &context, [this](const RecordStoreCheck::Result &r) {
            events << QStringLiteral("check %1%2").arg(int(r.outcome)).arg(r.contentsChecked ? "" : " unread");
        });
        QObject::connect(&upkeep, &StoreUpkeep::checkKeepsBeingCutShort, &context,
                         [this](int runs) { events << QStringLiteral("told %1").arg(runs); });
        QObject::connect(&upkeep, &StoreUpkeep::finished, &context, [this] { ended = true; });
        upkeep.setCloudCopy([this] {
            // Taken only from a store the check found whole: nothing is pending any more.
            events << (StoreService::instance().checkPending() ? QStringLiteral("cloud, check pending")
                                                                 : QStringLiteral("cloud"));
        });
    }
    ~UpkeepSeen() { StoreService::instance().upkeep().setCloudCopy({}); }
    QObject context;
    QStringList events;
    bool ended = false;
};

QString checkEvent(RecordStoreCheck::Outcome outcome, bool read = true)
{
    return QStringLiteral("check %1%2").arg(int(outcome)).arg(read ? "" : " unread");
}

// The upkeep's steps run in their order at a start, and the cloud copy an earlier run asked
// for is taken only once the whole-file check passed or renewed the store: never from a
// store the check did not read (held by another program, then a quit).
TEST(LateStoreCheckTest, TheUpkeepCopiesToTheCloudOnlyFromAStoreTheCheckFoundWhole)
{
    using Outcome = RecordStoreCheck::Outcome;
    struct Case
    {
        const char *name;
        std::function<void(const QString &path, sqlite3 **holder)> prepare;
        QStringList events;
        bool ends;
    };
    const Case cases[] = {
        {"a sound store", [](const QString &, sqlite3 **) {}, {checkEvent(Outcome::Sound), QStringLiteral("cloud")}, true},
        {"a store damaged inside",
         [](const QString &path, sqlite3 **) {
             const std::vector<qint64> leaves = leafPagesOf(path, "tb_History_detail");
             ASSERT_GT(leaves.size(), 10u);
             ASSERT_TRUE(damagePages(path, {leaves[leaves.size() / 2]}));
         },
         {checkEvent(Outcome::Renewed), QStringLiteral("cloud")}, true},
        // Renewed empty before the window: the backup keeps what the file held, and the cloud
        // step offers it for restore (CloudCopyVerdict holds it).
        {"a file that is no database",
         [](const QString &path, sqlite3 **) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write(QByteArray(20000, char(0xa7)));
         },
         {QStringLiteral("cloud")}, true},
        {"a store another program holds, then a quit",
         [](const QString &path, sqlite3 **holder) {
             ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), holder), SQLITE_OK);
             ASSERT_EQ(sqlite3_exec(*holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
         },
         {checkEvent(Outcome::Busy, false)}, false},
    };
    LateStoreCheck::setRetryMs(100);
    const QString path = DB::databaseFilePath();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(storeWithRecording());
        QFile::remove(LateStoreCheck::stampPath());
        sqlite3 *holder = nullptr;
        ASSERT_NO_FATAL_FAILURE(c.prepare(path, &holder));
        StoreUpkeep &upkeep = StoreService::instance().upkeep();
        UpkeepSeen seen(upkeep);
        upkeep.open(path);
        upkeep.start();
        if (c.ends) {
            ASSERT_TRUE(QTest::qWaitFor([&seen] { return seen.ended; }, kEventWaitMs));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&seen] { return !seen.events.isEmpty(); }, kEventWaitMs));
            upkeep.cancel();
            sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(holder);
            // Nothing follows the quit, the store free or not.
            QTest::qWait(500);
            EXPECT_FALSE(seen.ended);
            // Told busy, and tried again until the quit.
            seen.events.removeDuplicates();
        }
        EXPECT_EQ(seen.events, c.events);
        StoreService::instance().waitForPendingWork();
        StoreService::instance().storeChecked(true);
        StoreService::instance().shutdown();
        for (const QString &kept : QDir(AppPaths::documents()).entryList({QStringLiteral("sample.sqlite.damaged-*")}))
            QFile::remove(QDir(AppPaths::documents()).filePath(kept));
        QFile::remove(CloudCopyVerdict::path());
    }
    LateStoreCheck::setRetryMs(LateStoreCheck::DefaultRetryMs);
    QFile::remove(RecordStoreCheck::checkProgressNotePath());
}

// Starts whose check was cut short (a quit or a kill while it read) are counted; from the
// third in a row the user is told once at the next start, and a check that ends starts the
// count again.
TEST(LateStoreCheckTest, TheUserIsToldWhenTheCheckKeepsBeingCutShort)
{
    ASSERT_NO_FATAL_FAILURE(storeWithRecording());
    QFile::remove(RecordStoreCheck::checkProgressNotePath());
    QFile::remove(LateStoreCheck::stampPath());
    const QString path = DB::databaseFilePath();
    StoreUpkeep &upkeep = StoreService::instance().upkeep();
    const QStringList expected[] = {
        {checkEvent(RecordStoreCheck::Outcome::Sound), QStringLiteral("cloud")},
        {checkEvent(RecordStoreCheck::Outcome::Sound), QStringLiteral("cloud")},
        {QStringLiteral("told 3"), checkEvent(RecordStoreCheck::Outcome::Sound), QStringLiteral("cloud")},
        {checkEvent(RecordStoreCheck::Outcome::Sound), QStringLiteral("cloud")},
    };
    const int cutShortBefore[] = {0, 2, 3, 0};
    for (int start = 0; start < 4; ++start) {
        SCOPED_TRACE(start);
        // Starts killed while their check read the file.
        for (int run = 0; run < cutShortBefore[start]; ++run)
            RecordStoreCheck::noteCheckRunStarted();
        EXPECT_EQ(RecordStoreCheck::checkRunsCutShort(), cutShortBefore[start]);
        UpkeepSeen seen(upkeep);
        upkeep.open(path);
        upkeep.start();
        ASSERT_TRUE(QTest::qWaitFor([&seen] { return seen.ended; }, kEventWaitMs));
        EXPECT_EQ(seen.events, expected[start]);
        EXPECT_EQ(RecordStoreCheck::checkRunsCutShort(), 0);
        StoreService::instance().shutdown();
        QFile::remove(LateStoreCheck::stampPath());
    }
}

// A recording as the live screen hands it to the store.
RecordingSave recordingOf(const QString &name, int count)
{
    RecordingSave save;
    save.header.recordName = name;
    save.header.recordType = QStringLiteral("V");
    for (int i = 0; i < count; ++i) {
        ZOVAHistoryDetailModel reading;
        reading.valueName = QStringLiteral("%1 %2").arg(name).arg(i);
        reading.engineerID = -1;
        reading.engineerRecordID = -1;
        save.readings.push_back(reading);
    }
    return save;
}

std::optional<StoreService::SaveAnswer> saveAndWait(const RecordingSave &save)
{
    QObject asker;
    std::optional<StoreService::SaveAnswer> answer;
    StoreService::instance().saveRecording(save, &asker, [&answer](StoreService::SaveAnswer a) { answer = a; });
    if (!QTest::qWaitFor([&answer] { return answer.has_value(); }, kEventWaitMs))
        ADD_FAILURE() << "no answer to a save";
    return answer;
}

int heldRecordingFiles()
{
    return int(QDir(StoreService::keptSavesFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot).size());
}

// Cuts every run of the check short at its `steps`th step (as a quit does there); answers
// whether the run got that far.
struct CutAtStep
{
    explicit CutAtStep(int steps)
    {
        StoreCheckPass::setStepWatch([this, steps](const std::function<bool()> &stopped) {
            if (++taken != steps)
                return;
            reached = true;
            while (!stopped())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    ~CutAtStep() { StoreCheckPass::setStepWatch({}); }
    std::atomic<int> taken{0};
    std::atomic<bool> reached{false};
};

// Starts whose whole-file check is cut short each time, each with a recording saved, still
// end the check: each goes on where the last stopped (inside the readings too), the saves
// only send it back to the readings they added, and nothing makes it start again from the
// beginning. Then the outbox lets go of what it kept. On either journal.
TEST(LateStoreCheckTest, ACheckCutShortAtEveryStartEndsWithinAFewStartsThoughEachSavesARecording)
{
    using Fault = FaultyVfs::Fault;
    constexpr int StepsPerRun = 12;
    constexpr int MaxRuns = 12;
    StoreCheckProgress::setChunkRows(100);
    const QString path = DB::databaseFilePath();
    for (const Fault journal : {Fault::None, Fault::NoSharedMemory}) {
        SCOPED_TRACE(journal == Fault::None ? "write-ahead log" : "rollback journal");
        FaultyVfs vfs;
        vfs.set(journal);
        ASSERT_NO_FATAL_FAILURE(storeWithRecording());
        QFile::remove(RecordStoreCheck::checkProgressNotePath());
        QFile::remove(LateStoreCheck::stampPath());
        StoreUpkeep &upkeep = StoreService::instance().upkeep();
        LogCapture log;
        int runs = 0;
        bool ended = false;
        while (!ended && runs < MaxRuns) {
            ++runs;
            UpkeepSeen seen(upkeep);
            CutAtStep cut(StepsPerRun);
            upkeep.open(path);
            upkeep.start();
            ASSERT_TRUE(QTest::qWaitFor([&] { return cut.reached.load() || seen.ended; }, kEventWaitMs));
            ended = seen.ended;
            if (!ended) {
                upkeep.cancel();
                // As the run's end would: a busy machine may not have let it stop within the
                // cancel's wait, and the next run's saves are not this run's.
                LateStoreCheck::awaitCancelled(QDeadlineTimer(60000));
            }
            // The user records once in each run.
            EXPECT_EQ(saveAndWait(recordingOf(QStringLiteral("run %1").arg(runs), 150)), StoreService::SaveAnswer::Stored);
            if (ended) {
                EXPECT_TRUE(seen.events.contains(checkEvent(RecordStoreCheck::Outcome::Sound))) << seen.events.join(u',').toStdString();
            }
            StoreService::instance().waitForPendingWork();
            StoreService::instance().shutdown();
        }
        EXPECT_TRUE(ended) << runs << " runs";
        EXPECT_FALSE(log.contains(QStringLiteral("read from its beginning")));
        EXPECT_TRUE(log.contains(QStringLiteral("goes on where the last run left it")));
        // Every recording in the store, and the outbox empty but for the last run's (saved
        // after the check ended, it leaves the outbox at once).
        EXPECT_EQ(int(StoreTestAccess::writer().getAllHistory().size()), 1 + runs);
        EXPECT_EQ(heldRecordingFiles(), 0);
        StoreService::instance().shutdown();
    }
    StoreCheckProgress::setChunkRows(0);
    QFile::remove(RecordStoreCheck::checkProgressNotePath());
    QFile::remove(LateStoreCheck::stampPath());
}

// The whole-file check never holds the user's saves: mid-table it holds no lock between its
// chunks, and without a write-ahead log a save asked meanwhile goes first (the check's next
// chunk waits for it). A wait is named by its true cause.
TEST(LateStoreCheckTest, SavesGoFirstWhileTheCheckReadsAndAWaitIsToldByItsCause)
{
    using Fault = FaultyVfs::Fault;
    StoreCheckProgress::setChunkRows(100);
    const QString path = DB::databaseFilePath();
    StoreService &service = StoreService::instance();
    for (const Fault journal : {Fault::None, Fault::NoSharedMemory}) {
        const bool rollback = journal == Fault::NoSharedMemory;
        SCOPED_TRACE(rollback ? "rollback journal" : "write-ahead log");
        FaultyVfs vfs;
        vfs.set(journal);
        ASSERT_NO_FATAL_FAILURE(storeWithRecording());
        QFile::remove(RecordStoreCheck::checkProgressNotePath());
        QFile::remove(LateStoreCheck::stampPath());
        // The check stops inside the readings, between two chunks, until the save is in; then
        // it is let go with a second save asked, which its next chunk waits for.
        std::atomic<int> steps{0};
        std::atomic<bool> inside{false};
        std::atomic<bool> letGo{false};
        std::atomic<bool> writesBeforeNext{false};
        StoreCheckPass::setStepWatch([&](const std::function<bool()> &stopped) {
            const int step = ++steps;
            if (step == 10) {
                inside = true;
                while (!letGo && !stopped())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            } else if (step == 11) {
                writesBeforeNext = service.userWritesWaiting();
            }
        });
        StoreUpkeep &upkeep = service.upkeep();
        UpkeepSeen seen(upkeep);
        upkeep.open(path);
        upkeep.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return inside.load(); }, kEventWaitMs));
        EXPECT_EQ(saveAndWait(recordingOf(QStringLiteral("during"), 150)), StoreService::SaveAnswer::Stored);
        std::optional<StoreService::SaveAnswer> second;
        QObject asker;
        service.saveRecording(recordingOf(QStringLiteral("as it goes on"), 150), &asker,
                              [&second](StoreService::SaveAnswer a) { second = a; });
        letGo = true;
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen.ended && second.has_value(); }, kEventWaitMs));
        EXPECT_EQ(*second, StoreService::SaveAnswer::Stored);
        // Without a write-ahead log the next chunk waited for it (with one, reads never hold
        // a write).
        if (rollback) {
            EXPECT_FALSE(writesBeforeNext.load());
        }
        EXPECT_EQ(seen.events.value(0), checkEvent(RecordStoreCheck::Outcome::Sound));
        StoreCheckPass::setStepWatch({});

        // While a chunk is read, a save waits for it only without a write-ahead log, and is
        // told so, not as another program's.
        const auto told = [](const char *key) { return I18NDriver::defaultDriver().getString(QString::fromLatin1(key)); };
        EXPECT_EQ(StoreReasonText::waitingSave(), told("Main_Save_Waiting"));
        service.noteCheckReading(true);
        EXPECT_EQ(service.checkHoldsStore(), rollback);
        EXPECT_EQ(StoreReasonText::waitingSave(), told(rollback ? "Main_Save_Waiting_Check" : "Main_Save_Waiting"));
        service.noteCheckReading(false);
        service.waitForPendingWork();
        service.shutdown();
    }
    StoreCheckProgress::setChunkRows(0);
    QFile::remove(RecordStoreCheck::checkProgressNotePath());
    QFile::remove(LateStoreCheck::stampPath());
}

} // namespace

// On the rollback journal, the file held for a while as the check reads it (another
// connection's exclusive lock; the file met in the write-ahead log, as an opening of this app
// proving its journal leaves it for a moment, where there are no shared memory maps): the
// check waits and goes on from where it was, and ends sound; never "cannot be read", and a
// recording saved meanwhile leaves the outbox when it ends.
TEST(LateStoreCheckTest, AFileHeldForAWhileAsTheCheckReadsItIsCheckedLaterAndFoundSound)
{
    using Fault = FaultyVfs::Fault;
    const auto exec = [](sqlite3 *db, const char *sql) {
        return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    struct Case
    {
        const char *name;
        std::function<bool(sqlite3 *holder)> hold;
        std::function<bool(sqlite3 *holder)> release;
    };
    const Case cases[] = {
        {"an exclusive lock", [&](sqlite3 *h) { return exec(h, "BEGIN EXCLUSIVE"); },
         [&](sqlite3 *h) { return exec(h, "ROLLBACK"); }},
        {"the file in the write-ahead log",
         [&](sqlite3 *h) {
             return exec(h, "PRAGMA locking_mode=EXCLUSIVE") && exec(h, "PRAGMA journal_mode=WAL")
                    && exec(h, "SELECT count(*) FROM sqlite_master") && exec(h, "PRAGMA locking_mode=NORMAL")
                    && exec(h, "SELECT count(*) FROM sqlite_master");
         },
         [&](sqlite3 *h) {
             return exec(h, "PRAGMA locking_mode=EXCLUSIVE") && exec(h, "PRAGMA journal_mode=DELETE")
                    && exec(h, "PRAGMA locking_mode=NORMAL") && exec(h, "SELECT count(*) FROM sqlite_master");
         }},
    };
    StoreCheckProgress::setChunkRows(100);
    LateStoreCheck::setRetryMs(100);
    const QString path = DB::databaseFilePath();
    StoreService &service = StoreService::instance();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FaultyVfs vfs;
        vfs.set(Fault::NoSharedMemory);
        ASSERT_NO_FATAL_FAILURE(storeWithRecording());
        QFile::remove(RecordStoreCheck::checkProgressNotePath());
        QFile::remove(LateStoreCheck::stampPath());
        sqlite3 *holder = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &holder), SQLITE_OK);
        sqlite3_busy_timeout(holder, 60000);
        // Taken between two chunks inside the readings, on the check's own thread.
        std::atomic<int> steps{0};
        std::atomic<int> held{-1};
        StoreCheckPass::setStepWatch([&](const std::function<bool()> &) {
            if (++steps == 8)
                held = c.hold(holder) ? 1 : 0;
        });
        LogCapture log;
        UpkeepSeen seen(service.upkeep());
        service.upkeep().open(path);
        service.upkeep().start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return held.load() >= 0 || seen.ended; }, kEventWaitMs));
        ASSERT_EQ(held.load(), 1) << sqlite3_errmsg(holder);
        ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains(QStringLiteral("the record store's check waits")); }, kEventWaitMs));
        ASSERT_TRUE(c.release(holder)) << sqlite3_errmsg(holder);
        sqlite3_close(holder);
        EXPECT_EQ(saveAndWait(recordingOf(QStringLiteral("while the check waited"), 150)), StoreService::SaveAnswer::Stored);
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen.ended; }, kEventWaitMs));
        StoreCheckPass::setStepWatch({});
        // Its verdict once the file was free again (a machine too busy to let go of the lock in
        // time may have had it answer busy first, and try again).
        QStringList verdicts = seen.events;
        verdicts.removeAll(checkEvent(RecordStoreCheck::Outcome::Busy, false));
        EXPECT_EQ(verdicts.value(0), checkEvent(RecordStoreCheck::Outcome::Sound)) << seen.events.join(u',').toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("cannot be read")));
        service.waitForPendingWork();
        EXPECT_EQ(heldRecordingFiles(), 0);
        EXPECT_EQ(int(StoreTestAccess::writer().getAllHistory().size()), 2);
        service.shutdown();
    }
    LateStoreCheck::setRetryMs(LateStoreCheck::DefaultRetryMs);
    StoreCheckProgress::setChunkRows(0);
    QFile::remove(RecordStoreCheck::checkProgressNotePath());
    QFile::remove(LateStoreCheck::stampPath());
}
