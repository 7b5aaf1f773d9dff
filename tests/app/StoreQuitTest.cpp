// However the app ends (the end of --screenshot, SIGTERM), the store file alone holds what
// was saved in the run: a user who copies "sample.sqlite" after quitting copies every save.
#include "AppFixture.h"
#include "EventWait.h"
#include "StoreFileRows.h"

#include "RecordingSave.h"
#include "StoreService.h"
#include "StoreTestAccess.h"
#include "TestHome.h"
#include "ZOVADBManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <csignal>

namespace {

// A recording the last run could not store: this run saves it at its start.
bool keptRecording(const QString &home, int readings)
{
    RecordingSave save;
    save.header.recordName = QStringLiteral("Q1");
    save.header.recordType = QStringLiteral("V");
    save.header.sampleRate = QStringLiteral("1");
    save.header.historyRecordCount = QString::number(readings);
    save.readings.resize(size_t(readings));
    for (int i = 0; i < readings; ++i) {
        save.readings[size_t(i)].value = float(i);
        save.readings[size_t(i)].valueName = QStringLiteral("Q1_%1").arg(i + 1);
        save.readings[size_t(i)].engineerID = -1;
        save.readings[size_t(i)].engineerRecordID = -1;
    }
    const QString folder = home + QStringLiteral("/Library/held-recordings");
    QSaveFile file(folder + QStringLiteral("/1.zrec"));
    return QDir().mkpath(folder) && file.open(QIODevice::WriteOnly) && file.write(save.toBytes()) > 0 && file.commit();
}

// Far more than a start-up save takes, so that a busy machine still has it in before the end.
constexpr int kScreenshotAfterSeconds = 8;

} // namespace

TEST(StoreQuitTest, EachWayOfQuittingLeavesTheStoreFileWholeAndAlone)
{
    struct Case
    {
        const char *name;
        bool signal; // SIGTERM once the save is in; else the end of --screenshot
    };
    const Case cases[] = {{"the end of --screenshot", false}, {"SIGTERM", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        ASSERT_TRUE(keptRecording(home.path(), 2));
        const QString store = home.filePath(QStringLiteral("Documents/sample.sqlite"));
        QProcess zova;
        zova.setProcessEnvironment(appEnvironment(home.path()));
        QStringList arguments;
        if (!c.signal)
            arguments << QStringLiteral("--screenshot") << home.filePath(QStringLiteral("shot.png"))
                      << QStringLiteral("--screenshot-after") << QString::number(kScreenshotAfterSeconds);
        zova.start(QStringLiteral(ZOVA_APP_BINARY), arguments);
        ASSERT_TRUE(zova.waitForStarted(kEventWaitMs));
        // The save is in (in the log beside the file) before the app ends: what the quit does
        // with it is what this shows, not whether a busy machine got to it in time.
        const bool savedBeforeTheEnd = QTest::qWaitFor(
            [&] { return rowsIn(store, "tb_History") == 1 || zova.state() == QProcess::NotRunning; }, kEventWaitMs)
                                       && rowsIn(store, "tb_History") == 1 && zova.state() != QProcess::NotRunning;
        if (c.signal && savedBeforeTheEnd)
            ::kill(pid_t(zova.processId()), SIGTERM);
        ASSERT_TRUE(zova.waitForFinished(kEventWaitMs));
        ASSERT_TRUE(savedBeforeTheEnd) << "the app ended before its start-up save went in: "
                                       << zova.readAllStandardError().constData();
        const QString output = QString::fromLocal8Bit(zova.readAllStandardError());
        EXPECT_EQ(zova.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(zova.exitCode(), 0) << output.toStdString();

        EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral("-wal")));
        EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral("-shm")));
        const StoreFileCopy copy = copyOfStoreFile(store);
        EXPECT_EQ(copy.recordings, 1);
        EXPECT_EQ(copy.readings, 2);
        EXPECT_TRUE(QDir(home.filePath(QStringLiteral("Library/held-recordings"))).entryList({QStringLiteral("*.zrec")}).isEmpty());
    }
}

namespace {

// Whether the process catches SIGTERM yet (its handler is set early in its main).
bool catchesSigterm(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

} // namespace

// SIGTERM during a start on a store another program holds (from before the start), which no
// longer waits for its lock before the window: the app ends, before its window or after it,
// the store and the outbox as they were.
TEST(StoreQuitTest, ASignalDuringAStartHeldByAnotherProgramEndsItAndChangesNothing)
{
    QTemporaryDir home;
    ASSERT_TRUE(keptRecording(home.path(), 2));
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("Documents"))));
    const QString store = home.filePath(QStringLiteral("Documents/sample.sqlite"));
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(store).constData(), &other), SQLITE_OK);
    for (const char *table : ZOVADBManager::tableStatements())
        ASSERT_EQ(sqlite3_exec(other, table, nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "INSERT INTO tb_Alarm_record(alarmType,alarmMin,alarmMax,alarmName) "
                                  "VALUES('V',1,5,'kept')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    QProcess zova;
    zova.setProcessEnvironment(appEnvironment(home.path()));
    zova.start(QStringLiteral(ZOVA_APP_BINARY), {QStringLiteral("--verbose")});
    ASSERT_TRUE(zova.waitForStarted(kEventWaitMs));
    // However slowly a busy machine loads it, the signal comes once the app can take it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return catchesSigterm(zova.processId()) || zova.state() == QProcess::NotRunning; }, kEventWaitMs));
    QTest::qWait(300);
    ::kill(pid_t(zova.processId()), SIGTERM);
    const bool ended = zova.waitForFinished(kEventWaitMs);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    if (!ended) {
        zova.kill();
        zova.waitForFinished(5000);
    }
    const QString output = QString::fromLocal8Bit(zova.readAllStandardError());
    ASSERT_TRUE(ended) << output.toStdString();
    EXPECT_EQ(zova.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(zova.exitCode(), 0) << output.toStdString();
    EXPECT_EQ(rowsIn(store, "tb_Alarm_record"), 1);
    EXPECT_EQ(QDir(home.filePath(QStringLiteral("Library/held-recordings"))).entryList({QStringLiteral("*.zrec")}).size(), 1);
}

namespace {

bool run(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The store of `home` with its tables and `readings` readings of the project 5's record 9
// (with the project and record rows where `rows`), as a store of many runs holds them.
bool storeWithProjectReadings(const QString &home, int readings, bool rows)
{
    const QString path = home + QStringLiteral("/Documents/sample.sqlite");
    sqlite3 *db = nullptr;
    bool ok = QDir().mkpath(home + QStringLiteral("/Documents"))
              && sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK;
    for (const char *table : ZOVADBManager::tableStatements())
        ok = ok && run(db, table);
    ok = ok
         && run(db, qPrintable(QStringLiteral("WITH RECURSIVE k(x) AS (VALUES(0) UNION ALL SELECT x+1 FROM k LIMIT %1) "
                                              "INSERT INTO tb_History_detail(recordNumble,value,valueName,recordTime,"
                                              "historyRecordID,engineerID,engineerRecordID,valueUnit,valueExtra,"
                                              "valueType) SELECT x, x*0.001, 'p_'||x, '2026-12-12 10:00:00', -1, 5, 9, "
                                              "'V', '0', 'DC' FROM k")
                                   .arg(readings)));
    if (rows)
        ok = ok && run(db, "INSERT INTO tb_Engineer(engineerID,engineerName) VALUES(5,'Pump')")
             && run(db, "INSERT INTO tb_Engineer_record(engineerRecordID,engineerID,engineerRecordName) VALUES(9,5,'R')");
    sqlite3_close(db);
    return ok;
}

// A delete of the project 5 the last run asked for and noted, cut short before it ended.
bool notedDelete(const QString &home)
{
    QFile note(home + QStringLiteral("/Library/store-pending-deletes"));
    return QDir().mkpath(home + QStringLiteral("/Library")) && note.open(QIODevice::WriteOnly)
           && note.write("project 5\n") > 0;
}

// Readings enough that storing or deleting them runs while the signal comes.
constexpr int kManyReadings = 600000;

} // namespace

// A quit while the store is busy in each way a quit once outlasted its bound: the process
// ends (the bound asserted is only a guard against a hang), and what the quit could not end
// is made good at the next start: a delete the last run noted is finished, a recording kept
// in the outbox goes in exactly once, a store another program held takes what waited.
TEST(StoreQuitTest, AQuitWhileTheStoreIsBusyEndsAndTheNextStartMakesGoodWhatItLeft)
{
    struct Case
    {
        const char *name;
        int keptReadings;     // a recording the last run kept in the outbox
        bool pendingDelete;   // a project of many readings the last run was deleting
        bool held;            // another program holds the store until the app has ended
    };
    const Case cases[] = {
        {"behind a delete of many readings", 2, true, false},
        {"while a long recording is stored", kManyReadings, false, false},
        {"while another program holds the store", 2, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestHome home; // this process's store is the app's from here on (the next start)
        ASSERT_TRUE(keptRecording(home.path(), c.keptReadings));
        ASSERT_TRUE(storeWithProjectReadings(home.path(), c.pendingDelete ? kManyReadings : 10, !c.pendingDelete));
        if (c.pendingDelete) {
            ASSERT_TRUE(notedDelete(home.path()));
        }
        const QString store = home.documents() + QStringLiteral("/sample.sqlite");
        sqlite3 *other = nullptr;
        if (c.held) {
            ASSERT_EQ(sqlite3_open(QFile::encodeName(store).constData(), &other), SQLITE_OK);
            ASSERT_TRUE(run(other, "BEGIN IMMEDIATE"));
        }

        QProcess zova;
        zova.setProcessEnvironment(appEnvironment(home.path()));
        zova.start(QStringLiteral(ZOVA_APP_BINARY), {QStringLiteral("--verbose")});
        ASSERT_TRUE(zova.waitForStarted(kEventWaitMs));
        QByteArray err;
        // The window is up and the store's work under way.
        const bool up = QTest::qWaitFor(
            [&] {
                err += zova.readAllStandardError();
                return err.contains("No meter is configured") || zova.state() == QProcess::NotRunning;
            },
            kEventWaitMs);
        QTest::qWait(300);
        if (zova.state() == QProcess::Running)
            ::kill(pid_t(zova.processId()), SIGTERM);
        const bool ended = zova.waitForFinished(kEventWaitMs);
        if (!ended) {
            zova.kill();
            zova.waitForFinished(5000);
        }
        err += zova.readAllStandardError();
        if (other) {
            run(other, "ROLLBACK");
            sqlite3_close(other);
        }
        ASSERT_TRUE(up) << err.constData();
        ASSERT_TRUE(ended) << err.constData();
        EXPECT_EQ(zova.exitStatus(), QProcess::NormalExit) << err.constData();

        // The next start: the delete finishes as the writer opens, the outbox goes in.
        ZOVADBManager &next = StoreTestAccess::writer();
        StoreService::instance().restoreKeptSaves();
        StoreService::instance().waitForPendingWork();
        EXPECT_TRUE(next.getAllEngineers().size() == (c.pendingDelete ? 0u : 1u));
        EXPECT_EQ(rowsIn(store, "tb_History_detail") - c.keptReadings, c.pendingDelete ? 0 : 10);
        EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/Library/store-pending-deletes")));
        const auto recordings = next.getAllHistory();
        ASSERT_EQ(recordings.size(), 1u);
        EXPECT_EQ(next.getHistoryDetailByRecordId(recordings[0].historyRecordID).size(), size_t(c.keptReadings));
        StoreService::instance().shutdown();
    }
}
