// A recording survives the way out: running at quit, it is stored after the event loop
// ends; killed in the middle of a save, the store holds all of it or none.
#include "AppFixture.h"

#include "BaseDao.h"
#include "FMDatabase.h"
#include "MainViewController.h"
#include "RecordingSession.h"
#include "ZOVADBManager.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

namespace {

class RecordingQuitTest : public AppFixture
{
};

TEST_F(RecordingQuitTest, RecordingRunningAtQuitIsStoredAfterExit)
{
    if (!MeterSimProcess::available())
        GTEST_SKIP() << "meter-sim was not built";
    MeterSimProcess meter;
    ASSERT_TRUE(plugMeter(meter, 7370, QStringLiteral("VK-7370")));
    launch();
    app->attachToApplication(qApp);
    auto *screen = app->window()->findChild<MainViewController *>();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return screen->bluetoothConnect && screen->readingModel().dataInfoDictionary.has_value(); }, Timeout));

    screen->recording().recordKey(RecordingSession::Key::Portrait, true);
    screen->_addRecordNameTextField->setText(QStringLiteral("AtQuit"));
    screen->addViewSaveButtonAction();
    for (int i = 0; i < 3; ++i)
        screen->recording().recordKey(RecordingSession::Key::Portrait, true);
    ASSERT_TRUE(screen->isRecording);
    ASSERT_EQ(screen->detailDataArray.size(), 3u);

    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    QApplication::exec();
    // What main() does once the loop has ended; no event is processed any more.
    QThreadPool::globalInstance()->waitForDone();
    ZOVADBManager::defaultManager().waitForPendingWork();
    const auto headers = ZOVADBManager::defaultManager().getAllHistory();
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].recordName, QStringLiteral("AtQuit"));
    EXPECT_EQ(headers[0].historyRecordCount, QStringLiteral("3"));
    EXPECT_EQ(ZOVADBManager::defaultManager().getHistoryDetailByRecordId(headers[0].historyRecordID).size(), 3u);
    meter.stop();
}

TEST_F(RecordingQuitTest, KilledWhileSavingLeavesAllOrNone)
{
    constexpr int kReadings = 200000;
    int stored = 0;
    int killedMidway = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        QProcess child;
        child.start(QStringLiteral(ZOVA_RECORDING_CRASH_CHILD), {QString::number(kReadings)});
        ASSERT_TRUE(child.waitForStarted(10000));
        // Kill it while a save is under way (the first one, or a later one).
        QByteArray out;
        const int saves = 1 + attempt % 2;
        while (out.count("saving") < saves) {
            ASSERT_TRUE(child.waitForReadyRead(60000)) << child.readAllStandardError().constData();
            out += child.readAllStandardOutput();
        }
        QThread::msleep(20 + 40 * attempt);
        child.kill();   // SIGKILL
        ASSERT_TRUE(child.waitForFinished(10000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        out += child.readAllStandardOutput();
        stored += int(out.count("stored"));
        if (QFile::exists(ZOVADBManager::databaseFilePath() + QStringLiteral("-journal")))
            ++killedMidway;
    }
    EXPECT_GT(killedMidway, 0);   // at least one kill landed inside the save's transaction

    ASSERT_TRUE(ZOVADBManager::defaultManager().createAllTableNeeded());   // rolls a hot journal back
    auto db = BaseDao::sharedDatabase();
    EXPECT_EQ(db->stringForQuery(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    const auto headers = ZOVADBManager::defaultManager().getAllHistory();
    EXPECT_GE(int(headers.size()), stored);
    for (const ZOVAHistoryModel &h : headers) {
        EXPECT_EQ(h.historyRecordCount, QString::number(kReadings));
        EXPECT_EQ(db->intForQuery(QStringLiteral("select count(*) from tb_History_detail where historyRecordID = ?"),
                                  {h.historyRecordID}),
                  kReadings)
            << h.recordName->toStdString();
    }
    EXPECT_EQ(db->intForQuery(QStringLiteral("select count(*) from tb_History_detail")),
              int(headers.size()) * kReadings);
}

} // namespace
