// The recording's saves, discards and hand-overs against the real record store (a fresh
// database in the test's own $ZOVA_HOME), through the store's worker thread.
#include "StoreTestAccess.h"
#include "EventWait.h"
#include "ReadOnlyStore.h"
#include "RecordingTestSupport.h"

#include "BaseDao.h"
#include "FMDatabase.h"
#include "FreshStatePerCase.h"
#include "RecordingOutbox.h"
#include "LogCapture.h"
#include "StoreService.h"
#include "StoreWorkerLatch.h"
#include "ZOVADBManager.h"
#include "ZOVAHistoryDAO.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

using State = RecordingSession::State;
using Key = RecordingSession::Key;

namespace {

ZOVADBManager &db()
{
    return StoreTestAccess::writer();
}

int count(const QString &sql)
{
    return StoreTestAccess::writer().database()->intForQuery(sql);
}

// The store job reports back queued: wait for the session to leave Saving.
void waitForSave(RecordingSession &session)
{
    QElapsedTimer t;
    t.start();
    while (session.state() == State::Saving && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

struct StoreFixture : SessionFixture
{
    StoreFixture() : SessionFixture(&RecordingStore::database(), &TaskRunner::current())
    {
        EXPECT_TRUE(db().createAllTableNeeded());
        for (const char *table : {"tb_History_detail", "tb_History", "tb_Engineer_record", "tb_Engineer"})
            EXPECT_TRUE(StoreTestAccess::writer().database()->executeUpdate(QStringLiteral("DELETE FROM %1").arg(QLatin1StringView(table))));
    }
    // A case may leave the store read-only: the next one finds it writable and opened afresh.
    ~StoreFixture()
    {
        session.reset();
        QFile::setPermissions(ZOVADBManager::databaseFilePath(), QFile::ReadOwner | QFile::WriteOwner);
        StoreService::instance().closeConnections();
    }
    int32_t project(int records)
    {
        ZOVAEngineerModel p;
        p.engineerName = "Site";
        p.projectRecordCount = QString::number(records);
        const int32_t id = db().addEngineerWithModel(p);
        for (int i = 0; i < records; ++i) {
            ZOVAEngineerRecordModel r;
            r.engineerID = id;
            r.engineerRecordName = QString("R%1").arg(i);
            r.engineerRecTime = "2026-05-06 09:30:00";
            r.engineerRecordCount = "0";
            recordIDs.push_back(db().addEngineerRecordWithModel(r));
        }
        return id;
    }
    void handOver(int32_t projectID, int32_t recordID, const QString &name = "R")
    {
        ZOVAEngineerRecordModel r;
        r.engineerID = projectID;
        r.engineerRecordID = recordID;
        r.engineerRecordName = name;
        r.engineerRecTime = "2026-05-06 09:30:00";
        session->engineerRecordHandedOver(r);
        session->appear();
    }
    std::vector<int32_t> recordIDs;
};

} // namespace

TEST(RecordingStoreTest, FreeRecordAndProjectRecordRows)
{
    StoreFixture f;
    f.begin("Three");
    for (int i = 0; i < 3; ++i)
        f.session->recordKey(Key::Portrait, true);
    f.session->stop();
    waitForSave(*f.session);
    ASSERT_EQ(f.saves, QList<bool>{true});
    const auto headers = db().getAllHistory();
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].historyRecordCount, "3");
    EXPECT_EQ(headers[0].recordName, "Three");
    const auto rows = db().getHistoryDetailByRecordId(headers[0].historyRecordID);
    ASSERT_EQ(rows.size(), 3u);
    for (const auto &row : rows) {
        EXPECT_EQ(row.historyRecordID, headers[0].historyRecordID);
        EXPECT_EQ(row.engineerID, -1);
        EXPECT_EQ(row.engineerRecordID, -1);
    }

    const int32_t project = f.project(1);
    f.last = meterReading("2.5", "V", "VDC");   // the next reading after the save
    f.handOver(project, f.recordIDs[0], "Five");
    for (int i = 0; i < 5; ++i)
        f.session->recordKey(Key::Portrait, true);
    f.session->stop();
    waitForSave(*f.session);
    ASSERT_EQ(f.saves, (QList<bool>{true, true}));
    const auto projectRows = db().getHistoryDetailByEngineerID(project, f.recordIDs[0]);
    ASSERT_EQ(projectRows.size(), 5u);
    EXPECT_EQ(projectRows[0].historyRecordID, -1);
    EXPECT_EQ(projectRows[4].valueName, "Five_5");
    EXPECT_EQ(db().getEngineerRecordsByEngineerID(project)[0].engineerRecordCount, "5");
    EXPECT_EQ(db().getAllHistory().size(), 1u);   // no header for a project record
}

TEST(RecordingStoreTest, ProjectRecordEndings)
{
    // Stopped empty while scheduled: the record goes and its project is recounted.
    StoreFixture f;
    f.automatic("TIMER");
    f.settings["start_record"] = "30";
    const int32_t project = f.project(2);
    f.handOver(project, f.recordIDs[1]);
    ASSERT_EQ(f.session->state(), State::Scheduled);
    f.session->cancelNotification();
    f.session->saveDataEmergency();
    StoreService::instance().waitForPendingWork();   // removed on the store writer
    const auto left = db().getEngineerRecordsByEngineerID(project);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].engineerRecordID, f.recordIDs[0]);
    EXPECT_EQ(db().getEngineerByEngineerID(project).projectRecordCount, "1");

    // Discarded with readings: the record stays, nothing of the readings is stored.
    StoreFixture g;
    const int32_t other = g.project(1);
    g.handOver(other, g.recordIDs[0]);
    g.session->recordKey(Key::Portrait, true);
    g.session->discard();
    EXPECT_EQ(db().getEngineerRecordsByEngineerID(other).size(), 1u);
    EXPECT_EQ(count("select count(*) from tb_History_detail"), 0);
}

// With the store's worker busy (a long export), handing over a project record, ending it
// empty and saving one return at once; the store changes once the worker is free.
TEST(RecordingStoreTest, ProjectRecordCallsNeverWaitForTheStore)
{
    StoreFixture f;
    const int32_t project = f.project(2);
    f.last = meterReading("2.5", "V", "VDC");
    {
        StoreWorkerLatch busy;
        f.handOver(project, f.recordIDs[0]);
        ASSERT_EQ(f.session->state(), State::RecordingManual);
        f.session->stop();   // nothing taken: the record goes
        EXPECT_EQ(f.session->state(), State::Idle);
        EXPECT_EQ(db().getEngineerRecordsByEngineerID(project).size(), 2u);
        f.handOver(project, f.recordIDs[1], "Kept");
        f.session->recordKey(Key::Portrait, true);
        f.session->stop();
        EXPECT_EQ(f.session->state(), State::Saving);
        EXPECT_NE(db().getEngineerRecordsByEngineerID(project)[1].engineerRecordFunction, "VDC");
    }
    waitForSave(*f.session);
    ASSERT_EQ(f.saves, QList<bool>{true});
    const auto left = db().getEngineerRecordsByEngineerID(project);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].engineerRecordID, f.recordIDs[1]);
    EXPECT_EQ(left[0].engineerRecordFunction, "VDC");
    EXPECT_EQ(left[0].engineerRecordCount, "1");
    EXPECT_EQ(db().getHistoryDetailByEngineerID(project, f.recordIDs[1]).size(), 1u);
}

TEST(RecordingStoreTest, ReadingsCarryTheNewIdPastTheListCap)
{
    StoreFixture f;
    ASSERT_TRUE(StoreTestAccess::writer().database()->executeUpdate(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 10001) "
        "INSERT INTO tb_History(recordName, recordCount) SELECT 'old', '0' FROM n"));
    f.begin("New");
    f.session->recordKey(Key::Portrait, true);
    f.session->recordKey(Key::Portrait, true);
    f.session->stop();
    waitForSave(*f.session);
    ASSERT_EQ(f.saves, QList<bool>{true});
    EXPECT_EQ(db().getHistoryByHistoryRecordID(10002).recordName, "New");
    EXPECT_EQ(db().getHistoryDetailByRecordId(10002).size(), 2u);
    EXPECT_EQ(count("select count(*) from tb_History_detail where historyRecordID <> 10002"), 0);
}

TEST(RecordingStoreTest, ReadOnlyDatabaseReportsTheFailureAndStoresNothing)
{
    StoreFixture f;
    StoreService::instance().closeConnections();
    QFile::setPermissions(ZOVADBManager::databaseFilePath(), QFile::ReadOwner | QFile::ReadGroup);
    ASSERT_TRUE(reopenWriterReadOnly());
    f.settings["iCouldOn"] = "1";

    LogCapture log;
    f.begin("RO");
    for (int i = 0; i < 4; ++i)
        f.session->recordKey(Key::Portrait, true);
    f.session->stop();
    waitForSave(*f.session);
    EXPECT_EQ(f.saves, QList<bool>{false});
    EXPECT_EQ(f.backups, 0);
    EXPECT_EQ(f.session->state(), State::Idle);
    EXPECT_EQ(count("select count(*) from tb_History"), 0);
    EXPECT_EQ(count("select count(*) from tb_History_detail"), 0);
    EXPECT_TRUE(log.contains("does not take recordings")) << log.lines().join('\n').toStdString();
    EXPECT_EQ(StoreService::instance().heldCount(), 1) << "it waits in the outbox";
}

TEST(RecordingStoreTest, UnitAlertDismissedAfterALinkLossSaveChangesNothing)
{
    StoreFixture f;
    f.automatic("MANUAL", "1", "10");
    f.begin("Alert");
    f.session->recordKey(Key::Portrait, true);
    f.advance(1000);
    f.last = meterReading("5", "A", "AAC");
    f.advance(1000);
    ASSERT_TRUE(f.session->unitAlertUp());
    f.session->cancelNotification();
    f.session->saveDataEmergency();   // the link is lost
    f.session->unitAlertAnswered();   // then the alert is dismissed
    waitForSave(*f.session);
    ASSERT_EQ(f.saves, QList<bool>{true});
    const auto headers = db().getAllHistory();
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(db().getHistoryDetailByRecordId(headers[0].historyRecordID).size(), 2u);
}

// Another program holds the store while a recording is saved: within seconds the window is
// let go (nothing covers it while the store waits) and told why; the recording goes in once
// the store is free.
TEST(RecordingStoreTest, AStoreHeldByAnotherProgramLetsTheWindowGoAndTheRecordingGoesInOnceFree)
{
    StoreFixture f;
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(ZOVADBManager::databaseFilePath()).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    int waiting = 0;
    QList<bool> later;
    QObject::connect(f.session.get(), &RecordingSession::saveWaiting, [&waiting] { ++waiting; });
    QObject::connect(f.session.get(), &RecordingSession::waitedSaveFinished, [&later](bool ok) { later << ok; });
    QSignalSpy stored(&StoreService::instance(), &StoreService::heldSavesStored);

    f.begin("Held");
    for (int i = 0; i < 3; ++i)
        f.session->recordKey(Key::Portrait, true);
    f.session->stop();
    waitForSave(*f.session);
    EXPECT_EQ(waiting, 1);
    EXPECT_TRUE(f.saves.isEmpty()); // not "could not be saved"
    EXPECT_EQ(f.session->state(), State::Idle);
    // The next recording can start while the first waits.
    f.begin("Next");
    EXPECT_NE(f.session->state(), State::Saving);
    f.session->discard();

    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !later.isEmpty() || stored.count() > 0; }, kEventWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([] { return StoreTestAccess::writer().getAllHistory().size() == 1; }, kEventWaitMs));
    EXPECT_EQ(db().getAllHistory().front().recordName, "Held");
    EXPECT_EQ(db().getHistoryDetailByRecordId(db().getAllHistory().front().historyRecordID).size(), 3u);
}

// A recording's outbox file cut by another program while it records, or after its stop
// before the store took it: it goes into the store whole from memory, nothing is told
// unreadable or held, and the outbox is empty after.
TEST(RecordingStoreTest, AnOutboxFileCutByAnotherProgramIsStoredWhole)
{
    enum class When { WhileRecording, BeforeTheStoreTookIt };
    struct Case
    {
        const char *what;
        int at;        // readings taken when the file is cut
        int total;
        qint64 keep;   // bytes left of it (-1: half)
        When when;
    };
    const Case cases[] = {
        {"to half at reading 44 of 88", 44, 88, -1, When::WhileRecording},
        {"to nothing at reading 5 of 30", 5, 30, 0, When::WhileRecording},
        {"to half after the stop", 12, 12, -1, When::BeforeTheStoreTookIt},
        {"to nothing after the stop", 12, 12, 0, When::BeforeTheStoreTookIt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        StoreFixture f;
        QSignalSpy unreadable(&StoreService::instance(), &StoreService::keptFilesUnreadable);
        QSignalSpy held(&StoreService::instance(), &StoreService::savesHeld);
        const auto cut = [&c] {
            const QStringList files = RecordingOutbox::files();
            ASSERT_EQ(files.size(), 1);
            QFile file(files.first());
            ASSERT_TRUE(file.resize(c.keep < 0 ? file.size() / 2 : c.keep));
        };
        f.begin("Cut");
        for (int i = 0; i < c.at; ++i)
            f.session->recordKey(Key::Portrait, true);
        if (c.when == When::WhileRecording) {
            cut();
            for (int i = c.at; i < c.total; ++i)
                f.session->recordKey(Key::Portrait, true);
            f.session->stop();
        } else {
            // The store's writer busy: the file waits in the outbox for it.
            StoreWorkerLatch busy;
            f.session->stop();
            cut();
        }
        waitForSave(*f.session);
        StoreService::instance().waitForPendingWork();
        QCoreApplication::processEvents();
        EXPECT_EQ(f.saves, QList<bool>{true});
        const auto headers = db().getAllHistory();
        ASSERT_EQ(headers.size(), 1u);
        EXPECT_EQ(headers[0].historyRecordCount, QString::number(c.total));
        const auto rows = db().getHistoryDetailByRecordId(headers[0].historyRecordID);
        ASSERT_EQ(int(rows.size()), c.total);
        for (int i = 0; i < c.total; ++i)
            EXPECT_EQ(rows[size_t(i)].valueName, QStringLiteral("Cut_%1").arg(i + 1));
        EXPECT_EQ(unreadable.count(), 0);
        EXPECT_EQ(held.count(), 0);
        EXPECT_TRUE(QDir(RecordingOutbox::folder()).entryList(QDir::Files).isEmpty()) << "nothing left or set aside";
    }
}

// A project deleted by another program while one of its records was recorded: the
// recording goes to History under the record's own name, start, type, mode and size, and
// the saver is told that name.
TEST(RecordingStoreTest, ARecordWhoseProjectWentKeepsItsOwnHeaderInHistory)
{
    struct Case
    {
        const char *what;
        bool automatic;
        QString mode;
    };
    const Case cases[] = {{"manual", false, QStringLiteral("Manual")}, {"automatic", true, QStringLiteral("Auto")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        StoreFixture f;
        if (c.automatic)
            f.automatic("MANUAL", "1", "3");
        else
            f.settings["sample_size"] = "7";
        QSignalSpy instead(&StoreService::instance(), &StoreService::recordInHistoryInstead);
        const int32_t project = f.project(1);
        f.last = meterReading("1.5", "V", "VDC");
        f.handOver(project, f.recordIDs[0], "T1");
        ASSERT_TRUE(db().delEngineerWithEngineerID(project)); // another program, while the tabs are hidden
        if (c.automatic) {
            // The record key starts it; the limit stops it after three.
            f.session->recordKey(Key::Portrait, true);
            for (int i = 0; i < 3; ++i)
                f.advance(1000);
        } else {
            for (int i = 0; i < 3; ++i) {
                f.session->recordKey(Key::Portrait, true);
                f.advance(1000);
            }
            f.session->stop();
        }
        waitForSave(*f.session);
        StoreService::instance().waitForPendingWork();
        ASSERT_TRUE(QTest::qWaitFor([&] { return instead.count() > 0; }, kEventWaitMs));
        EXPECT_EQ(instead.first().at(0).toString(), QStringLiteral("T1"));
        EXPECT_EQ(instead.first().at(1).toULongLong(), 3u);
        const auto headers = db().getAllHistory();
        ASSERT_EQ(headers.size(), 1u);
        const ZOVAHistoryModel &h = headers[0];
        EXPECT_EQ(h.recordName, QStringLiteral("T1"));
        EXPECT_EQ(h.recordDate, QStringLiteral("2026-05-06 09:30:00"));
        EXPECT_EQ(h.recordType, QStringLiteral("V"));
        EXPECT_EQ(h.recordMode, c.mode);
        EXPECT_EQ(h.recordFunction, QStringLiteral("VDC"));
        EXPECT_EQ(h.sampleSize, c.automatic ? 3 : 7);
        EXPECT_EQ(h.historyRecordCount, QStringLiteral("3"));
        EXPECT_EQ(db().getHistoryDetailByRecordId(h.historyRecordID).size(), 3u);
    }
}
