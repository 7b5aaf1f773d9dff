// However the app ends (the end of --screenshot, SIGTERM), the store file alone holds what
// was saved in the run: a user who copies "sample.sqlite" after quitting copies every save.
#include "AppFixture.h"
#include "StoreFileRows.h"

#include "RecordingSave.h"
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
        ASSERT_TRUE(zova.waitForStarted(15000));
        // The save is in (in the log beside the file) before the app ends: what the quit does
        // with it is what this shows, not whether a busy machine got to it in time.
        const bool savedBeforeTheEnd = QTest::qWaitFor(
            [&] { return rowsIn(store, "tb_History") == 1 || zova.state() == QProcess::NotRunning; }, 60000)
                                       && rowsIn(store, "tb_History") == 1 && zova.state() != QProcess::NotRunning;
        if (c.signal && savedBeforeTheEnd)
            ::kill(pid_t(zova.processId()), SIGTERM);
        ASSERT_TRUE(zova.waitForFinished(60000));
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
    ASSERT_TRUE(zova.waitForStarted(15000));
    // However slowly a busy machine loads it, the signal comes once the app can take it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return catchesSigterm(zova.processId()) || zova.state() == QProcess::NotRunning; },
                                60000));
    QTest::qWait(300);
    ::kill(pid_t(zova.processId()), SIGTERM);
    const bool ended = zova.waitForFinished(10000);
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
