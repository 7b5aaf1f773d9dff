// A recording survives the way out: running at quit, it is stored after the event loop
// ends; killed while recording or saving, the next start stores it once, as far as it went.
#include "StoreService.h"
#include "StoreTestAccess.h"
#include "HeldSaveNote.h"
#include "AppFixture.h"
#include "TestHome.h"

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
#include <QSignalSpy>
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
    const auto headers = StoreTestAccess::writer().getAllHistory();
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].recordName, QStringLiteral("AtQuit"));
    EXPECT_EQ(headers[0].historyRecordCount, QStringLiteral("3"));
    EXPECT_EQ(StoreTestAccess::writer().getHistoryDetailByRecordId(headers[0].historyRecordID).size(), 3u);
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

    const auto headers = StoreTestAccess::writer().getAllHistory();
    ASSERT_EQ(headers.size(), 2u);
    const std::pair<const char *, int> expected[] = {{"Manual", 3}, {"Auto", 5}};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(headers[i].recordName, QString::fromLatin1(expected[i].first));
        EXPECT_EQ(headers[i].historyRecordCount, QString::number(expected[i].second));
        const auto rows = StoreTestAccess::writer().getHistoryDetailByRecordId(headers[i].historyRecordID);
        ASSERT_EQ(int(rows.size()), expected[i].second);
        EXPECT_EQ(rows[0].valueName, QStringLiteral("%1_1").arg(expected[i].first));
        EXPECT_TRUE(rows[0].valueExtra.has_value());
    }
    EXPECT_EQ(headers[0].recordMode, QStringLiteral("Manual"));
    EXPECT_EQ(headers[1].recordMode, QStringLiteral("Auto"));
    meter.stop();
}

// A child that records in real time (a meter sending 20 values a second, sampled every 0.1 s)
// is killed before a recording's first reading, in its middle, or right after its stop. At the
// next start every recording is in the store once, under its name, its header counting the
// readings stored for it, whole when it had stopped and otherwise as far as its last flush went
// (at most about a second lost).
TEST_F(RecordingQuitTest, KilledWhileRecordingOrSavingEachRecordingIsStoredOnceAfterTheNextStart)
{
    constexpr int kReadings = 30;          // three seconds a recording
    constexpr int kMidway = 20;            // two seconds in: a flush has come
    constexpr int kSecondOfReadings = 10;  // at 0.1 s a reading
    constexpr int kLostAtMost = kSecondOfReadings + 5;   // a flush late on a busy machine
    enum class Point { BeforeFirstReading, Midway, RightAfterStop };
    struct Case
    {
        const char *what;
        int recording; // the recording the kill lands in (earlier ones were stopped and saved)
        Point point;
    };
    const Case cases[] = {
        {"before the first reading", 0, Point::BeforeFirstReading},
        {"midway through the first recording", 0, Point::Midway},
        {"right after the first recording stopped", 0, Point::RightAfterStop},
        {"before the second recording's first reading", 1, Point::BeforeFirstReading},
        {"midway through the second recording", 1, Point::Midway},
        {"right after the second recording stopped", 1, Point::RightAfterStop},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestHome home;
        StoreService::instance().closeConnections();
        const QString prefix = QStringLiteral("k%1").arg(index++);
        const QString target = QStringLiteral("%1-%2").arg(prefix).arg(c.recording);
        QProcess child;
        child.start(QStringLiteral(ZOVA_RECORDING_CRASH_CHILD),
                    {QString::number(kReadings), prefix,
                     QString::number(c.point == Point::BeforeFirstReading ? c.recording : -1)});
        ASSERT_TRUE(child.waitForStarted(10000));
        const QString awaited = c.point == Point::BeforeFirstReading ? QStringLiteral("started %1").arg(target)
                                : c.point == Point::Midway ? QStringLiteral("reading %1 %2").arg(target).arg(kMidway)
                                                           : QStringLiteral("saving %1 %2").arg(target).arg(kReadings);
        QByteArray out = "\n";
        while (!out.contains("\n" + awaited.toUtf8() + "\n")) {
            ASSERT_TRUE(child.waitForReadyRead(30000))
                << "waiting for \"" << awaited.toStdString() << "\"; " << out.constData()
                << child.readAllStandardError().constData();
            out += child.readAllStandardOutput();
        }
        if (c.point == Point::BeforeFirstReading)
            QThread::msleep(300); // the recording runs, its meter silent
        child.kill(); // SIGKILL
        ASSERT_TRUE(child.waitForFinished(10000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        out += child.readAllStandardOutput();
        const QStringList lines = QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
        const auto taken = [&lines](const QString &name) {
            int n = 0;
            for (const QString &line : lines)
                if (line.startsWith(QStringLiteral("reading %1 ").arg(name)))
                    n = std::max(n, line.section(u' ', 2).toInt());
            return n;
        };
        // The kill landed where it was meant to.
        const bool stopped = lines.contains(QStringLiteral("saving %1 %2").arg(target).arg(kReadings));
        switch (c.point) {
        case Point::BeforeFirstReading:
            EXPECT_EQ(taken(target), 0);
            break;
        case Point::Midway:
            EXPECT_LT(taken(target), kReadings);
            EXPECT_FALSE(stopped);
            break;
        case Point::RightAfterStop:
            EXPECT_TRUE(stopped);
            break;
        }

        // The next start.
        QSignalSpy told(&StoreService::instance(), &StoreService::heldSavesStored);
        bool tables = false;
        StoreService::instance().writeAndWait([&tables](ZOVADBManager &db) { tables = db.createAllTableNeeded(); });
        ASSERT_TRUE(tables);
        StoreService::instance().restoreKeptSaves();
        StoreService::instance().waitForPendingWork();
        QCoreApplication::processEvents();
        EXPECT_EQ(QDir(StoreService::keptSavesFolder()).entryList(QDir::Files), QStringList());
        int interrupted = 0;
        for (const QList<QVariant> &signal : told)
            for (const HeldSaveNote &note : signal.at(0).value<QList<HeldSaveNote>>())
                interrupted += note.interrupted ? 1 : 0;

        // What the store should hold, from what the child said: a recording that stopped whole,
        // one cut off as far as its last flush went, nothing for one without a reading. (A kill
        // right after a stop may land once the next recording has begun.)
        struct Expected
        {
            QString name;
            int most = 0;
            bool cutOff = false;
        };
        std::vector<Expected> expected;
        for (const QString &line : lines) {
            if (!line.startsWith(QStringLiteral("started ")))
                continue;
            const QString name = line.section(u' ', 1);
            const bool whole = lines.contains(QStringLiteral("saving %1 %2").arg(name).arg(kReadings));
            if (whole || taken(name) > 0)
                expected.push_back({name, whole ? kReadings : taken(name), !whole});
        }
        ASSERT_FALSE(expected.empty() && c.point != Point::BeforeFirstReading);

        struct Stored
        {
            QString name;
            QString count;
            std::vector<QString> readingNames;
        };
        std::vector<Stored> stored;
        int readings = -1, keys = -1;
        QString integrity;
        ASSERT_TRUE(StoreService::instance().readAndWait([&](ZOVADBManager &db) {
            for (const ZOVAHistoryModel &h : db.getAllHistory()) {
                Stored s{h.recordName.value_or(QString()), h.historyRecordCount.value_or(QString()), {}};
                for (const ZOVAHistoryDetailModel &r : db.getHistoryDetailByRecordId(h.historyRecordID))
                    s.readingNames.push_back(r.valueName.value_or(QString()));
                stored.push_back(std::move(s));
            }
            readings = db.database()->intForQuery(QStringLiteral("select count(*) from tb_History_detail"));
            // The table of keys comes with the first recording taken from the outbox.
            keys = db.database()->intForQuery(
                       QStringLiteral("select count(*) from sqlite_master where name = 'tb_Outbox_stored'"))
                       ? db.database()->intForQuery(QStringLiteral("select count(*) from tb_Outbox_stored"))
                       : 0;
            integrity = db.database()->stringForQuery(QStringLiteral("PRAGMA integrity_check")).value_or(QString());
        }));
        EXPECT_EQ(integrity, QStringLiteral("ok"));
        // A recording cut off within its first second (a kill right after a stop landing in
        // the next one) may hold no reading yet: it alone may be left out.
        if (stored.size() + 1 == expected.size() && expected.back().cutOff && expected.back().most <= kSecondOfReadings)
            expected.pop_back();
        ASSERT_EQ(stored.size(), expected.size()) << "each recording once, none for one without a reading";
        const auto cutOffs = std::count_if(expected.begin(), expected.end(), [](const Expected &e) { return e.cutOff; });
        EXPECT_EQ(interrupted, int(cutOffs)) << "a recording cut off is told as such";
        int total = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            const auto &[name, most, cutOff] = expected[i];
            const Stored &s = stored[i];
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(s.name, name);
            const int count = int(s.readingNames.size());
            EXPECT_EQ(s.count, QString::number(count)) << "the header counts the readings stored for it";
            if (cutOff) {
                EXPECT_LE(count, most + 1); // one more may have come after the last line
                EXPECT_GE(count, most - kLostAtMost) << most - count << " readings lost";
                if (name == target)
                    EXPECT_GT(count, 0) << "a second and more in, a flush has come";
            } else {
                EXPECT_EQ(count, most);
            }
            // The first readings in order, none twice or left out.
            for (int r = 0; r < count && !HasFailure(); ++r)
                EXPECT_EQ(s.readingNames[size_t(r)], QStringLiteral("%1_%2").arg(name).arg(r + 1));
            total += count;
        }
        EXPECT_EQ(readings, total) << "no reading without its recording";
        EXPECT_EQ(keys, int(stored.size())) << "one key for each recording taken from the outbox";
        StoreService::instance().closeConnections();
    }
}

} // namespace
