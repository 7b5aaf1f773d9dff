// A recording survives the way out: running at quit, it is stored after the event loop
// ends; killed while recording or saving, the next start stores it once, as far as it went.
#include "StoreService.h"
#include "EventWait.h"
#include "StoreTestAccess.h"
#include "HeldSaveNote.h"
#include "HeldSavesText.h"
#include "AppFixture.h"
#include "I18NDriver.h"
#include "RecordingOutbox.h"
#include "TestHome.h"

#include "BaseDao.h"
#include "FMDatabase.h"
#include "MainViewController.h"
#include "RecordingSession.h"
#include "UserDefaults.h"
#include "ZOVADBManager.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <sqlite3.h>

#include <csignal>

namespace {

class RecordingQuitTest : public AppFixture
{
};

// The app as its binary runs it (recording_app_child), on a simulated meter, in the test's
// home: its live screen driven by lines on stdin, its console kept.
class AppChild
{
public:
    explicit AppChild(const QString &home, const QString &device)
    {
        m_process.setProcessEnvironment(appEnvironment(home));
        m_process.start(QStringLiteral(ZOVA_RECORDING_APP_CHILD), {device, QStringLiteral("VK-7370")});
    }
    ~AppChild()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    void send(const QByteArray &line)
    {
        m_process.write(line + '\n');
        m_process.waitForBytesWritten(5000);
    }
    // Waits for a line of its output (a child that ends first never says it).
    bool waitFor(const QString &line)
    {
        QDeadlineTimer deadline(60000);
        while (!m_lines.contains(line)) {
            if (deadline.hasExpired() || (!m_process.waitForReadyRead(200) && m_process.state() == QProcess::NotRunning))
                return read(), m_lines.contains(line);
            read();
        }
        return true;
    }
    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }
    bool finished()
    {
        const bool ended = m_process.waitForFinished(kEventWaitMs);
        read();
        return ended;
    }
    QStringList alerts() const
    {
        QStringList out;
        for (const QString &line : m_lines)
            if (line.startsWith(QStringLiteral("alert ")))
                out << line.mid(6);
        return out;
    }
    QString console() const { return m_console; }
    QProcess &process() { return m_process; }

private:
    void read()
    {
        m_out += m_process.readAllStandardOutput();
        m_console += QString::fromUtf8(m_process.readAllStandardError());
        qsizetype end;
        while ((end = m_out.indexOf('\n')) >= 0) {
            m_lines << QString::fromUtf8(m_out.left(end));
            m_out.remove(0, end + 1);
        }
    }
    QProcess m_process;
    QByteArray m_out;
    QStringList m_lines;
    QString m_console;
};

QString localized(const char *key)
{
    I18NDriver &i18n = I18NDriver::defaultDriver();
    if (i18n.localeIdentifier().isEmpty())
        i18n.setupInternationEnvironment();
    return i18n.getString(QString::fromLatin1(key));
}

struct StoredRecording
{
    QString name;
    QString count;
    QStringList readingNames;
    bool operator==(const StoredRecording &) const = default;
};

// What a copy of sample.sqlite alone holds (a backup by hand), its log beside it left out.
std::vector<StoredRecording> inACopyOfTheStoreAlone(const QString &home)
{
    QTemporaryDir copyDir;
    const QString copy = copyDir.filePath(QStringLiteral("sample.sqlite"));
    if (!QFile::copy(ZOVADBManager::databaseFilePath(), copy))
        return {};
    std::vector<StoredRecording> out;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(copy.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *h = nullptr;
        sqlite3_prepare_v2(db, "SELECT historyRecordID, recordName, recordCount FROM tb_History ORDER BY historyRecordID",
                           -1, &h, nullptr);
        while (h && sqlite3_step(h) == SQLITE_ROW) {
            StoredRecording r{QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(h, 1))),
                              QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(h, 2))),
                              {}};
            sqlite3_stmt *d = nullptr;
            sqlite3_prepare_v2(db, "SELECT valueName FROM tb_History_detail WHERE historyRecordID = ? ORDER BY "
                                   "historyDetailRecordID", -1, &d, nullptr);
            sqlite3_bind_int(d, 1, sqlite3_column_int(h, 0));
            while (sqlite3_step(d) == SQLITE_ROW)
                r.readingNames << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(d, 0)));
            sqlite3_finalize(d);
            out.push_back(r);
        }
        sqlite3_finalize(h);
    }
    sqlite3_close(db);
    Q_UNUSED(home);
    return out;
}

StoredRecording recordingOf(const QString &name, int readings)
{
    StoredRecording r{name, QString::number(readings), {}};
    for (int i = 1; i <= readings; ++i)
        r.readingNames << QStringLiteral("%1_%2").arg(name).arg(i);
    return r;
}

QStringList outboxEntries()
{
    return QDir(StoreService::keptSavesFolder()).entryList(QDir::Files | QDir::System);
}

// The next start as the app makes it: the store opened, the outbox's recordings stored;
// answers what it told of them.
QList<HeldSaveNote> nextStart()
{
    QSignalSpy told(&StoreService::instance(), &StoreService::heldSavesStored);
    StoreService::instance().closeConnections();
    bool tables = false;
    StoreService::instance().writeAndWait([&tables](ZOVADBManager &db) { tables = db.createAllTableNeeded(); });
    EXPECT_TRUE(tables);
    StoreService::instance().restoreKeptSaves();
    StoreService::instance().waitForPendingWork();
    QCoreApplication::processEvents();
    QList<HeldSaveNote> notes;
    for (const QList<QVariant> &signal : told)
        notes << signal.at(0).value<QList<HeldSaveNote>>();
    StoreService::instance().shutdown();
    StoreService::instance().closeConnections();
    return notes;
}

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
// readings stored for it, whole when it had stopped and otherwise with every reading taken
// before the kill (each is handed to the system as it comes), told as stopped while recording.
TEST_F(RecordingQuitTest, KilledWhileRecordingOrSavingEachRecordingIsStoredOnceAfterTheNextStart)
{
    constexpr int kReadings = 30;          // three seconds a recording
    constexpr int kMidway = 20;            // two seconds in: a flush has come
    constexpr int kSecondOfReadings = 10;  // at 0.1 s a reading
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
        ASSERT_TRUE(child.waitForStarted(kEventWaitMs));
        const QString awaited = c.point == Point::BeforeFirstReading ? QStringLiteral("started %1").arg(target)
                                : c.point == Point::Midway ? QStringLiteral("reading %1 %2").arg(target).arg(kMidway)
                                                           : QStringLiteral("saving %1 %2").arg(target).arg(kReadings);
        QByteArray out = "\n";
        while (!out.contains("\n" + awaited.toUtf8() + "\n")) {
            ASSERT_TRUE(child.waitForReadyRead(kEventWaitMs))
                << "waiting for \"" << awaited.toStdString() << "\"; " << out.constData()
                << child.readAllStandardError().constData();
            out += child.readAllStandardOutput();
        }
        if (c.point == Point::BeforeFirstReading)
            QThread::msleep(300); // the recording runs, its meter silent
        child.kill(); // SIGKILL
        ASSERT_TRUE(child.waitForFinished(kEventWaitMs));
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
        int interrupted = 0, stillRecording = 0;
        for (const QList<QVariant> &signal : told)
            for (const HeldSaveNote &note : signal.at(0).value<QList<HeldSaveNote>>()) {
                interrupted += note.interrupted ? 1 : 0;
                stillRecording += note.stillRecording ? 1 : 0;
            }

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
        EXPECT_EQ(stillRecording, int(cutOffs)) << "a recording a kill cut off is told as such";
        EXPECT_EQ(interrupted, 0) << "never as missing readings: each was handed to the system as it came";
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
                EXPECT_GE(count, most) << most - count << " readings lost";
                if (name == target) {
                    EXPECT_GT(count, 0) << "a second and more in, a flush has come";
                }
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

// The app records with a simulated meter while another program cuts its outbox file, to half
// or to nothing, and the recording goes on and is saved: every reading is stored, nothing is
// set aside, the window says nothing of it. A file removed is written again and told, as before.
TEST_F(RecordingQuitTest, TheAppKeepsEveryReadingOfARecordingWhoseFileAnotherProgramCuts)
{
    if (!MeterSimProcess::available())
        GTEST_SKIP() << "meter-sim was not built";
    enum class Change { Half, Nothing, Remove };
    struct Case
    {
        const char *what;
        Change change;
        int at;
        int total;
    };
    const Case cases[] = {
        {"cut to half at reading 44 of 88", Change::Half, 44, 88},
        {"cut to nothing at reading 5 of 30", Change::Nothing, 5, 30},
        {"removed at reading 50 of 97", Change::Remove, 50, 97},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestHome home;
        MeterSimProcess meter;
        ASSERT_TRUE(meter.startOnPty(7370));
        AppChild app(home.path(), meter.firstLine());
        ASSERT_TRUE(app.waitFor(QStringLiteral("linked"))) << app.console().toStdString();
        app.send("record Cut");
        for (int i = 0; i < c.at; ++i)
            app.send("key");
        ASSERT_TRUE(app.waitFor(QStringLiteral("reading %1").arg(c.at)));
        const QStringList files = RecordingOutbox::files();
        ASSERT_EQ(files.size(), 1);
        QFile file(files.first());
        if (c.change == Change::Remove)
            ASSERT_TRUE(file.remove());
        else
            ASSERT_TRUE(file.resize(c.change == Change::Half ? file.size() / 2 : 0));
        for (int i = c.at; i < c.total; ++i)
            app.send("key");
        ASSERT_TRUE(app.waitFor(QStringLiteral("reading %1").arg(c.total)));
        app.send("save");
        ASSERT_TRUE(app.waitFor(QStringLiteral("saved stored"))) << app.console().toStdString();
        app.send("quit");
        ASSERT_TRUE(app.waitFor(QStringLiteral("ended")));
        ASSERT_TRUE(app.finished());

        EXPECT_EQ(inACopyOfTheStoreAlone(home.path()), std::vector<StoredRecording>{recordingOf(QStringLiteral("Cut"), c.total)});
        EXPECT_EQ(outboxEntries(), QStringList()) << "nothing left or set aside";
        const QStringList expectedAlerts =
            c.change == Change::Remove ? QStringList{localized("Outbox_File_Removed")} : QStringList();
        EXPECT_EQ(app.alerts(), expectedAlerts);
        EXPECT_TRUE(nextStart().isEmpty()) << "the next start has nothing to tell";
    }
}

// Ctrl+C (or a session's end) while a manual recording with a reading or two runs: the quit
// stores it in its time, where a copy of sample.sqlite alone finds it, and leaves nothing for
// the next start to tell.
TEST_F(RecordingQuitTest, AQuitStoresTheRecordingInProgressWhereACopyOfTheStoreFindsIt)
{
    if (!MeterSimProcess::available())
        GTEST_SKIP() << "meter-sim was not built";
    for (int run = 0; run < 6; ++run) {
        const int readings = 1 + run % 2;
        const int signal = run < 4 ? SIGINT : SIGTERM;
        SCOPED_TRACE(run);
        TestHome home;
        MeterSimProcess meter;
        ASSERT_TRUE(meter.startOnPty(7370));
        AppChild app(home.path(), meter.firstLine());
        ASSERT_TRUE(app.waitFor(QStringLiteral("linked"))) << app.console().toStdString();
        app.send("record Q");
        for (int i = 0; i < readings; ++i)
            app.send("key");
        ASSERT_TRUE(app.waitFor(QStringLiteral("reading %1").arg(readings)));
        app.signal(signal);
        ASSERT_TRUE(app.waitFor(QStringLiteral("ended"))) << app.console().toStdString();
        ASSERT_TRUE(app.finished());
        EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
        EXPECT_FALSE(app.console().contains(QStringLiteral("beside the store"))) << app.console().toStdString();

        EXPECT_EQ(inACopyOfTheStoreAlone(home.path()), std::vector<StoredRecording>{recordingOf(QStringLiteral("Q"), readings)});
        EXPECT_EQ(outboxEntries(), QStringList());
        EXPECT_TRUE(nextStart().isEmpty()) << "nothing waited for the store";
    }
}

// Another program holds the store when the app quits during a recording: the quit cannot
// store it in its time, says so on its way out (where the recording is, and why), and the
// next start stores it and says it was kept beside the store, and why, never that it waited.
TEST_F(RecordingQuitTest, AQuitThatCannotStoreTheRecordingSaysWhereItIsKeptAndWhy)
{
    if (!MeterSimProcess::available())
        GTEST_SKIP() << "meter-sim was not built";
    TestHome home;
    MeterSimProcess meter;
    ASSERT_TRUE(meter.startOnPty(7370));
    AppChild app(home.path(), meter.firstLine());
    ASSERT_TRUE(app.waitFor(QStringLiteral("linked"))) << app.console().toStdString();
    // The app's store is open; another program takes its write lock.
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(ZOVADBManager::databaseFilePath().toUtf8().constData(), &other), SQLITE_OK);
    // The app's own upkeep may be writing at this moment: the other program waits its turn.
    sqlite3_busy_timeout(other, 60000);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    app.send("record H");
    app.send("key");
    app.send("key");
    ASSERT_TRUE(app.waitFor(QStringLiteral("reading 2")));
    app.signal(SIGINT);
    ASSERT_TRUE(app.waitFor(QStringLiteral("ended"))) << app.console().toStdString();
    ASSERT_TRUE(app.finished());
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(app.console().contains(QStringLiteral("\u201cH\u201d was not in the record store")))
        << app.console().toStdString();
    EXPECT_TRUE(app.console().contains(QStringLiteral("another program held the record store")));
    EXPECT_TRUE(app.console().contains(QDir::toNativeSeparators(StoreService::keptSavesFolder())));

    const QList<HeldSaveNote> notes = nextStart();
    ASSERT_EQ(notes.size(), 1);
    HeldSaveNote expected;
    expected.name = QStringLiteral("H");
    expected.readings = 2;
    expected.kept = true;
    expected.keptWhy = QStringLiteral("Held");
    EXPECT_EQ(notes.first(), expected);
    const QString told = HeldSavesText::message(notes);
    EXPECT_TRUE(told.contains(localized("Saves_Held_Kept_Why").arg(localized("Saves_Kept_Why_Held")))) << told.toStdString();
    EXPECT_FALSE(told.contains(localized("Saves_Held_Waited")));
    EXPECT_EQ(inACopyOfTheStoreAlone(home.path()), std::vector<StoredRecording>{recordingOf(QStringLiteral("H"), 2)});
    EXPECT_EQ(outboxEntries(), QStringList()) << "its note went with it";
}

// A kill right as Save is pressed, or just after: at the next start the recording is in the
// store once with all its readings, and never told cut off (no reading is missing).
TEST_F(RecordingQuitTest, AKillAroundSaveNeverTellsAWholeRecordingCutOff)
{
    if (!MeterSimProcess::available())
        GTEST_SKIP() << "meter-sim was not built";
    for (const int delayMs : {0, 50}) {
        SCOPED_TRACE(delayMs);
        TestHome home;
        MeterSimProcess meter;
        ASSERT_TRUE(meter.startOnPty(7370));
        AppChild app(home.path(), meter.firstLine());
        ASSERT_TRUE(app.waitFor(QStringLiteral("linked"))) << app.console().toStdString();
        app.send("record K");
        for (int i = 0; i < 9; ++i)
            app.send("key");
        ASSERT_TRUE(app.waitFor(QStringLiteral("reading 9")));
        app.send("save");
        if (delayMs > 0)
            QThread::msleep(delayMs);
        app.signal(SIGKILL);
        ASSERT_TRUE(app.finished());

        const QList<HeldSaveNote> notes = nextStart();
        for (const HeldSaveNote &note : notes) {
            EXPECT_FALSE(note.interrupted) << "every reading taken is in it";
            EXPECT_EQ(note.readings, 9u);
        }
        EXPECT_EQ(inACopyOfTheStoreAlone(home.path()), std::vector<StoredRecording>{recordingOf(QStringLiteral("K"), 9)});
        EXPECT_EQ(outboxEntries(), QStringList());
    }
}
