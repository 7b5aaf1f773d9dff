// The one way to the record store: writes in order on the writer, reads on snapshot
// readers, answers on the asker's thread or not at all, failures told, saves never dropped,
// and at quit one whole file.
#include "StoreTestAccess.h"
#include "EventWait.h"
#include "StoreTestSupport.h"
#include "StoreFileRows.h"

#include "Alert.h"
#include "AppPaths.h"
#include "DB.h"
#include "FaultyVfs.h"
#include "I18NDriver.h"
#include "ImmutableFiles.h"
#include "LogCapture.h"
#include "NotClosedNote.h"
#include "OutboxWriter.h"
#include "PendingDeletes.h"
#include "RecordStoreCheck.h"
#include "StoreFilesSupport.h"
#include "RecordingSave.h"
#include "StoreReasonText.h"
#include "StoreService.h"
#include "StoreWorkerLatch.h"
#include "RecordingOutbox.h"
#include "StoreUpkeep.h"
#include "LateStoreCheck.h"
#include "iCloudManager.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using StoreTest::recordingSave;

constexpr int Timeout = kEventWaitMs;
// The promise to a user whose store another program holds: a list answers within the wait a
// read gives the writes asked before it. The slack is for a busy machine, not for a list that
// waits for the store to be free.
constexpr int HeldListAnswersWithinMs = StoreService::ReadWaitsForWritesMs + 3000;

using Answer = StoreService::SaveAnswer;

StoreService &service()
{
    return StoreService::instance();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool execute(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    const bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK
                    && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Saves through the service and waits for its answer.
std::optional<Answer> saveAndWait(const RecordingSave &save, QObject *asker)
{
    std::optional<Answer> answer;
    service().saveRecording(save, asker, [&answer](Answer a) { answer = a; });
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, Timeout))
        ADD_FAILURE() << "no answer to a save";
    return answer;
}

int recordingsNamed(const QString &name)
{
    int found = 0;
    for (const ZOVAHistoryModel &m : StoreTestAccess::writer().getAllHistory())
        found += m.recordName == name ? 1 : 0;
    return found;
}

struct ProjectRecord
{
    int32_t projectId = 0;
    int32_t recordId = 0; // 0 when it could not be added
};

// A fresh store with the project "Pump A" and one record of it (without a name where `name`
// is empty), no readings yet.
ProjectRecord addProjectRecord(const QString &name = {})
{
    StoreFiles::removeStoreFiles();
    ZOVADBManager &db = StoreTestAccess::writer();
    if (!db.createAllTableNeeded())
        return {};
    ZOVAEngineerModel project;
    project.engineerName = QStringLiteral("Pump A");
    ProjectRecord added;
    added.projectId = db.addEngineerWithModel(project);
    ZOVAEngineerRecordModel record;
    record.engineerID = added.projectId;
    if (!name.isEmpty())
        record.engineerRecordName = name;
    record.engineerRecordCount = QStringLiteral("0");
    added.recordId = db.addEngineerRecordWithModel(record);
    return added;
}

// Records the alerts the store service shows instead of opening them.
struct ShownAlerts
{
    ShownAlerts()
    {
        Alert::setAnswerer([this](const Alert::Request &r) -> std::optional<int> {
            messages << r.message;
            return 0;
        });
    }
    ~ShownAlerts() { Alert::setAnswerer({}); }
    QStringList messages;
};

} // namespace

TEST(StoreServiceTest, WritesRunInTheOrderAskedAndAReadSeesTheWritesAskedBeforeIt)
{
    ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
    QObject asker;
    // A delete followed by an add of the same kind, many times over: the writer keeps the order.
    auto order = std::make_shared<std::vector<int>>();
    ZOVAToolModel tool;
    tool.alarmName = QStringLiteral("P");
    tool.alarmType = QStringLiteral("DC V");
    int32_t id = StoreTestAccess::writer().addToolByToolModel(tool);
    auto last = std::make_shared<int32_t>(id);
    for (int i = 0; i < 40; ++i) {
        service().write(&asker, [order, last, i](ZOVADBManager &db) {
            order->push_back(2 * i);
            db.delToolByAlarmID(*last);
        }, {});
        service().write(&asker, [order, last, tool, i](ZOVADBManager &db) {
            order->push_back(2 * i + 1);
            *last = db.addToolByToolModel(tool);
        }, {});
    }
    std::optional<size_t> seen;
    service().read<size_t>(&asker, [](ZOVADBManager &db) { return db.getAllTools().size(); },
                           [&seen](size_t n) { seen = n; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.has_value(); }, Timeout));
    std::vector<int> expected(80);
    for (int i = 0; i < 80; ++i)
        expected[size_t(i)] = i;
    EXPECT_EQ(*order, expected);
    // Every delete found the preset the add before it made: one preset, the newest.
    EXPECT_EQ(*seen, 1u);
    const std::vector<ZOVAToolModel> kept = StoreTestAccess::writer().getAllTools();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front().alarmID, *last);
}

TEST(StoreServiceTest, AnswersComeOnTheAskersThreadAndNotAtAllOnceItIsGone)
{
    ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
    QObject kept;
    auto *gone = new QObject;
    QThread *answeredOn = nullptr;
    int late = 0;
    service().read(&kept, [](ZOVADBManager &db) { db.getAllTools(); },
                   [&answeredOn] { answeredOn = QThread::currentThread(); });
    service().read(gone, [](ZOVADBManager &db) { db.getAllTools(); }, [&late] { ++late; });
    service().write(gone, [](ZOVADBManager &) {}, [&late] { ++late; });
    delete gone;
    service().waitForPendingWork();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answeredOn != nullptr; }, Timeout));
    QCoreApplication::processEvents();
    EXPECT_EQ(answeredOn, QThread::currentThread());
    EXPECT_EQ(late, 0);
}

TEST(StoreServiceTest, AReadThatFailsIsToldNeverAnEmptyAnswer)
{
    ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
    ASSERT_GT(StoreTestAccess::writer().addHistoryWithDetails(StoreTest::header(QStringLiteral("kept")),
                                                                     StoreTest::readings(2)), 0);
    // Another program broke the table the list reads.
    ASSERT_TRUE(execute(DB::databaseFilePath(), "ALTER TABLE tb_History RENAME TO tb_History_gone"));
    QObject asker;
    ShownAlerts alerts;
    bool answered = false;
    QString reason;
    service().read<std::vector<ZOVAHistoryModel>>(
        &asker, [](ZOVADBManager &db) { return db.getAllHistory(); },
        [&answered](std::vector<ZOVAHistoryModel>) { answered = true; }, [&reason](const QString &r) { reason = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reason.isEmpty(); }, Timeout));
    EXPECT_FALSE(answered);
    EXPECT_TRUE(reason.contains(QStringLiteral("tb_History"))) << reason.toStdString();

    // Without a handler of its own the user is told.
    service().read<std::vector<ZOVAHistoryModel>>(
        &asker, [](ZOVADBManager &db) { return db.getAllHistory(); },
        [&answered](std::vector<ZOVAHistoryModel>) { answered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.messages.isEmpty(); }, Timeout));
    EXPECT_FALSE(answered);
    EXPECT_TRUE(alerts.messages.first().contains(QStringLiteral("cannot be read"))) << alerts.messages.first().toStdString();
}

TEST(StoreServiceTest, AtQuitTheStoreFileAloneHoldsEverySave)
{
    ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
    QObject asker;
    ASSERT_EQ(saveAndWait(recordingSave(QStringLiteral("Q1"), 2), &asker), Answer::Stored);
    const QString path = DB::databaseFilePath();
    ASSERT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0); // the save is in the log until the quit
    service().shutdown();
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-shm")));
    const StoreFileCopy copy = copyOfStoreFile(path);
    EXPECT_EQ(copy.recordings, 1);
    EXPECT_EQ(copy.readings, 2);
}

// Homes and disks that fail in ways other than damage: the store is never set aside, the
// user is told, and a recording that cannot go in is held until it can.
TEST(StoreServiceTest, FailuresThatAreNotDamageNeverMoveTheStoreAndAreTold)
{
    using Fault = FaultyVfs::Fault;
    struct Case
    {
        const char *name;
        Fault fault;
        bool fresh;                        // a first start: no store file yet
        RecordStoreCheck::Problem problem; // what the check finds
        Answer answer;                     // what a save gets
    };
    const Case cases[] = {
        // Write-ahead logging is proven at open and given up for the rollback journal.
        {"no shared memory maps", Fault::NoSharedMemory, false, RecordStoreCheck::Problem::None, Answer::Stored},
        // ... once the new file exists, so the first start works too.
        {"no shared memory maps, fresh home", Fault::NoSharedMemory, true, RecordStoreCheck::Problem::None, Answer::Stored},
        {"reads fail", Fault::ReadFails, false, RecordStoreCheck::Problem::Unreadable, Answer::Held},
        {"out of memory", Fault::OutOfMemory, false, RecordStoreCheck::Problem::Unreadable, Answer::Held},
        {"disk full", Fault::DiskFull, false, RecordStoreCheck::Problem::None, Answer::Held},
        {"read-only file", Fault::ReadOnly, false, RecordStoreCheck::Problem::None, Answer::Held},
    };
    const QString path = DB::databaseFilePath();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service().shutdown();
        for (const QString &name : QDir(AppPaths::documents()).entryList({QStringLiteral("sample.sqlite*")}))
            QFile::remove(QDir(AppPaths::documents()).filePath(name));
        if (!c.fresh) {
            ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
            ASSERT_GT(StoreTestAccess::writer().addHistoryWithDetails(StoreTest::header(QStringLiteral("old")),
                                                                             StoreTest::readings(40)), 0);
            service().shutdown();
        }
        {
            FaultyVfs vfs;
            vfs.set(c.fault);
            LogCapture log;
            const RecordStoreCheck::Result checked = RecordStoreCheck::check(path);
            EXPECT_EQ(checked.problem, c.problem) << log.lines().join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(checked.outcome == RecordStoreCheck::Outcome::Absent, c.fresh);
            EXPECT_NE(checked.outcome, RecordStoreCheck::Outcome::Renewed);
            if (c.problem == RecordStoreCheck::Problem::Unreadable) {
                EXPECT_FALSE(checked.reason.isEmpty());
                EXPECT_TRUE(log.contains(QStringLiteral("cannot be read")));
            }
            EXPECT_TRUE(QDir(AppPaths::documents()).entryList({QStringLiteral("sample.sqlite.damaged-*")}).isEmpty());
            if (c.fresh) {
                // What the app does next at its first start.
                EXPECT_TRUE(StoreTestAccess::writer().createAllTableNeeded(ZOVADBManager::Indexes::TablesOnly));
            }

            QObject asker;
            QSignalSpy held(&service(), &StoreService::savesHeld);
            EXPECT_EQ(saveAndWait(recordingSave(QStringLiteral("new"), 30), &asker), c.answer);
            if (c.answer == Answer::Held) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return held.count() > 0; }, Timeout));
                EXPECT_FALSE(held.last().at(1).toString().isEmpty()); // why, in SQLite's words
                EXPECT_EQ(service().heldCount(), 1);
            }
            if (c.fault == Fault::NoSharedMemory) {
                EXPECT_TRUE(log.contains(QStringLiteral("rollback journal")));
                EXPECT_EQ(log.countOfType(QtWarningMsg), 0) << log.lines().join(QLatin1Char('\n')).toStdString();
            }
            // Once the file system is well again, the held recording goes in.
            QSignalSpy stored(&service(), &StoreService::heldSavesStored);
            vfs.set(Fault::None);
            if (c.answer == Answer::Held) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return stored.count() > 0; }, Timeout))
                    << log.lines().join(QLatin1Char('\n')).toStdString();
            }
            service().shutdown(); // no connection outlives the file system it was opened on
        }
        EXPECT_EQ(recordingsNamed(QStringLiteral("old")), c.fresh ? 0 : 1);
        EXPECT_EQ(recordingsNamed(QStringLiteral("new")), 1);
        EXPECT_EQ(service().heldCount(), 0);
    }
}

namespace {

using StoreFiles::damagePage;
using StoreFiles::holdFreshStore;
using StoreFiles::outboxFiles;
using StoreFiles::removeStoreFiles;
using StoreFiles::rootPageOf;

int readingsOf(const QString &name)
{
    for (const ZOVAHistoryModel &m : StoreTestAccess::writer().getAllHistory())
        if (m.recordName == name)
            return int(StoreTestAccess::writer().getHistoryDetailByRecordId(m.historyRecordID).size());
    return -1;
}

} // namespace

// The whole-file check runs while the app saves. Damage the check finds, or a save meets,
// sets the file aside exactly as it was found; the fresh store gets every row that can still
// be read, and each recording of the outbox ends in it exactly once.
TEST(StoreServiceTest, DamageFoundDuringTheLateCheckKeepsTheFileAsFoundAndEveryRecordingOnce)
{
    struct Case
    {
        const char *name;
        bool headerTable;  // the damage is in the recordings' table (a save meets it), else among old readings
        bool oldHeaderKept;
    };
    const Case cases[] = {
        {"the check finds damage among old readings", false, true},
        {"a save meets damage in the recordings' table", true, false},
    };
    const QString path = DB::databaseFilePath();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        removeStoreFiles();
        ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
        ASSERT_GT(StoreTestAccess::writer().addHistoryWithDetails(StoreTest::header(QStringLiteral("old")),
                                                                         StoreTest::readings(3000)), 0);
        service().shutdown();
        const qint64 pages = QFileInfo(path).size() / 4096;
        ASSERT_GT(pages, 20);
        damagePage(path, c.headerTable ? rootPageOf(path, "tb_History") : pages / 2);
        const QByteArray found = fileBytes(path);

        // The app starts: the header check passes, the file is kept as found until checked.
        ASSERT_EQ(RecordStoreCheck::check(path, QDateTime::currentDateTime(), RecordStoreCheck::Depth::Header).outcome,
                  RecordStoreCheck::Outcome::Sound);
        service().awaitCheck();
        QObject asker;
        QSignalSpy renewedBySave(&service(), &StoreService::storeRenewed);
        EXPECT_EQ(saveAndWait(recordingSave(QStringLiteral("Q1"), 30), &asker), Answer::Stored);
        // The outbox keeps it until the store passed its check (a renewed store has).
        EXPECT_EQ(outboxFiles(), c.headerTable ? 0 : 1);

        QString keptPath;
        if (c.headerTable) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return renewedBySave.count() > 0; }, Timeout));
            const auto renewal = renewedBySave.first().at(0).value<RecordStoreCheck::Result>();
            EXPECT_EQ(renewal.outcome, RecordStoreCheck::Outcome::Renewed);
            keptPath = renewal.keptPath;
        } else {
            const QDateTime now(QDate(2026, 12, 13), QTime(9, 0, 0));
            const RecordStoreCheck::Result result = StoreFiles::checkAndRenew(path, now);
            ASSERT_EQ(result.outcome, RecordStoreCheck::Outcome::Renewed);
            EXPECT_EQ(result.recordingsMoved, 1);
            keptPath = result.keptPath;
        }
        EXPECT_EQ(fileBytes(keptPath), found);
        EXPECT_EQ(recordingsNamed(QStringLiteral("Q1")), 1);
        EXPECT_EQ(readingsOf(QStringLiteral("Q1")), 30);
        // What could still be read of the old store came along.
        EXPECT_EQ(recordingsNamed(QStringLiteral("old")), c.oldHeaderKept ? 1 : 0);
        EXPECT_GT(rowsIn(path, "tb_History_detail"), 30);
        // The fresh store is whole: the outbox let go.
        ASSERT_TRUE(QTest::qWaitFor([] { return outboxFiles() == 0; }, Timeout));
        service().shutdown();
        EXPECT_EQ(fileBytes(keptPath), found);
    }
}

// What the user changed since the start (a recording deleted, a reading renamed, a record
// added to an older project, a preset) is what a renewed store shows.
TEST(StoreServiceTest, EditsSinceTheStartAreWhatARenewedStoreShows)
{
    removeStoreFiles();
    ZOVADBManager &store = StoreTestAccess::writer();
    ASSERT_TRUE(store.createAllTableNeeded());
    ASSERT_GT(store.addHistoryWithDetails(StoreTest::header(QStringLiteral("old")), StoreTest::readings(3000)), 0);
    const int32_t gone = store.addHistoryWithDetails(StoreTest::header(QStringLiteral("gone")), StoreTest::readings(5));
    ZOVAEngineerModel project;
    project.engineerName = QStringLiteral("Pump");
    const int32_t projectID = store.addEngineerWithModel(project);
    ASSERT_GT(projectID, 0);
    service().shutdown();
    const QString path = DB::databaseFilePath();
    damagePage(path, QFileInfo(path).size() / 4096 / 2);

    service().awaitCheck();
    QObject asker;
    bool done = false;
    service().write(&asker, [&](ZOVADBManager &db) {
        db.delHistoryByHistoryRecordID(gone);
        ZOVAEngineerRecordModel record;
        record.engineerID = projectID;
        record.engineerRecordName = QStringLiteral("inlet");
        db.addEngineerRecordWithModel(record);
        ZOVAToolModel tool;
        tool.alarmName = QStringLiteral("limit");
        tool.alarmType = QStringLiteral("DC V");
        db.addToolByToolModel(tool);
    }, [&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, Timeout));
    EXPECT_EQ(saveAndWait(recordingSave(QStringLiteral("Q1"), 12), &asker), Answer::Stored);

    const QDateTime now(QDate(2026, 12, 13), QTime(9, 30, 0));
    const RecordStoreCheck::Result result = StoreFiles::checkAndRenew(path, now);
    ASSERT_EQ(result.outcome, RecordStoreCheck::Outcome::Renewed);
    EXPECT_EQ(recordingsNamed(QStringLiteral("gone")), 0);
    EXPECT_EQ(recordingsNamed(QStringLiteral("old")), 1);
    EXPECT_EQ(readingsOf(QStringLiteral("Q1")), 12);
    const auto projects = store.getAllEngineers();
    ASSERT_EQ(projects.size(), 1u);
    const auto records = store.getEngineerRecordsByEngineerID(projectID);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().engineerRecordName, QStringLiteral("inlet"));
    ASSERT_EQ(store.getAllTools().size(), 1u);
    EXPECT_EQ(store.getAllTools().front().alarmName, QStringLiteral("limit"));
}

// Until its check has passed, the store file stays as found across a quit (no checkpoint
// into it) and the outbox keeps what was saved; once it passes, the outbox lets go.
TEST(StoreServiceTest, UntilTheCheckPassesTheFileStaysAsFoundAcrossAQuitAndTheOutboxKeepsTheSaves)
{
    removeStoreFiles();
    ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
    service().shutdown();
    const QString path = DB::databaseFilePath();
    const QByteArray found = fileBytes(path);
    service().awaitCheck();
    QObject asker;
    EXPECT_EQ(saveAndWait(recordingSave(QStringLiteral("Q1"), 20), &asker), Answer::Stored);
    service().shutdown();
    EXPECT_EQ(fileBytes(path), found);
    EXPECT_EQ(outboxFiles(), 1);

    // The next start: its kept recording is in the store already and is not stored twice.
    service().awaitCheck();
    service().restoreKeptSaves();
    service().waitForPendingWork();
    EXPECT_EQ(recordingsNamed(QStringLiteral("Q1")), 1);
    EXPECT_EQ(outboxFiles(), 1);
    service().storeChecked(true);
    service().waitForPendingWork();
    EXPECT_EQ(outboxFiles(), 0);
    EXPECT_EQ(recordingsNamed(QStringLiteral("Q1")), 1);
}

// Another program holds the store: the save is answered within seconds, not when it is free,
// and goes in once the store is free, told once; reads go on meanwhile.
TEST(StoreServiceTest, AStoreHeldByAnotherProgramIsToldAndTheSavesGoInOnceItIsFreeInTheOrderMade)
{
    sqlite3 *other = nullptr;
    ASSERT_NO_FATAL_FAILURE(holdFreshStore(&other));

    LogCapture log;
    QObject asker;
    QSignalSpy told(&service(), &StoreService::storeHeldByAnother);
    QSignalSpy stored(&service(), &StoreService::heldSavesStored);
    QSignalSpy free(&service(), &StoreService::storeFree);
    std::vector<std::optional<Answer>> answers(3);
    for (int i = 0; i < 3; ++i)
        service().saveRecording(recordingSave(QStringLiteral("Q%1").arg(i + 1), 10), &asker,
                                [&answers, i](Answer a) { answers[size_t(i)] = a; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers[0] && answers[1] && answers[2]; }, Timeout));
    for (const std::optional<Answer> &answer : answers)
        EXPECT_EQ(*answer, Answer::Held);
    EXPECT_EQ(told.count(), 1);
    EXPECT_FALSE(service().ownExportHoldsStore()); // another program, not an export of this app
    EXPECT_EQ(outboxFiles(), 3);
    // The list still answers while the store is held.
    std::optional<size_t> listed;
    service().read<size_t>(&asker, [](ZOVADBManager &db) { return db.getAllHistory().size(); },
                           [&listed](size_t n) { listed = n; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed.has_value(); }, HeldListAnswersWithinMs));
    EXPECT_EQ(*listed, 0u);

    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return free.count() > 0; }, Timeout));
    service().waitForPendingWork();
    QCoreApplication::processEvents();
    // One telling for every recording that waited, each by name, as having waited.
    QStringList toldStored;
    for (const QList<QVariant> &signal : stored) {
        for (const HeldSaveNote &note : signal.at(0).value<QList<HeldSaveNote>>()) {
            toldStored << note.name;
            EXPECT_TRUE(note.waited);
            EXPECT_FALSE(note.interrupted);
            EXPECT_EQ(note.readings, 10u);
        }
    }
    EXPECT_EQ(toldStored, (QStringList{"Q1", "Q2", "Q3"}));
    EXPECT_LE(stored.count(), 2);
    const auto headers = StoreTestAccess::writer().getAllHistory();
    ASSERT_EQ(headers.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(headers[i].recordName, QStringLiteral("Q%1").arg(i + 1)) << "stored in the order made";
    EXPECT_EQ(outboxFiles(), 0);
    // The console says it in plain words; SQLite's own lines of each retry are debug lines.
    EXPECT_TRUE(log.contains(QStringLiteral("in use by another program")));
    for (const QString &line : log.linesOfType(QtWarningMsg))
        for (const char *lowLevel : {"database is locked", "Database busy", "DB Query"})
            EXPECT_FALSE(line.contains(QLatin1String(lowLevel))) << line.toStdString();
}

// An older store's index build runs a step at a time: a write asked during it goes in
// between its steps, and a read asked during it does not wait for it (the build is the
// app's own housekeeping).
TEST(StoreServiceTest, AWriteAskedDuringAnIndexBuildIsAnsweredBeforeTheBuildEnds)
{
    removeStoreFiles();
    ZOVADBManager &db = StoreTestAccess::writer();
    ASSERT_TRUE(db.createAllTableNeeded(ZOVADBManager::Indexes::TablesOnly));
    ASSERT_FALSE(ZOVADBManager::indexesUpToDate(db.database()->sqliteHandle()));

    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> building{false};
    std::vector<StoreService::Work> steps;
    const QStringList statements = ZOVADBManager::indexBuildSteps();
    ASSERT_GT(statements.size(), 1);
    for (qsizetype i = 0; i < statements.size(); ++i)
        steps.push_back([&building, released, first = i == 0, statement = statements[i]](ZOVADBManager &store) {
            if (first) {
                building = true;
                released.wait();
            }
            EXPECT_TRUE(store.runIndexBuildStep(statement));
        });
    QObject asker;
    QStringList order;
    service().writeInSteps(&asker, std::move(steps), [&order] { order << QStringLiteral("build"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return building.load(); }, Timeout));

    // Answered while the build's first step is still held.
    std::optional<bool> listed;
    service().read<bool>(
        &asker, [](ZOVADBManager &store) { return ZOVADBManager::indexesUpToDate(store.database()->sqliteHandle()); },
        [&listed](bool built) { listed = built; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed.has_value(); }, Timeout));
    EXPECT_FALSE(*listed);
    ZOVAToolModel preset;
    preset.alarmName = QStringLiteral("meanwhile");
    service().write<int32_t>(
        &asker, [preset](ZOVADBManager &store) { return store.addToolByToolModel(preset); },
        [&order](int32_t id) { order << (id > 0 ? QStringLiteral("preset") : QStringLiteral("preset failed")); });
    release.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 2; }, Timeout));
    EXPECT_EQ(order, (QStringList{QStringLiteral("preset"), QStringLiteral("build")}));
    EXPECT_TRUE(ZOVADBManager::indexesUpToDate(db.database()->sqliteHandle()));
}

// The index build's steps, the first of which meets, on its first run, a statement that would
// take a minute or more: as one CREATE INDEX of a large store does.
struct BuildWithALongStep
{
    std::atomic<int> firstStepRuns{0};
    std::atomic<int> longStatement{SQLITE_OK};
    std::atomic<bool> running{false};

    // An older store: its tables and a recording, no indexes yet.
    static void olderStore()
    {
        removeStoreFiles();
        ZOVADBManager &db = StoreTestAccess::writer();
        ASSERT_TRUE(db.createAllTableNeeded(ZOVADBManager::Indexes::TablesOnly));
        ASSERT_GT(db.addHistoryWithDetails(StoreTest::header(QStringLiteral("older")), StoreTest::readings(20)), 0);
    }

    std::vector<StoreService::Work> steps(bool longFirst = true)
    {
        std::vector<StoreService::Work> steps;
        const QStringList statements = ZOVADBManager::indexBuildSteps();
        for (qsizetype i = 0; i < statements.size(); ++i)
            steps.push_back([this, first = longFirst && i == 0, statement = statements[i]](ZOVADBManager &store) {
                if (first && ++firstStepRuns == 1) {
                    running = true;
                    longStatement = sqlite3_exec(store.database()->sqliteHandle(),
                                                 "WITH RECURSIVE c(x) AS (VALUES(0) UNION ALL SELECT x+1 FROM c "
                                                 "WHERE x < 300000000) SELECT count(*) FROM c",
                                                 nullptr, nullptr, nullptr);
                }
                store.runIndexBuildStep(statement);
            });
        return steps;
    }
};

bool indexesBuilt()
{
    return ZOVADBManager::indexesUpToDate(StoreTestAccess::writer().database()->sqliteHandle());
}

// A save, a preset or a project edit asked while a step of the build runs stops it and goes
// first, History lists its recordings meanwhile, and the step runs again after them until the
// build ends.
TEST(StoreServiceTest, AUsersWriteStopsARunningBuildStepWhichRunsAgainAfterIt)
{
    using Answered = std::function<void(bool)>;
    struct Case
    {
        const char *name;
        std::function<void(QObject *, Answered)> ask;
    };
    const std::vector<Case> cases = {
        {"a preset",
         [](QObject *asker, Answered answered) {
             ZOVAToolModel preset;
             preset.alarmName = QStringLiteral("meanwhile");
             service().write<int32_t>(
                 asker, [preset](ZOVADBManager &store) { return store.addToolByToolModel(preset); },
                 [answered](int32_t id) { answered(id > 0); });
         }},
        {"a project edit",
         [](QObject *asker, Answered answered) {
             ZOVAEngineerModel project;
             project.engineerName = QStringLiteral("meanwhile");
             service().write<int32_t>(
                 asker, [project](ZOVADBManager &store) { return store.addEngineerWithModel(project); },
                 [answered](int32_t id) { answered(id > 0); });
         }},
        {"a recording's save",
         [](QObject *asker, Answered answered) {
             service().saveRecording(recordingSave(QStringLiteral("meanwhile"), 50), asker,
                                     [answered](Answer a) { answered(a == Answer::Stored); });
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BuildWithALongStep::olderStore();
        BuildWithALongStep build;
        QObject asker;
        QStringList order;
        service().writeInSteps(&asker, build.steps(), [&order] { order << QStringLiteral("build"); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return build.running.load(); }, Timeout));

        std::optional<size_t> listed;
        service().read<size_t>(
            &asker, [](ZOVADBManager &store) { return store.getAllHistory().size(); },
            [&listed](size_t n) { listed = n; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return listed.has_value(); }, Timeout));
        EXPECT_EQ(*listed, 1u);

        c.ask(&asker, [&order](bool made) { order << (made ? QStringLiteral("write") : QStringLiteral("write failed")); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 2; }, 3 * Timeout));
        EXPECT_EQ(build.longStatement.load(), SQLITE_INTERRUPT);
        EXPECT_EQ(order, (QStringList{QStringLiteral("write"), QStringLiteral("build")}));
        EXPECT_EQ(build.firstStepRuns.load(), 2);
        EXPECT_TRUE(indexesBuilt());
    }
}

// A quit during a step stops it and drops the steps after it: the store closes whole, and the
// next start's build makes every index.
TEST(StoreServiceTest, AQuitDuringABuildStepStopsItAndTheNextBuildEnds)
{
    BuildWithALongStep::olderStore();
    BuildWithALongStep build;
    QObject asker;
    bool ended = false;
    service().writeInSteps(&asker, build.steps(), [&ended] { ended = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return build.running.load(); }, Timeout));
    QString problem;
    EXPECT_TRUE(service().shutdown(&problem)) << problem.toStdString();
    EXPECT_EQ(build.longStatement.load(), SQLITE_INTERRUPT);
    QTest::qWait(100);
    EXPECT_FALSE(ended);
    EXPECT_FALSE(indexesBuilt());

    BuildWithALongStep next;
    service().writeInSteps(&asker, next.steps(false), [&ended] { ended = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 3 * Timeout));
    EXPECT_TRUE(indexesBuilt());
}

// Where the store has no write-ahead log, an export of this app holds saves while it reads:
// the save waits in the outbox, the cause is known to be the app's own export, and it goes
// in as soon as the export ends rather than at the next retry.
TEST(StoreServiceTest, ASaveHeldByAnExportOfThisAppGoesInWhenTheExportEnds)
{
    removeStoreFiles();
    {
        FaultyVfs vfs;
        vfs.set(FaultyVfs::Fault::NoSharedMemory);
        ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
        ASSERT_GT(StoreTestAccess::writer().addHistoryWithDetails(StoreTest::header(QStringLiteral("before")),
                                                                         StoreTest::readings(20)),
                  0);
        EXPECT_FALSE(service().ownExportHoldsStore());

        // The export: it has read, and holds its snapshot until released.
        QObject asker;
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> reading{false};
        bool exported = false;
        service().read(
            &asker,
            [&reading, released](ZOVADBManager &store) {
                EXPECT_EQ(store.getAllHistory().size(), 1u);
                reading = true;
                released.wait();
            },
            [&exported] { exported = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return reading.load(); }, Timeout));
        EXPECT_TRUE(service().ownExportHoldsStore());

        QSignalSpy held(&service(), &StoreService::savesHeld);
        QSignalSpy free(&service(), &StoreService::storeFree);
        std::optional<Answer> answer;
        service().saveRecording(recordingSave(QStringLiteral("during"), 10), &asker,
                                [&answer](Answer a) { answer = a; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return held.count() > 0 && answer.has_value(); }, Timeout));
        EXPECT_EQ(*answer, Answer::Held);
        EXPECT_EQ(outboxFiles(), 1);
        EXPECT_TRUE(service().ownExportHoldsStore()); // the live screen names the export

        // History asked meanwhile waits for the export as the save does, and never fails for it.
        std::optional<size_t> listed;
        QString failure;
        service().read<size_t>(
            &asker, [](ZOVADBManager &db) { return db.getAllHistory().size(); }, [&listed](size_t n) { listed = n; },
            [&failure](const QString &why) { failure = why; });
        QTest::qWait(3000);
        release.set_value();
        ASSERT_TRUE(QTest::qWaitFor([&] { return exported; }, Timeout));
        ASSERT_TRUE(QTest::qWaitFor([&] { return listed.has_value() || !failure.isEmpty(); }, Timeout));
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        // No event has run the retry's timer since: the read's end itself let the save in.
        service().waitForPendingWork();
        EXPECT_FALSE(service().ownExportHoldsStore());
        EXPECT_EQ(recordingsNamed(QStringLiteral("during")), 1);
        EXPECT_EQ(outboxFiles(), 0);
        // ... and the alert that it waits goes by itself.
        EXPECT_TRUE(QTest::qWaitFor([&] { return free.count() > 0; }, Timeout));
        service().shutdown(); // no connection outlives the file system it was opened on
    }
}

// Recordings kept in the outbox by the last run are stored at the start ahead of this run's;
// a long one holds a save asked meanwhile as another program's lock would: the window is let
// go (the save is held, its cause named), and the save goes in right after them.
TEST(StoreServiceTest, ASaveBehindRecordingsKeptFromTheLastRunLetsTheWindowGoAndGoesInAfterThem)
{
    removeStoreFiles();
    ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
    ASSERT_FALSE(OutboxWriter::writeWhole(RecordingOutbox::folder(), recordingSave(QStringLiteral("kept"), 50)).isEmpty());
    QObject asker;
    std::optional<Answer> answer;
    {
        // The writer busy as with a kept recording of millions of readings.
        StoreWorkerLatch latch;
        service().restoreKeptSaves();
        EXPECT_TRUE(service().keptSavesAhead());
        service().saveRecording(recordingSave(QStringLiteral("now"), 10), &asker, [&answer](Answer a) { answer = a; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, Timeout));
        EXPECT_EQ(*answer, Answer::Held);
        EXPECT_EQ(StoreReasonText::waitingSave(),
                  I18NDriver::defaultDriver().getString(QStringLiteral("Main_Save_Waiting_Kept")));
    }
    service().waitForPendingWork();
    EXPECT_FALSE(service().keptSavesAhead());
    EXPECT_EQ(recordingsNamed(QStringLiteral("kept")), 1);
    EXPECT_EQ(recordingsNamed(QStringLiteral("now")), 1);
    EXPECT_EQ(outboxFiles(), 0);
    service().storeChecked(true);
    service().shutdown();
}

// A kill can land at any step of the outbox; what it leaves on disk is one of these, and the
// next start stores each recording exactly once.
TEST(StoreServiceTest, AKillAtAnyStepOfTheOutboxEndsWithEachRecordingStoredOnce)
{
    struct Case
    {
        const char *name;
        bool finished;      // the recording was whole when the kill came
        bool storedAlready; // the kill came between the store's commit and the file's removal
        int cutBytes;       // bytes the kill cut from the file's end (a frame half written)
        int expected;       // readings stored
    };
    const Case cases[] = {
        {"while appending readings", false, false, 17, 4000},
        {"after a flush, before the stop", false, false, 0, 5000},
        {"after the stop, before the store took it", true, false, 0, 5000},
        {"between the store's commit and the file's removal", true, true, 0, 5000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        removeStoreFiles();
        ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
        RecordingSave header;
        header.header = StoreTest::header(QStringLiteral("cut"));
        auto writer = OutboxWriter::create(StoreService::keptSavesFolder(), header);
        ASSERT_TRUE(writer);
        const auto readings = StoreTest::readings(5000, QStringLiteral("cut"));
        for (size_t i = 0; i < readings.size(); ++i) {
            writer->append(readings[i]);
            if (i == 3999) {
                ASSERT_TRUE(writer->flush(false));
            }
        }
        if (c.finished) {
            ASSERT_TRUE(writer->finish(header));
        } else {
            ASSERT_TRUE(writer->flush(false));
        }
        const QString file = writer->path();
        writer.release(); // killed: nothing more is written
        if (c.cutBytes > 0) {
            ASSERT_TRUE(QFile(file).resize(QFileInfo(file).size() - c.cutBytes));
        }
        if (c.storedAlready) {
            std::optional<Answer> answer;
            QDir().mkpath(QDir::tempPath());
            const QString copy = file + QStringLiteral(".copy");
            ASSERT_TRUE(QFile::copy(file, copy));
            service().saveRecording(file, nullptr, {});
            service().waitForPendingWork();
            ASSERT_EQ(outboxFiles(), 0);
            ASSERT_TRUE(QFile::rename(copy, file)); // the removal never happened
        }
        service().shutdown();

        QSignalSpy stored(&service(), &StoreService::heldSavesStored);
        service().restoreKeptSaves();
        service().waitForPendingWork();
        QCoreApplication::processEvents();
        EXPECT_EQ(recordingsNamed(QStringLiteral("cut")), 1);
        EXPECT_EQ(readingsOf(QStringLiteral("cut")), c.expected);
        const auto headers = StoreTestAccess::writer().getAllHistory();
        ASSERT_EQ(headers.size(), 1u);
        EXPECT_EQ(headers.front().historyRecordCount, QString::number(c.expected));
        EXPECT_EQ(outboxFiles(), 0);
        if (!c.storedAlready) {
            ASSERT_EQ(stored.count(), 1);
            const auto notes = stored.first().at(0).value<QList<HeldSaveNote>>();
            ASSERT_EQ(notes.size(), 1);
            // Told by name with what it kept, in History; cut off only where a frame was cut
            // short, else every reading taken is in it; a whole one was kept beside the store.
            HeldSaveNote expected;
            expected.name = QStringLiteral("cut");
            expected.readings = quint64(c.expected);
            expected.interrupted = c.cutBytes > 0;
            expected.stillRecording = !c.finished && c.cutBytes == 0;
            expected.kept = c.finished;
            EXPECT_EQ(notes.first(), expected) << "an interrupted recording is told as such";
        }
    }
}

// A project record a kill cut off is told where the user finds it: the project, under the
// record's own name, with the readings it kept; one without a name by its number.
TEST(StoreServiceTest, AKeptProjectRecordIsToldByItsProjectAndRecord)
{
    struct Case
    {
        const char *what;
        QString record;   // the record's name in its project
        QString expected; // the name the user is told
        bool projectRowLost = false; // a damaged page took the project's row, not the record's
    };
    const Case cases[] = {{"named record", QStringLiteral("Kill1"), QStringLiteral("Kill1")},
                          {"record without a name", QString(), QStringLiteral("#%1")},
                          {"named record whose project's row was lost", QStringLiteral("Kill1"), QStringLiteral("Kill1"), true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto [projectId, recordId] = addProjectRecord(c.record);
        ASSERT_GT(recordId, 0);
        ZOVADBManager &db = StoreTestAccess::writer();

        RecordingSave header;
        header.project = true;
        header.engineerID = projectId;
        header.engineerRecordID = recordId;
        auto writer = OutboxWriter::create(StoreService::keptSavesFolder(), header);
        ASSERT_TRUE(writer);
        for (const ZOVAHistoryDetailModel &reading : StoreTest::readings(60, QStringLiteral("Kill1")))
            writer->append(reading);
        ASSERT_TRUE(writer->flush(false));
        writer.release(); // killed while recording
        if (c.projectRowLost) {
            ASSERT_TRUE(db.database()->executeUpdate(QStringLiteral("DELETE FROM tb_Engineer WHERE engineerID = ?"),
                                                     {projectId}));
        }
        service().shutdown();

        QSignalSpy stored(&service(), &StoreService::heldSavesStored);
        service().restoreKeptSaves();
        service().waitForPendingWork();
        QCoreApplication::processEvents();
        ASSERT_EQ(stored.count(), 1);
        const auto notes = stored.first().at(0).value<QList<HeldSaveNote>>();
        const QString name = c.expected.contains(u'%') ? c.expected.arg(recordId) : c.expected;
        const QString project = c.projectRowLost ? QStringLiteral("#%1").arg(projectId) : QStringLiteral("Pump A");
        HeldSaveNote expected;
        expected.name = name;
        expected.readings = 60;
        expected.project = project;
        expected.stillRecording = true;
        EXPECT_EQ(notes, QList<HeldSaveNote>{expected})
            << "killed while recording, with every reading taken in it";
        EXPECT_EQ(db.getHistoryDetailByEngineerID(projectId, recordId).size(), 60u);
        service().shutdown();
    }
}

// A project deleted while one of its records was being recorded: the recording is kept in
// History, and the one who saved it is told where it went (the same save otherwise says
// nothing more than that it is stored).
TEST(StoreServiceTest, ARecordWhoseProjectWasDeletedIsKeptInHistoryAndTold)
{
    const auto [projectId, recordId] = addProjectRecord();
    ASSERT_GT(recordId, 0);
    ZOVADBManager &db = StoreTestAccess::writer();
    RecordingSave save = recordingSave(QStringLiteral("unused"), 122);
    save.project = true;
    save.engineerID = projectId;
    save.engineerRecordID = recordId;
    ASSERT_TRUE(db.delEngineerWithEngineerID(projectId)); // deleted while recording

    QSignalSpy instead(&service(), &StoreService::recordInHistoryInstead);
    QSignalSpy stored(&service(), &StoreService::heldSavesStored);
    QObject asker;
    EXPECT_EQ(saveAndWait(save, &asker), Answer::Stored);
    ASSERT_TRUE(QTest::qWaitFor([&] { return instead.count() > 0; }, Timeout));
    ASSERT_EQ(instead.count(), 1);
    const QString title = instead.first().at(0).toString();
    EXPECT_EQ(instead.first().at(1).toULongLong(), 122u);
    EXPECT_EQ(recordingsNamed(title), 1);
    EXPECT_EQ(stored.count(), 0) << "not told twice";
    service().shutdown();
}

// A kept recording that is a link to nothing is set aside with the unreadable ones and told.
TEST(StoreServiceTest, ADanglingLinkAmongTheKeptRecordingsIsSetAsideAndTold)
{
    removeStoreFiles();
    ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
    const QDir folder(StoreService::keptSavesFolder());
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    ASSERT_EQ(::symlink(QFile::encodeName(folder.filePath(QStringLiteral("gone"))).constData(),
                        QFile::encodeName(folder.filePath(QStringLiteral("0-dangling.zrec"))).constData()),
              0);
    QSignalSpy unreadable(&service(), &StoreService::keptFilesUnreadable);
    service().restoreKeptSaves();
    service().waitForPendingWork();
    ASSERT_TRUE(QTest::qWaitFor([&] { return unreadable.count() > 0; }, Timeout));
    EXPECT_EQ(unreadable.first().at(0).toStringList(), QStringList{QStringLiteral("0-dangling.zrec.unreadable")});
    EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral("0-dangling.zrec.unreadable"))).isSymLink());
    EXPECT_TRUE(folder.entryList({QStringLiteral("*.zrec")}, QDir::AllEntries | QDir::System).isEmpty());
    service().shutdown();
}

// Kept files that cannot be read, and entries that are no files at all (a link to a pipe
// would block whoever opens it), are set aside and told together, never half-stored; the
// readable one behind them goes in.
TEST(StoreServiceTest, UnreadableKeptFilesAndOddEntriesAreSetAsideAndToldInOneGo)
{
    removeStoreFiles();
    ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
    service().closeConnections(); // opened again on the full disk below
    RecordingSave save = recordingSave(QStringLiteral("kept"), 25);
    save.header.gps.reset();                // NULL stays NULL
    save.readings[3].valueName = QString(); // empty stays empty
    const std::optional<RecordingSave> back = RecordingSave::fromBytes(save.toBytes());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, save);

    const QDir folder(StoreService::keptSavesFolder());
    ASSERT_FALSE(OutboxWriter::writeWhole(folder.path(), save).isEmpty());
    const QByteArray whole = save.toBytes();
    for (int i = 0; i < 5; ++i) {
        QFile cut(folder.filePath(QStringLiteral("0-cut-%1.zrec").arg(i)));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(i == 0 ? QByteArray("junk") : whole.left(whole.size() / (i + 1)));
    }
    const QByteArray pipe = QFile::encodeName(folder.filePath(QStringLiteral("pipe")));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0644), 0);
    ASSERT_EQ(::symlink(pipe.constData(), QFile::encodeName(folder.filePath(QStringLiteral("0-link.zrec"))).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("0-pipe.zrec"))).constData(), 0644), 0);
    ASSERT_TRUE(folder.mkdir(QStringLiteral("0-folder.zrec")));

    QSignalSpy unreadable(&service(), &StoreService::keptFilesUnreadable);
    QSignalSpy lost(&service(), &StoreService::savesLost);
    QSignalSpy stored(&service(), &StoreService::heldSavesStored);
    service().restoreKeptSaves();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored.count() > 0; }, Timeout));
    QCoreApplication::processEvents();
    EXPECT_EQ(lost.count(), 0) << "nothing was lost: the files are where they can be looked at";
    ASSERT_EQ(unreadable.count(), 1);
    const QStringList setAside = unreadable.first().at(0).toStringList();
    EXPECT_EQ(setAside.size(), 8);
    EXPECT_TRUE(setAside.contains(QStringLiteral("0-link.zrec.unreadable")));
    EXPECT_TRUE(unreadable.first().at(1).toStringList().isEmpty());
    EXPECT_EQ(recordingsNamed(QStringLiteral("kept")), 1);
    EXPECT_EQ(outboxFiles(), 0);
    EXPECT_EQ(folder.entryList({QStringLiteral("*.unreadable")}, QDir::AllEntries | QDir::System).size(), 8);
    EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral("0-link.zrec.unreadable"))).isSymLink())
        << "the link itself moved, not what it points to";
}

// A recording whose file could not take all of it reaches the store once: from memory
// under its file's key (its file, left behind, is known as stored at the next start), or
// as a whole file that takes its file's place. Where the disk refuses until the quit and
// the store did not take it, the quit says so, and its file's part goes in at the next start.
TEST(StoreServiceTest, ARecordingWhoseFileCouldNotTakeAllOfItIsStoredOnce)
{
    struct Case
    {
        const char *name;
        bool outboxRefuses;   // no new file can be made either: the save waits in memory
        bool heldToTheQuit;   // the store takes nothing before the quit
        int stored;           // readings stored in the end
    };
    const Case cases[] = {{"from memory, its file left for the next start", true, false, 100},
                          {"as a whole file in its file's place", false, false, 100},
                          {"the disk refuses until the quit", true, true, 40}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sqlite3 *other = nullptr;
        if (c.heldToTheQuit) {
            ASSERT_NO_FATAL_FAILURE(holdFreshStore(&other));
        } else {
            removeStoreFiles();
            ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
        }
        const QString folder = StoreService::keptSavesFolder();
        RecordingSave save = recordingSave(QStringLiteral("once"), 100);
        RecordingSave header = save;
        header.readings.clear();
        auto writer = OutboxWriter::create(folder, header);
        ASSERT_TRUE(writer);
        for (int i = 0; i < 40; ++i)
            writer->append(save.readings[size_t(i)]);
        ASSERT_TRUE(writer->flush(true));
        save.outboxKey = writer->key();
        const QString partial = writer->path();
        writer.reset();

        std::optional<Answer> answer;
        QObject asker;
        QSignalSpy lost(&service(), &StoreService::savesLost);
        {
            std::optional<ImmutableFiles> readOnly;
            if (c.outboxRefuses) {
                readOnly.emplace(QStringList{folder});
                if (!readOnly->ok()) {
                    std::cout << "[ skipped  ] " << c.name << ": no right to make files unchangeable here\n";
                    if (other)
                        sqlite3_close(other);
                    continue;
                }
            }
            service().saveRecording(save, &asker, [&answer](Answer a) { answer = a; });
            if (c.heldToTheQuit)
                service().shutdown();
        }
        if (other) {
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(other);
            ASSERT_EQ(lost.count(), 1);
            EXPECT_EQ(lost.first().at(0).toInt(), 1);
            EXPECT_EQ(lost.first().at(2).toInt(), 1) << "its file keeps what the disk took";
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, Timeout));
            EXPECT_EQ(*answer, Answer::Stored);
            EXPECT_EQ(lost.count(), 0);
        }
        EXPECT_EQ(QFile::exists(partial), c.outboxRefuses);
        service().shutdown();

        // The next start.
        service().restoreKeptSaves();
        service().waitForPendingWork();
        EXPECT_EQ(recordingsNamed(QStringLiteral("once")), 1);
        EXPECT_EQ(readingsOf(QStringLiteral("once")), c.stored);
        EXPECT_EQ(outboxFiles(), 0);
    }
}

// Quitting does not wait for a store another program holds: the recording stays in the
// outbox and goes in at the next start.
TEST(StoreServiceTest, QuittingWithTheStoreHeldLeavesTheRecordingInTheOutbox)
{
    sqlite3 *other = nullptr;
    ASSERT_NO_FATAL_FAILURE(holdFreshStore(&other));
    QObject asker;
    service().saveRecording(recordingSave(QStringLiteral("late"), 10), &asker, {});
    QString problem;
    service().shutdown(&problem);
    EXPECT_EQ(outboxFiles(), 1);
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    service().restoreKeptSaves();
    service().waitForPendingWork();
    EXPECT_EQ(recordingsNamed(QStringLiteral("late")), 1);
    EXPECT_EQ(outboxFiles(), 0);
}

// Another program holds the store, saves wait behind a writer that holds its connection as a
// save waiting for that program's lock does: a list asked meanwhile is answered from its
// snapshot while all of it lasts, on a reader opened then or one already open.
TEST(StoreServiceTest, AListIsAnsweredWhileTheStoreIsHeldAndSavesWait)
{
    struct Case
    {
        const char *name;
        bool warmReader;
    };
    const Case cases[] = {{"cold readers", false}, {"a warm reader", true}};
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
        ASSERT_GT(StoreTestAccess::writer().addHistoryWithDetails(
                      StoreTest::header(QStringLiteral("before %1").arg(round)), StoreTest::readings(3)), 0);
        const size_t stored = StoreTestAccess::writer().getAllHistory().size();
        service().closeConnections();
        QObject asker;
        if (c.warmReader) {
            std::optional<size_t> warmed;
            service().read<size_t>(&asker, [](ZOVADBManager &db) { return db.getAllTools().size(); },
                                   [&warmed](size_t n) { warmed = n; });
            ASSERT_TRUE(QTest::qWaitFor([&] { return warmed.has_value(); }, Timeout));
        }
        sqlite3 *other = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(DB::databaseFilePath()).constData(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        // The writer waits for the other program's lock, its connection held, as a save does,
        // until the test lets it go.
        auto release = std::make_shared<std::promise<void>>();
        std::shared_future<void> released = release->get_future().share();
        service().write(nullptr, [released](ZOVADBManager &db) {
            std::lock_guard held(db.database()->lock());
            while (released.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
                if (sqlite3_exec(db.database()->sqliteHandle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK)
                    sqlite3_exec(db.database()->sqliteHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
        }, {});
        std::vector<std::optional<Answer>> answers(3);
        for (size_t i = 0; i < answers.size(); ++i)
            service().saveRecording(recordingSave(QStringLiteral("waiting %1.%2").arg(round).arg(i), 5), &asker,
                                    [&answers, i](Answer a) { answers[i] = a; });

        std::optional<size_t> listed;
        service().read<size_t>(&asker, [](ZOVADBManager &db) { return db.getAllHistory().size(); },
                               [&listed](size_t n) { listed = n; });
        const bool answeredWhileHeld = QTest::qWaitFor([&] { return listed.has_value(); }, HeldListAnswersWithinMs);
        // Waiting: none stored yet (each may be answered held meanwhile).
        const bool savesStillWaiting = std::none_of(answers.begin(), answers.end(), [](const std::optional<Answer> &a) {
            return a.has_value() && *a == Answer::Stored;
        });
        release->set_value();
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        ASSERT_TRUE(answeredWhileHeld);
        EXPECT_TRUE(savesStillWaiting);
        EXPECT_EQ(*listed, stored); // what was stored before the hold, none of the waiting saves
        for (size_t i = 0; i < answers.size(); ++i) {
            const QString name = QStringLiteral("waiting %1.%2").arg(round).arg(i);
            EXPECT_TRUE(QTest::qWaitFor([&] { return recordingsNamed(name) == 1; }, Timeout)) << name.toStdString();
        }
    }
}

// A task is handed the store of the connection it runs on: a write the writer's, a read a
// reader's own, on which nothing can be written (a read that tries fails and says why).
TEST(StoreServiceTest, EachTaskIsHandedTheStoreOfItsConnection)
{
    ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
    struct Handed
    {
        bool writer = false;
        int32_t preset = 0;
    };
    QObject asker;
    ZOVAToolModel tool;
    tool.alarmName = QStringLiteral("P");
    std::optional<Handed> wrote;
    service().write<Handed>(
        &asker,
        [tool](ZOVADBManager &db) {
            return Handed{&db == &StoreTestAccess::writer(), db.addToolByToolModel(tool)};
        },
        [&wrote](Handed h) { wrote = h; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return wrote.has_value(); }, Timeout));
    EXPECT_TRUE(wrote->writer);
    EXPECT_GT(wrote->preset, 0);

    std::optional<Handed> read;
    QString reason;
    service().read<Handed>(
        &asker,
        [tool](ZOVADBManager &db) {
            return Handed{&db == &StoreTestAccess::writer(), db.addToolByToolModel(tool)};
        },
        [&read](Handed h) { read = h; }, [&reason](const QString &r) { reason = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return read.has_value() || !reason.isEmpty(); }, Timeout));
    EXPECT_FALSE(read.has_value());
    EXPECT_TRUE(reason.contains(QStringLiteral("readonly"))) << reason.toStdString();
    EXPECT_EQ(StoreTestAccess::writer().getAllTools().size(), 1u);
}

// A read waits for the user's writes asked before it, while the service's own writes are
// asked beside it from other threads (an index build's steps, a renewal, retries of held
// saves): a housekeeping write numbered after the user's never runs before it.
TEST(StoreServiceTest, AReadSeesEveryWriteAskedBeforeItWhileTheServiceWritesBeside)
{
    removeStoreFiles();
    ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
    std::atomic<bool> stop{false};
    std::vector<std::thread> beside;
    for (int t = 0; t < 3; ++t)
        beside.emplace_back([&stop] {
            while (!stop.load())
                service().writeAndWait([](ZOVADBManager &) {});
        });
    QObject asker;
    int missed = 0;
    for (int i = 0; i < 1000; ++i) {
        ZOVAToolModel tool;
        tool.alarmName = QString::number(i);
        service().write(&asker, [tool](ZOVADBManager &db) { db.addToolByToolModel(tool); }, {});
        std::optional<size_t> seen;
        service().read<size_t>(&asker, [](ZOVADBManager &db) { return db.getAllTools().size(); },
                               [&seen](size_t n) { seen = n; });
        if (!QTest::qWaitFor([&] { return seen.has_value(); }, Timeout))
            break;
        missed += *seen == size_t(i + 1) ? 0 : 1;
    }
    stop = true;
    for (std::thread &t : beside)
        t.join();
    EXPECT_EQ(missed, 0);
    EXPECT_EQ(StoreTestAccess::writer().getAllTools().size(), 1000u);
}

// A save asked while an earlier drain is storing recordings kept from the last run goes in
// with that drain, and its saver is told it is stored, not that it waits.
TEST(StoreServiceTest, ASaveStoredByAnEarlierDrainIsAnsweredStored)
{
    removeStoreFiles();
    ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
    QString error;
    ASSERT_FALSE(
        OutboxWriter::writeWhole(StoreService::keptSavesFolder(), recordingSave(QStringLiteral("kept"), 2000), &error)
            .isEmpty())
        << error.toStdString();
    // The writer is busy while the start queues the kept recording and the user saves: the
    // start's drain then takes both.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> busy{false};
    service().write(nullptr, [released, &busy](ZOVADBManager &) {
        busy = true;
        released.wait();
    }, {});
    ASSERT_TRUE(QTest::qWaitFor([&busy] { return busy.load(); }, Timeout));
    service().restoreKeptSaves();
    QObject asker;
    std::optional<Answer> answer;
    service().saveRecording(recordingSave(QStringLiteral("new"), 20), &asker, [&answer](Answer a) { answer = a; });
    release.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, Timeout));
    EXPECT_EQ(*answer, Answer::Stored);
    service().waitForPendingWork();
    EXPECT_EQ(recordingsNamed(QStringLiteral("kept")), 1);
    EXPECT_EQ(recordingsNamed(QStringLiteral("new")), 1);
    EXPECT_EQ(outboxFiles(), 0);
    EXPECT_EQ(service().heldCount(), 0);
}

// While the whole-file check is pending, no connection the service opens copies the log into
// the file, however it came to be opened and whichever closes last; connections on other
// files of the process (the analytics queue's) checkpoint as usual.
TEST(StoreServiceTest, WhileTheCheckIsPendingEveryConnectionOfTheServiceKeepsTheFileAsFound)
{
    // More than SQLite's automatic checkpoint of 1000 pages.
    const auto fill = [](ZOVADBManager &db) {
        db.addHistoryWithDetails(StoreTest::header(QStringLiteral("big")), StoreTest::readings(60000));
    };
    const auto readAll = [](ZOVADBManager &db) { db.getAllHistory(); };
    struct Case
    {
        const char *name;
        bool writerOpenBefore;
        std::function<void()> work;
    };
    const Case cases[] = {
        {"the writer, open before the check was pending", true, [&] { service().writeAndWait(fill); }},
        {"a writer opened again after a failed save", true,
         [&] {
             service().closeConnections();
             service().writeAndWait(fill);
         }},
        {"a reader closing last", false,
         [&] {
             service().writeAndWait(fill);
             std::lock_guard guard(StoreTestAccess::writer().database()->lock());
             StoreTestAccess::writer().database()->close();
             ASSERT_TRUE(service().readAndWait(readAll));
         }},
        {"the check's connection closing last", false,
         [&] {
             service().writeAndWait(fill);
             service().closeConnections();
             sqlite3 *db = service().openCheckConnection(1000);
             ASSERT_NE(db, nullptr);
             EXPECT_EQ(sqlite3_exec(db, "SELECT count(*) FROM tb_History_detail", nullptr, nullptr, nullptr), SQLITE_OK);
             sqlite3_close(db);
         }},
    };
    const QString path = DB::databaseFilePath();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        removeStoreFiles();
        ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
        service().shutdown();
        const QByteArray found = fileBytes(path);
        if (c.writerOpenBefore)
            StoreTestAccess::writer();
        service().awaitCheck();
        c.work();
        service().closeConnections();
        EXPECT_EQ(fileBytes(path), found);
        EXPECT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 4096 * 1000);
        EXPECT_EQ(recordingsNamed(QStringLiteral("big")), 1);
        service().storeChecked(true);
        service().waitForPendingWork();
    }
    service().shutdown();

    service().awaitCheck();
    const QString other = QDir(AppPaths::library()).filePath(QStringLiteral("other.sqlite"));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(other).constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES (zeroblob(100000))",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    EXPECT_FALSE(QFileInfo::exists(other + QStringLiteral("-wal")));
    EXPECT_GT(QFileInfo(other).size(), 100000);
    QFile::remove(other);
    service().storeChecked(true);
    service().waitForPendingWork();
    service().shutdown();
}

// After every quit either sample.sqlite alone holds every save, or the quit says that the
// log beside it belongs to it (as for a store another program holds), and the next start's
// report says so in the user's language.
TEST(StoreServiceTest, AQuitBeforeTheCheckSaysTheLogBesideTheFileBelongsToIt)
{
    struct Case
    {
        const char *name;
        bool checkPassed;
    };
    const Case cases[] = {{"the check passed", true}, {"the check pending", false}};
    const QString path = DB::databaseFilePath();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        removeStoreFiles();
        QFile::remove(StoreService::notClosedNotePath());
        ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
        service().shutdown();
        service().awaitCheck();
        if (c.checkPassed)
            service().storeChecked(true);
        QObject asker;
        EXPECT_EQ(saveAndWait(recordingSave(QStringLiteral("Q"), 50), &asker), Answer::Stored);
        QString problem;
        const bool whole = service().shutdown(&problem);
        // What a backup by hand of the file alone would hold.
        const QString copy = path + QStringLiteral(".copy");
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(path, copy));
        const int inFileAlone = rowsIn(copy, "tb_History");
        QFile::remove(copy);
        if (c.checkPassed) {
            EXPECT_TRUE(whole) << problem.toStdString();
            EXPECT_EQ(inFileAlone, 1);
            EXPECT_FALSE(QFileInfo::exists(StoreService::notClosedNotePath()));
        } else {
            EXPECT_FALSE(whole);
            EXPECT_EQ(inFileAlone, 0);
            EXPECT_EQ(problem, QString::fromLatin1(StoreService::CheckPendingReason));
            const NotClosedNote note = NotClosedNote::fromBytes(fileBytes(StoreService::notClosedNotePath()));
            EXPECT_EQ(note.reason, QString::fromLatin1(StoreService::CheckPendingReason));
            EXPECT_EQ(note.changesNotMade, 0);
            EXPECT_EQ(note.recordingsLost, 0);
            EXPECT_NE(StoreReasonText::localized(problem), problem);
        }
        service().storeChecked(true);
        service().waitForPendingWork();
        QDir(StoreService::keptSavesFolder()).removeRecursively();
        QFile::remove(StoreService::notClosedNotePath());
    }
    service().shutdown();
}

namespace {

// `count` readings of the recording `id`, put in by raw SQLite as a store of many runs holds them.
bool addReadings(int32_t id, int count)
{
    sqlite3 *db = StoreTestAccess::writer().database()->sqliteHandle();
    sqlite3_stmt *insert = nullptr;
    if (sqlite3_prepare_v2(db,
                           "WITH RECURSIVE k(x) AS (VALUES(0) UNION ALL SELECT x+1 FROM k LIMIT ?2) INSERT INTO "
                           "tb_History_detail(recordNumble,value,valueName,recordTime,historyRecordID,engineerID,"
                           "engineerRecordID,valueUnit,valueExtra,valueType) SELECT x, x*0.001, 'long_'||x, "
                           "'2026-12-12 10:00:00', ?1, -1, -1, 'V', '0', 'DC' FROM k",
                           -1, &insert, nullptr)
        != SQLITE_OK)
        return false;
    sqlite3_bind_int(insert, 1, id);
    sqlite3_bind_int(insert, 2, count);
    const bool ok = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_finalize(insert);
    return ok;
}

int readingsOfId(int32_t id)
{
    sqlite3 *db = StoreTestAccess::writer().database()->sqliteHandle();
    sqlite3_stmt *count = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM tb_History_detail WHERE historyRecordID = ?1", -1, &count, nullptr);
    sqlite3_bind_int(count, 1, id);
    const int n = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : -1;
    sqlite3_finalize(count);
    return n;
}

bool hasPreset(const QString &name)
{
    const std::vector<ZOVAToolModel> tools = StoreTestAccess::writer().getAllTools();
    return std::any_of(tools.begin(), tools.end(), [&](const ZOVAToolModel &t) { return t.alarmName == name; });
}

} // namespace

// A recording of millions of readings takes longer to delete than a quit may last. Deleted and
// a preset added after it, then a quit at once: after the next opening the recording is gone
// with every reading, the preset is there, and the quit left nothing undone to tell.
TEST(StoreServiceTest, AQuitDuringALongDeleteKeepsTheDeleteAndTheChangeAskedAfterIt)
{
    removeStoreFiles();
    ZOVADBManager &db = StoreTestAccess::writer();
    ASSERT_TRUE(db.createAllTableNeeded());
    const int32_t id = db.addHistoryWithDetails(StoreTest::header(QStringLiteral("long")), StoreTest::readings(10));
    const int32_t kept = db.addHistoryWithDetails(StoreTest::header(QStringLiteral("kept")), StoreTest::readings(10));
    ASSERT_GT(id, 0);
    ASSERT_TRUE(addReadings(id, 2000000));

    QObject asker;
    service().write<bool>(&asker, [id](ZOVADBManager &store) { return store.delHistoryByHistoryRecordID(id); }, {});
    ZOVAToolModel preset;
    preset.alarmName = QStringLiteral("after the delete");
    preset.alarmType = QStringLiteral("V");
    service().write<int32_t>(&asker, [preset](ZOVADBManager &store) { return store.addToolByToolModel(preset); }, {});
    QString problem;
    EXPECT_TRUE(service().shutdown(&problem)) << problem.toStdString();
    EXPECT_FALSE(QFileInfo::exists(StoreService::notClosedNotePath()));

    // The next start: what the delete left goes before anything else is written.
    EXPECT_EQ(recordingsNamed(QStringLiteral("long")), 0);
    EXPECT_EQ(readingsOfId(id), 0);
    EXPECT_TRUE(PendingDeletes::noted().isEmpty());
    EXPECT_TRUE(hasPreset(*preset.alarmName));
    EXPECT_EQ(recordingsNamed(QStringLiteral("kept")), 1);
    EXPECT_EQ(readingsOfId(kept), 10);
    // A new recording does not take the deleted one's readings.
    const int32_t next = StoreTestAccess::writer().addHistoryWithDetails(StoreTest::header(QStringLiteral("new")),
                                                                        StoreTest::readings(3));
    EXPECT_EQ(readingsOfId(next), 3);
}

// Changes a quit could not make (another program holds the store) are told at the next start
// as not made, with the reason in the user's language, never as "nothing is lost".
TEST(StoreServiceTest, ChangesAQuitCouldNotMakeAreToldAsNotMadeInTheUsersLanguage)
{
    sqlite3 *other = nullptr;
    ASSERT_NO_FATAL_FAILURE(holdFreshStore(&other));
    QObject asker;
    ZOVAToolModel preset;
    preset.alarmName = QStringLiteral("held");
    preset.alarmType = QStringLiteral("V");
    service().write<int32_t>(&asker, [preset](ZOVADBManager &store) { return store.addToolByToolModel(preset); }, {});
    QString problem;
    EXPECT_FALSE(service().shutdown(&problem));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    QFile file(StoreService::notClosedNotePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const NotClosedNote note = NotClosedNote::fromBytes(file.readAll());
    EXPECT_EQ(note.changesNotMade, 1);
    EXPECT_FALSE(note.reason.isEmpty());
    I18NDriver &i18n = I18NDriver::defaultDriver();
    const QString before = i18n.localeIdentifier();
    for (const char *language : {"en", "zh-Hans"}) {
        SCOPED_TRACE(language);
        i18n.changeLanguage(QString::fromLatin1(language));
        const QString message = note.message();
        EXPECT_TRUE(message.contains(i18n.getString(QStringLiteral("Store_Reason_Locked")))) << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("Nothing is lost"))) << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("没有丢失"))) << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("()"))) << message.toStdString();
    }
    i18n.changeLanguage(before);
    file.remove();
}

// A user who goes on writing (a preset asked as soon as the last is answered) does not keep a
// short build step from ending. Every write is made meanwhile.
TEST(StoreServiceTest, ABuildStepEndsWhileTheUserGoesOnWriting)
{
    BuildWithALongStep::olderStore();
    std::atomic<int> runs{0};
    std::vector<StoreService::Work> steps;
    for (const QString &statement : ZOVADBManager::indexBuildSteps())
        steps.push_back([&runs, statement](ZOVADBManager &store) {
            // A step of a fraction of the wait a write gives it, however often it is stopped.
            if (statement == ZOVADBManager::indexBuildSteps().constFirst()) {
                ++runs;
                sqlite3_exec(store.database()->sqliteHandle(),
                             "WITH RECURSIVE c(x) AS (VALUES(0) UNION ALL SELECT x+1 FROM c WHERE x < 1000000) "
                             "SELECT count(*) FROM c",
                             nullptr, nullptr, nullptr);
            }
            store.runIndexBuildStep(statement);
        });
    QObject asker;
    bool ended = false;
    int asked = 0, made = 0;
    bool answered = true;
    service().writeInSteps(&asker, std::move(steps), [&ended] { ended = true; });
    QDeadlineTimer writing(30000);
    while (!ended && !writing.hasExpired()) {
        if (answered) {
            answered = false;
            ++asked;
            ZOVAToolModel preset;
            preset.alarmName = QStringLiteral("meanwhile %1").arg(asked);
            service().write<int32_t>(
                &asker, [preset](ZOVADBManager &store) { return store.addToolByToolModel(preset); },
                [&](int32_t id) {
                    made += id > 0 ? 1 : 0;
                    answered = true;
                });
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_TRUE(ended) << runs.load() << " runs of the first step, " << asked << " writes asked";
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, Timeout));
    EXPECT_EQ(made, asked);
    EXPECT_GT(asked, 1);
    EXPECT_TRUE(indexesBuilt());
}

// The writer renews a damaged store (minutes on a large one), held here within its copy of the
// rows until the test lets it go: a recording saved meanwhile is answered "held" while the
// renewal still runs (the window is not covered for it), waits in the outbox, and once the
// renewal ends goes into the new store and is told, with its name.
TEST(StoreServiceTest, ASaveAskedDuringARenewalIsAnsweredAtOnceAndToldWhenItIsIn)
{
    removeStoreFiles();
    ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
    ASSERT_GT(StoreTestAccess::writer().addHistoryWithDetails(StoreTest::header(QStringLiteral("old")),
                                                              StoreTest::readings(50)), 0);
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    std::atomic<bool> copying{false}, renewalEnded{false};
    std::thread renewal([&copying, &renewalEnded, released] {
        int moved = 0;
        service().renewDamaged(DB::databaseFilePath(), QDateTime::currentDateTime(), RecordStoreCheck::Problem::Malformed,
                               &moved, service().renewals(), [&] {
                                   copying = true;
                                   released.wait();
                                   return false;
                               });
        renewalEnded = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return copying.load(); }, Timeout));
    EXPECT_TRUE(service().renewing());

    QObject asker;
    QSignalSpy told(&service(), &StoreService::heldSavesStored);
    std::optional<Answer> answer;
    service().saveRecording(recordingSave(QStringLiteral("during"), 20), &asker, [&answer](Answer a) { answer = a; });
    const bool answeredDuringRenewal = QTest::qWaitFor([&] { return answer.has_value(); }, kEventWaitMs);
    const bool renewalRan = !renewalEnded.load();
    const int waiting = outboxFiles();
    release->set_value();
    renewal.join();

    ASSERT_TRUE(answeredDuringRenewal);
    EXPECT_TRUE(renewalRan);
    EXPECT_EQ(*answer, Answer::Held);
    EXPECT_EQ(waiting, 1);
    EXPECT_FALSE(service().renewing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.count() > 0; }, Timeout));
    const auto notes = told.first().at(0).value<QList<HeldSaveNote>>();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes.front().name, QStringLiteral("during"));
    EXPECT_EQ(recordingsNamed(QStringLiteral("during")), 1);
    EXPECT_EQ(recordingsNamed(QStringLiteral("old")), 1);
    EXPECT_EQ(outboxFiles(), 0);
    service().shutdown();
}

namespace {

// A preset named `name` asked of the store service as the Tools screen asks it.
void askPreset(QObject *asker, const QString &name, std::function<void(int32_t id)> answered)
{
    ZOVAToolModel preset;
    preset.alarmName = name;
    service().write<int32_t>(
        asker, [preset](ZOVADBManager &store) { return store.addToolByToolModel(preset); }, std::move(answered));
}

// Presets asked one after another, each as soon as the last is answered (a user who goes on
// writing), until `stop` holds; answers how many were asked, and `made` those stored.
struct PresetsOneAfterAnother
{
    QObject asker;
    int asked = 0;
    int made = 0;
    bool answered = true;
    QStringList answeredInOrder;

    void until(const std::function<bool()> &stop)
    {
        QDeadlineTimer writing(Timeout);
        while (!stop() && !writing.hasExpired()) {
            if (answered) {
                answered = false;
                const QString name = QStringLiteral("meanwhile %1").arg(++asked);
                askPreset(&asker, name, [this, name](int32_t id) {
                    made += id > 0 ? 1 : 0;
                    answeredInOrder << name;
                    answered = true;
                });
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        if (!QTest::qWaitFor([this] { return answered; }, Timeout))
            ADD_FAILURE() << "a preset was not answered";
    }
};

// Every preset in the order made: a busy machine asks more of them during a build than a
// list shows (its 10,000-row cap).
QStringList presetNames()
{
    QStringList names;
    auto rows = StoreTestAccess::writer().database()->executeQuery(
        QStringLiteral("SELECT alarmName FROM tb_Alarm_record ORDER BY alarmID"));
    while (rows && rows->next())
        names << rows->stringForColumnIndex(0).value_or(QString());
    return names;
}

} // namespace

// A build step far longer than the gap between two writes (one CREATE INDEX of tens of
// millions of readings) while the user goes on writing: the writes cut it short only while
// the build can afford it, so the build ends and does not start its step again for ever.
// Every write is made, in the order asked.
TEST(StoreServiceTest, ALongBuildStepEndsWhileTheUserGoesOnWritingAndEveryWriteIsMadeInOrder)
{
    BuildWithALongStep::olderStore();
    std::atomic<int> runs{0};
    std::vector<StoreService::Work> steps;
    const QStringList statements = ZOVADBManager::indexBuildSteps();
    for (qsizetype i = 0; i < statements.size(); ++i)
        steps.push_back([&runs, first = i == 0, statement = statements[i]](ZOVADBManager &store) {
            if (first) {
                ++runs;
                sqlite3_exec(store.database()->sqliteHandle(),
                             "WITH RECURSIVE c(x) AS (VALUES(0) UNION ALL SELECT x+1 FROM c WHERE x < 20000000) "
                             "SELECT count(*) FROM c",
                             nullptr, nullptr, nullptr);
            }
            store.runIndexBuildStep(statement);
        });
    bool ended = false;
    PresetsOneAfterAnother user;
    service().writeInSteps(&user.asker, std::move(steps), [&ended] { ended = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs.load() > 0; }, Timeout));
    user.until([&ended] { return ended; });

    EXPECT_TRUE(ended) << runs.load() << " runs of the long step, " << user.asked << " writes asked";
    EXPECT_GT(runs.load(), 1) << "the first write did not cut the step short";
    EXPECT_EQ(user.made, user.asked);
    QStringList asked;
    for (int i = 1; i <= user.asked; ++i)
        asked << QStringLiteral("meanwhile %1").arg(i);
    EXPECT_EQ(user.answeredInOrder.join(u',').toStdString(), asked.join(u',').toStdString());
    EXPECT_EQ(presetNames().join(u',').toStdString(), asked.join(u',').toStdString());
    EXPECT_TRUE(indexesBuilt());
}

// A read asked right after the user's write shows it, however long the writer takes before
// it gets to that write: a build step that cannot be cut, the service's own write (the
// check's hold, a retry), a long write of the user's (also just after a quit that cut short a
// wait for another program's lock). Held past the wait a read used to give writes.
TEST(StoreServiceTest, AReadShowsTheUsersWriteAskedBeforeItHoweverLongTheWriterTakes)
{
    using Hold = std::function<void(std::shared_future<void> released, std::atomic<bool> &holding)>;
    struct Case
    {
        const char *name;
        Hold hold;
    };
    const Hold longWrite = [](std::shared_future<void> released, std::atomic<bool> &holding) {
        service().write(nullptr, [released, &holding](ZOVADBManager &) {
            holding = true;
            released.wait();
        }, {});
    };
    const Case cases[] = {
        {"an index build's step",
         [](std::shared_future<void> released, std::atomic<bool> &holding) {
             service().writeInSteps(nullptr, {[released, &holding](ZOVADBManager &) {
                                        holding = true;
                                        released.wait();
                                    }},
                                    {});
         }},
        {"the service's own write",
         [](std::shared_future<void> released, std::atomic<bool> &holding) {
             std::thread([released, &holding] {
                 service().writeAndWait([released, &holding](ZOVADBManager &) {
                     holding = true;
                     released.wait();
                 });
             }).detach();
         }},
        {"a long write of the user's", longWrite},
        // The last run's wait for another program's lock is not taken for a hold.
        {"a long write of the user's after a quit while another program held the store",
         [&longWrite](std::shared_future<void> released, std::atomic<bool> &holding) {
             sqlite3 *other = nullptr;
             sqlite3_open(QFile::encodeName(DB::databaseFilePath()).constData(), &other);
             sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
             ShownAlerts notMade;
             QObject asker;
             askPreset(&asker, QStringLiteral("asked while held"), [](int32_t) {});
             if (!QTest::qWaitFor([] { return DB::lastWriterLockWaitMs() > 0; }, Timeout))
                 ADD_FAILURE() << "the writer did not wait for the other program's lock";
             service().shutdown();
             sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
             sqlite3_close(other);
             longWrite(released, holding);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        removeStoreFiles();
        ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
        QSignalSpy wentAhead(&service(), &StoreService::readAheadOfHeldWrites);
        std::promise<void> release;
        std::atomic<bool> holding{false};
        c.hold(release.get_future().share(), holding);
        ASSERT_TRUE(QTest::qWaitFor([&] { return holding.load(); }, Timeout));

        QObject asker;
        std::optional<int32_t> made;
        askPreset(&asker, QStringLiteral("asked first"), [&made](int32_t id) { made = id; });
        std::optional<QStringList> listed;
        service().read<QStringList>(
            &asker,
            [](ZOVADBManager &store) {
                QStringList names;
                for (const ZOVAToolModel &tool : store.getAllTools())
                    names << tool.alarmName.value_or(QString());
                return names;
            },
            [&listed](QStringList names) { listed = names; });
        // Longer than a read ever waited for a write before it.
        QTest::qWait(StoreService::ReadWaitsForWritesMs + 1000);
        const bool answeredWhileHeld = listed.has_value();
        release.set_value();
        ASSERT_TRUE(QTest::qWaitFor([&] { return listed.has_value() && made.has_value(); }, Timeout));
        EXPECT_FALSE(answeredWhileHeld);
        EXPECT_GT(*made, 0);
        EXPECT_EQ(*listed, QStringList{QStringLiteral("asked first")});
        EXPECT_EQ(wentAhead.count(), 0);
        service().waitForPendingWork();
    }
}

// Only another program's hold lets a read go ahead of the user's write, and then the app
// says so; once the program lets go the write is made and the next read shows it.
TEST(StoreServiceTest, AReadGoesAheadOfTheUsersWriteOnlyWhileAnotherProgramHoldsTheStoreAndSaysSo)
{
    sqlite3 *other = nullptr;
    ASSERT_NO_FATAL_FAILURE(holdFreshStore(&other));
    LogCapture log;
    QSignalSpy wentAhead(&service(), &StoreService::readAheadOfHeldWrites);
    QObject asker;
    std::optional<int32_t> made;
    askPreset(&asker, QStringLiteral("asked while held"), [&made](int32_t id) { made = id; });
    const auto listPresets = [&asker](std::optional<size_t> &listed) {
        service().read<size_t>(&asker, [](ZOVADBManager &store) { return store.getAllTools().size(); },
                               [&listed](size_t n) { listed = n; });
    };
    std::optional<size_t> whileHeld;
    listPresets(whileHeld);
    ASSERT_TRUE(QTest::qWaitFor([&] { return whileHeld.has_value(); }, Timeout));
    const bool madeWhileHeld = made.has_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return wentAhead.count() > 0; }, Timeout));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_EQ(*whileHeld, 0u);
    EXPECT_FALSE(madeWhileHeld);
    EXPECT_TRUE(log.contains(QStringLiteral("a read goes ahead of the changes asked before it")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return made.has_value(); }, Timeout));
    if (*made > 0) {
        std::optional<size_t> afterwards;
        listPresets(afterwards);
        ASSERT_TRUE(QTest::qWaitFor([&] { return afterwards.has_value(); }, Timeout));
        EXPECT_EQ(*afterwards, 1u);
    }
    service().waitForPendingWork();
}

// A store another program holds from before the start: the open answers busy (the window is
// not held for the lock), the upkeep's busy step follows the window, and once the program lets
// go the check passes and the upkeep ends.
TEST(StoreServiceTest, AStoreHeldAtTheOpenIsBusyAndCheckedOnceTheOtherProgramLetsGo)
{
    sqlite3 *other = nullptr;
    ASSERT_NO_FATAL_FAILURE(holdFreshStore(&other));
    StoreUpkeep &upkeep = service().upkeep();
    QObject context;
    QList<StoreUpkeep::Step> steps;
    QList<RecordStoreCheck::Outcome> checks;
    bool ended = false;
    QObject::connect(&upkeep, &StoreUpkeep::stepStarted, &context, [&steps](StoreUpkeep::Step s) { steps << s; });
    QObject::connect(&upkeep, &StoreUpkeep::checkFinished, &context,
                     [&checks](const RecordStoreCheck::Result &r) { checks << r.outcome; });
    QObject::connect(&upkeep, &StoreUpkeep::finished, &context, [&ended] { ended = true; });
    upkeep.setCloudCopy({});
    LateStoreCheck::setRetryMs(100);

    const RecordStoreCheck::Result atOpen = upkeep.open(DB::databaseFilePath());
    upkeep.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !checks.isEmpty(); }, Timeout));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, Timeout));

    EXPECT_EQ(atOpen.outcome, RecordStoreCheck::Outcome::Busy);
    ASSERT_FALSE(steps.isEmpty());
    EXPECT_EQ(steps.first(), StoreUpkeep::Step::Busy);
    EXPECT_EQ(checks.first(), RecordStoreCheck::Outcome::Busy);
    EXPECT_EQ(checks.last(), RecordStoreCheck::Outcome::Sound);
    EXPECT_FALSE(service().checkPending());
    service().waitForPendingWork();
    service().shutdown();
    upkeep.setCloudCopy([] { iCloudManager::takePendingBackup(); });
    LateStoreCheck::setRetryMs(LateStoreCheck::DefaultRetryMs);
    QFile::remove(RecordStoreCheck::checkProgressNotePath());
}
