// A recording survives the way out: running at quit, it is stored after the event loop
// ends; killed in the middle of a save, the store holds all of it or none.
#include "StoreService.h"
#include "AppFixture.h"

#include "BaseDao.h"
#include "FMDatabase.h"
#include "MainViewController.h"
#include "RecordingSession.h"
#include "UserDefaults.h"
#include "ZOVADBManager.h"

#include <QApplication>
#include <QDir>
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
    StoreService::instance().waitForPendingWork();
    const auto headers = StoreService::instance().writer().getAllHistory();
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].recordName, QStringLiteral("AtQuit"));
    EXPECT_EQ(headers[0].historyRecordCount, QStringLiteral("3"));
    EXPECT_EQ(StoreService::instance().writer().getHistoryDetailByRecordId(headers[0].historyRecordID).size(), 3u);
    meter.stop();
}

TEST_F(RecordingQuitTest, ManualAndAutomaticRecordingsFromASimulatedMeter)
{
    if (!MeterSimProcess::available())
        GTEST_SKIP() << "meter-sim was not built";
    MeterSimProcess meter;
    ASSERT_TRUE(plugMeter(meter, 7370, QStringLiteral("VK-7370")));
    launch();
    auto *screen = app->window()->findChild<MainViewController *>();
    ASSERT_TRUE(screen);
    auto linkedWithReading = [&] {
        return screen->bluetoothConnect && screen->readingModel().dataInfoDictionary.has_value();
    };
    ASSERT_TRUE(QTest::qWaitFor(linkedWithReading, Timeout));
    RecordingSession &recording = screen->recording();
    auto idle = [&] { return recording.state() == RecordingSession::State::Idle; };

    // Manual: three presses, then Save.
    recording.recordKey(RecordingSession::Key::Portrait, true);
    screen->_addRecordNameTextField->setText(QStringLiteral("Manual"));
    screen->addViewSaveButtonAction();
    for (int i = 0; i < 3; ++i)
        recording.recordKey(RecordingSession::Key::Portrait, true);
    screen->shareButtonAction();
    ASSERT_TRUE(QTest::qWaitFor(idle, Timeout));

    // Automatic: five readings at 0.2 s from the record key, stopped by the limit.
    UserDefaults &d = UserDefaults::standardUserDefaults();
    d.setString(QStringLiteral("auto_record"), QStringLiteral("1"));
    d.setString(QStringLiteral("START_RECORD_MODE"), QStringLiteral("MANUAL"));
    d.setString(QStringLiteral("sample_rate"), QStringLiteral("1/5"));
    d.setString(QStringLiteral("sample_size"), QStringLiteral("5"));
    ASSERT_TRUE(QTest::qWaitFor(linkedWithReading, Timeout));   // the save forgot the last reading
    recording.recordKey(RecordingSession::Key::Portrait, true);
    screen->_addRecordNameTextField->setText(QStringLiteral("Auto"));
    screen->addViewSaveButtonAction();
    ASSERT_EQ(recording.state(), RecordingSession::State::WaitingForKey);
    recording.recordKey(RecordingSession::Key::Portrait, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recording.state() == RecordingSession::State::Saving || idle(); },
                                Timeout));
    ASSERT_TRUE(QTest::qWaitFor(idle, Timeout));

    const auto headers = StoreService::instance().writer().getAllHistory();
    ASSERT_EQ(headers.size(), 2u);
    const std::pair<const char *, int> expected[] = {{"Manual", 3}, {"Auto", 5}};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(headers[i].recordName, QString::fromLatin1(expected[i].first));
        EXPECT_EQ(headers[i].historyRecordCount, QString::number(expected[i].second));
        const auto rows = StoreService::instance().writer().getHistoryDetailByRecordId(headers[i].historyRecordID);
        ASSERT_EQ(int(rows.size()), expected[i].second);
        EXPECT_EQ(rows[0].valueName, QStringLiteral("%1_1").arg(expected[i].first));
        EXPECT_TRUE(rows[0].valueExtra.has_value());
    }
    EXPECT_EQ(headers[0].recordMode, QStringLiteral("Manual"));
    EXPECT_EQ(headers[1].recordMode, QStringLiteral("Auto"));
    meter.stop();
}

TEST_F(RecordingQuitTest, KilledWhileRecordingOrSavingEachRecordingIsStoredOnceAfterTheNextStart)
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
        // A save begun and not finished: the kill landed inside it.
        if (out.count("saving") > out.count("stored"))
            ++killedMidway;
    }
    EXPECT_GT(killedMidway, 0);
    // The store runs with a write-ahead log; the kills leave it beside the file.
    EXPECT_TRUE(QFile::exists(ZOVADBManager::databaseFilePath() + QStringLiteral("-wal")));

    ASSERT_TRUE(StoreService::instance().writer().createAllTableNeeded());   // reads the log back in
    // The next start: what the kills left in the outbox goes in, each recording once.
    StoreService::instance().restoreKeptSaves();
    StoreService::instance().waitForPendingWork();
    EXPECT_TRUE(QDir(StoreService::keptSavesFolder()).entryList({QStringLiteral("*.zrec")}, QDir::Files).isEmpty());
    auto db = StoreService::instance().writer().database();
    EXPECT_EQ(db->stringForQuery(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    const auto headers = StoreService::instance().writer().getAllHistory();
    EXPECT_GE(int(headers.size()), stored);
    int readings = 0;
    for (const ZOVAHistoryModel &h : headers) {
        const int count = db->intForQuery(
            QStringLiteral("select count(*) from tb_History_detail where historyRecordID = ?"), {h.historyRecordID});
        EXPECT_EQ(h.historyRecordCount, QString::number(count)) << h.recordName->toStdString();
        EXPECT_GT(count, 0);
        readings += count;
    }
    EXPECT_EQ(db->intForQuery(QStringLiteral("select count(*) from tb_History_detail")), readings);
    // One key per recording taken from the outbox: none was stored twice.
    EXPECT_EQ(db->intForQuery(QStringLiteral("select count(*) from tb_Outbox_stored")), int(headers.size()));
}

} // namespace
