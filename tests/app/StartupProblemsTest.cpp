// The app starts in a poor environment and says what is wrong: no meter, a settings file
// it cannot read, a Documents folder it cannot write.
#include "StoreTestAccess.h"
#include "EventWait.h"
#include "AppFixture.h"

#include "AccessoryManager.h"
#include "AlertText.h"
#include "AppOptions.h"
#include "AppPaths.h"
#include "FileSizeLimit.h"
#include "I18NDriver.h"
#include "LogCapture.h"
#include "NotificationNames.h"
#include "UserDefaults.h"
#include "WithoutFileOverride.h"
#include "BaseDao.h"
#include "LateStoreCheck.h"
#include "RecordStoreCheck.h"
#include "StartupCheck.h"
#include "StoreFileRows.h"
#include "StoreService.h"
#include "StoreUpkeep.h"
#include "UbiquityContainer.h"
#include "UnfinishedUploads.h"
#include "UnwritableFolders.h"
#include "TestHome.h"
#include "ZOVADBManager.h"

#include <algorithm>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QScopeGuard>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <future>
#include <optional>
#include <utility>

#include <sqlite3.h>

#include <sys/stat.h>
#include <utime.h>
#include <unistd.h>

namespace {

using StartupProblemsTest = AppFixture;

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A settings file the INI reader rejects (an unterminated section and binary bytes).
const QByteArray brokenSettings("[General\nsample_rate=1/2\n\x01\x02garbage", 35);

TEST_F(StartupProblemsTest, NoMeterConfiguredIsToldAndNothingIsTried)
{
    PostedNotes notes;
    launch(AppDelegate::LaunchOptions{568, false, AppDelegate::checkBeforeLaunch()});
    ASSERT_EQ(app->startupProblems().size(), 1);
    EXPECT_EQ(app->startupProblems().first().kind, StartupProblem::NoMeter);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.first().message.contains(QStringLiteral("--meter DEVICE@NAME")));
    EXPECT_TRUE(app->window()->isVisible());
    QTest::qWait(1200);
    EXPECT_EQ(notes.count(Notifications::BluetoothConnected) + notes.count(Notifications::BluetoothDisconnected), 0);
    EXPECT_FALSE(app->isReconnectTimerActive());
}

TEST_F(StartupProblemsTest, AConfiguredMeterThatIsAwayIsToldOnceInTheStartupReport)
{
    const QString device = QDir(AppPaths::home()).filePath(QStringLiteral("no-such-tty"));
    AccessoryManager::sharedAccessoryManager().addConfiguredMeter(MeterConfig{device, QStringLiteral("VK-7370"), {}});
    LogCapture log;
    launch();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.first().message.contains(device));
    EXPECT_TRUE(alerts.first().message.contains(QStringLiteral("VK-7370")));
    EXPECT_TRUE(log.contains(QStringLiteral("No configured meter is connected")));
    // The accessory layer keeps trying; the user is not told again for the same reason.
    AccessoryManager::sharedAccessoryManager().refresh();
    QTest::qWait(AccessoryManager::pollIntervalMs + 200);
    EXPECT_EQ(alerts.size(), 1);
}

struct SettingsCase
{
    const char *name;
    std::function<bool(const QString &path)> prepare;
    bool copyKept;
    bool defaultsOnly; // no value of the file is used
    // A folder in its place takes no settings either: told as both in one.
    StartupProblem::Kind kind = StartupProblem::SettingsUnreadable;
};

QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char &b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

TEST_F(StartupProblemsTest, AnUnreadableSettingsFileIsToldAndKept)
{
    const QByteArray garbage = randomBytes(600, 7);
    const QByteArray oneBadLine("[General]\nsample_rate=2\n\x01\x7f not a setting\n", 42);
    const QList<SettingsCase> cases = {
        {"folder in its place", [](const QString &path) { return QDir().mkpath(path); }, false, true,
         StartupProblem::SettingsUnusable},
        {"not an INI file", [](const QString &path) { return writeFile(path, brokenSettings); }, true, false},
        {"binary garbage", [&](const QString &path) { return writeFile(path, garbage); }, true, true},
        {"one bad line among good ones", [&](const QString &path) { return writeFile(path, oneBadLine); }, true, false},
    };
    for (const SettingsCase &c : cases) {
        SCOPED_TRACE(c.name);
        TestHome home;   // the case's own home, and the test's own again after it
        const QString path = AppPaths::preferencesFile();
        ASSERT_TRUE(c.prepare(path));
        const QByteArray before = readFile(path);
        const QList<StartupProblem> problems = AppDelegate::checkBeforeLaunch();
        ASSERT_EQ(problems.size(), 1);
        EXPECT_EQ(problems.first().kind, c.kind);
        const QString message = AlertText::plain(problems.first().message);
        EXPECT_TRUE(message.contains(path));
        EXPECT_EQ(message.contains(QStringLiteral("Default settings")), c.defaultsOnly) << message.toStdString();
        EXPECT_EQ(QFile::exists(StartupCheck::unreadableCopyPath(path)), c.copyKept);
        if (c.copyKept) {
            EXPECT_EQ(readFile(StartupCheck::unreadableCopyPath(path)), before);
            EXPECT_TRUE(message.contains(StartupCheck::unreadableCopyPath(path)));
        }
    }
}

// Under a long home the settings file's path and its copy's are told whole, in the alert
// (where they wrap) and on the console (in English), in either language.
TEST_F(StartupProblemsTest, AnUnreadableSettingsFileIsToldWithWholePathsUnderALongHome)
{
    for (const char *language : {"en", "zh-Hans"}) {
        SCOPED_TRACE(language);
        TestHome home;
        const QString longHome = home.path() + QStringLiteral("/a-rather-long-folder-for-the-meter-app/measurements-of-"
                                                              "the-pumping-station-north/pumpingstationnorthwestwing2026");
        qputenv("ZOVA_HOME", longHome.toLocal8Bit());
        const QString path = AppPaths::preferencesFile();
        ASSERT_GT(path.size(), AlertText::MaxUnitLength);
        ASSERT_TRUE(writeFile(path, brokenSettings));
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        LogCapture log;
        const std::optional<StartupProblem> problem = StartupCheck::checkSettingsFile(path);
        I18NDriver::defaultDriver().reset();
        ASSERT_TRUE(problem.has_value());
        const QString copy = StartupCheck::unreadableCopyPath(path);
        const QString message = AlertText::plain(problem->message);
        EXPECT_TRUE(message.contains(path)) << message.toStdString();
        EXPECT_TRUE(message.contains(copy)) << message.toStdString();
        EXPECT_FALSE(message.contains(QChar(AlertText::Ellipsis))) << message.toStdString();
        const QStringList lines = log.linesOfType(QtWarningMsg);
        ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines.first().contains(path)) << lines.first().toStdString();
        EXPECT_TRUE(lines.first().contains(copy)) << lines.first().toStdString();
        // The console in its one language, whatever the user's.
        EXPECT_FALSE(lines.first().contains(QRegularExpression(QStringLiteral("\\p{Han}")))) << lines.first().toStdString();
    }
}

TEST_F(StartupProblemsTest, ASettingsFileThatReadsIsLeftAsItIs)
{
    // Unknown keys, comments and a section of another program are no reason to copy or
    // rewrite the file.
    const QString path = AppPaths::preferencesFile();
    const QByteArray good("; kept by hand\n[General]\nsample_rate=2\nsomething_new=yes\n\n[Other]\nx=1\n");
    ASSERT_TRUE(writeFile(path, good));
    EXPECT_TRUE(AppDelegate::checkBeforeLaunch().isEmpty());
    EXPECT_EQ(UserDefaults::standardUserDefaults().string(QStringLiteral("something_new")), QStringLiteral("yes"));
    UserDefaults::standardUserDefaults().synchronize();
    EXPECT_EQ(readFile(path), good);

    // The app stores values of its own as it runs; the unknown ones stay beside them.
    launch(AppDelegate::LaunchOptions{568, false, AppDelegate::checkBeforeLaunch()});
    for (const Alert::Request &alert : std::as_const(alerts))
        EXPECT_FALSE(alert.message.contains(QStringLiteral("settings file")));
    EXPECT_FALSE(QFile::exists(StartupCheck::unreadableCopyPath(path)));
    UserDefaults::standardUserDefaults().synchronize();
    const QByteArray after = readFile(path);
    for (const char *kept : {"something_new=yes", "[Other]", "x=1", "sample_rate=2"})
        EXPECT_TRUE(after.contains(kept)) << kept;
}

TEST_F(StartupProblemsTest, ARecordStoreProblemIsToldInPlainWords)
{
    const QString path = ZOVADBManager::databaseFilePath();
    const QByteArray damaged = randomBytes(5000, 5);
    ASSERT_TRUE(writeFile(path, damaged));
    QList<StartupProblem> problems = AppDelegate::checkBeforeLaunch();
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems.first().kind, StartupProblem::StoreDamaged);
    const QStringList kept = QDir(AppPaths::documents()).entryList({QStringLiteral("sample.sqlite.damaged-*")});
    ASSERT_EQ(kept.size(), 1);
    const QString keptPath = QDir(AppPaths::documents()).filePath(kept.first());
    EXPECT_EQ(readFile(keptPath), damaged);
    const QString message = AlertText::plain(problems.first().message);
    EXPECT_TRUE(message.contains(keptPath)) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("a new, empty record store was started")));
    StartupCheck::seen(problems); // the window told it

    // Cannot be written: left as it is, and the user hears why nothing will be saved.
    const QByteArray fresh = readFile(path);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    {
        WithoutFileOverride restricted;
        if (!restricted.ok())
            GTEST_SKIP() << "running as root and cannot drop CAP_DAC_OVERRIDE";
        problems = AppDelegate::checkBeforeLaunch();
    }
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems.first().kind, StartupProblem::StoreUnwritable);
    EXPECT_TRUE(AlertText::plain(problems.first().message)
                    .contains(QStringLiteral("Recordings cannot be saved until it is writable")));
    EXPECT_EQ(readFile(path), fresh);
}

// A store whose header and schema read but with a page in the middle overwritten.
bool storeDamagedInside(const QString &path)
{
    ZOVADBManager &store = StoreTestAccess::writer();
    ZOVAHistoryModel header;
    header.recordName = QStringLiteral("old");
    std::vector<ZOVAHistoryDetailModel> readings(400);
    for (size_t i = 0; i < readings.size(); ++i)
        readings[i].valueName = QStringLiteral("reading %1 with a long enough name").arg(i);
    if (!store.createAllTableNeeded() || store.addHistoryWithDetails(header, readings) <= 0)
        return false;
    StoreService::instance().closeConnections();
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || file.size() < 8 * 4096)
        return false;
    file.seek((file.size() / 4096 / 2) * 4096);
    return file.write(QByteArray(4096, char(0x5a))) == 4096;
}

TEST_F(StartupProblemsTest, DamageInsideTheStoreIsToldAfterTheWindowIsUp)
{
    const QString path = ZOVADBManager::databaseFilePath();
    ASSERT_TRUE(storeDamagedInside(path));
    const QByteArray damaged = readFile(path);
    AppDelegate::LaunchOptions options;
    options.problems = AppDelegate::checkBeforeLaunch(&options.checkStoreContents);
    // Before the window only the header and schema were read: they are sound.
    EXPECT_TRUE(options.problems.isEmpty());
    EXPECT_TRUE(options.checkStoreContents);
    launch(options);
    EXPECT_TRUE(app->window()->isVisible());

    // No meter, then the store, from the check's own thread.
    ASSERT_TRUE(QTest::qWaitFor([this] { return app->startupProblems().size() == 2; }, Timeout));
    EXPECT_EQ(app->startupProblems().last().kind, StartupProblem::StoreDamaged);
    ASSERT_FALSE(alerts.isEmpty());
    const QString message = AlertText::plain(alerts.last().message);
    EXPECT_TRUE(message.contains(QStringLiteral("holds everything that could still be read"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("moved into the new record store: 0"))) << message.toStdString();
    // Kept byte for byte as it was found, with its log files beside it.
    const QStringList kept = QDir(AppPaths::documents()).entryList({QStringLiteral("sample.sqlite.damaged-*")});
    ASSERT_EQ(kept.filter(QRegularExpression(QStringLiteral("damaged-[0-9-]+$"))).size(), 1) << kept.join(' ').toStdString();
    EXPECT_EQ(readFile(QDir(AppPaths::documents()).filePath(kept.filter(QRegularExpression(QStringLiteral("damaged-[0-9-]+$"))).first())), damaged);
    // What could still be read came along.
    EXPECT_EQ(StoreTestAccess::writer().getAllHistory().size(), 1u);
}

// How the file's first page is overwritten: after its 100-byte header (SQLite then calls the
// file malformed), or whole, the header too (not a database).
struct FirstPageCase
{
    const char *name;
    qint64 from;
    const char *reason;
};

const FirstPageCase firstPageCases[] = {
    {"the first page overwritten after its header", 100, "it fails the integrity check"},
    {"the first page overwritten whole", 0, "it is not a database"},
};

bool damageFirstPage(const QString &path, qint64 from)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.seek(from)
           && file.write(QByteArray(int(4096 - from), char(0x5a))) == 4096 - from;
}

// The store problems among a start's, in plain text.
QStringList storeDamage(const QList<StartupProblem> &problems)
{
    QStringList told;
    for (const StartupProblem &problem : problems)
        if (problem.kind == StartupProblem::StoreDamaged)
            told << AlertText::plain(problem.message);
    return told;
}

// The start finds the store's first page damaged: before the window, the new store gets every
// reading of the leaf pages nothing touched, and the start-up report says so. Until an alert
// told the user, every start tells it again.
TEST_F(StartupProblemsTest, ADamagedFirstPageKeepsEveryReadingAndIsToldUntilSeen)
{
    constexpr int Recordings = 12, Each = 500;
    for (const FirstPageCase &c : firstPageCases) {
        SCOPED_TRACE(c.name);
        const QString path = ZOVADBManager::databaseFilePath();
        ZOVADBManager &store = StoreTestAccess::writer();
        ASSERT_TRUE(store.createAllTableNeeded());
        for (int r = 0; r < Recordings; ++r) {
            std::vector<ZOVAHistoryDetailModel> readings(Each);
            for (int i = 0; i < Each; ++i)
                readings[size_t(i)].valueName = QStringLiteral("R%1_%2").arg(r).arg(i);
            ZOVAHistoryModel header;
            header.recordName = QStringLiteral("R%1").arg(r);
            ASSERT_GT(store.addHistoryWithDetails(header, readings), 0);
        }
        StoreService::instance().shutdown();
        ASSERT_TRUE(damageFirstPage(path, c.from));

        QList<StartupProblem> problems = AppDelegate::checkBeforeLaunch();
        QStringList told = storeDamage(problems);
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told.first().contains(QLatin1String(c.reason))) << told.first().toStdString();
        EXPECT_TRUE(told.first().contains(QStringLiteral("holds everything that could still be read")))
            << told.first().toStdString();
        EXPECT_FALSE(told.first().contains(QStringLiteral("could not be read"))) << told.first().toStdString();
        EXPECT_EQ(rowsIn(path, "tb_History"), Recordings);
        EXPECT_EQ(rowsIn(path, "tb_History_detail"), Recordings * Each);

        // Killed before the window showed it: the next start tells it again, once.
        StoreService::instance().shutdown();
        AppDelegate::LaunchOptions options;
        options.problems = AppDelegate::checkBeforeLaunch(&options.checkStoreContents);
        EXPECT_EQ(storeDamage(options.problems), told);
        // The window shows it; the start after says nothing of it.
        alerts.clear();
        launch(options);
        ASSERT_FALSE(alerts.isEmpty());
        EXPECT_TRUE(AlertText::plain(alerts.first().message).contains(told.first()));
        app->applicationWillTerminate();
        app.reset();
        StoreService::instance().shutdown();
        EXPECT_TRUE(storeDamage(AppDelegate::checkBeforeLaunch()).isEmpty());
        EXPECT_EQ(rowsIn(path, "tb_History_detail"), Recordings * Each);

        // The window's check of the new store was cut short: the next case starts afresh.
        StoreService::instance().storeChecked(true);
        StoreService::instance().shutdown();
        for (const QString &name : QDir(AppPaths::documents()).entryList({QStringLiteral("sample.sqlite*")}))
            QFile::remove(QDir(AppPaths::documents()).filePath(name));
        for (const QString &note : {RecordStoreCheck::uncheckedNotePath(), RecordStoreCheck::checkProgressNotePath(),
                                    LateStoreCheck::stampPath()})
            QFile::remove(note);
    }
}

// Another program holds the store locked when the app starts: it is busy, not damaged.
// Nothing is moved or renewed, the user is told once, and the app tries again until the
// store is free, then makes its tables and checks it as usual.
TEST_F(StartupProblemsTest, AStoreHeldByAnotherProgramIsToldAndUsedOnceItIsFree)
{
    const QString path = ZOVADBManager::databaseFilePath();
    // A sound store in the rollback journal, as an older version left it.
    {
        ZOVAHistoryModel header;
        header.recordName = QStringLiteral("theirs");
        ZOVADBManager &store = StoreTestAccess::writer();
        ASSERT_TRUE(store.createAllTableNeeded());
        ASSERT_GT(store.addHistoryWithDetails(header, std::vector<ZOVAHistoryDetailModel>(20)), 0);
        auto db = StoreTestAccess::writer().database();
        ASSERT_EQ(db->stringForQuery(QStringLiteral("PRAGMA journal_mode=DELETE")), QStringLiteral("delete"));
        StoreService::instance().closeConnections();
    }
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const QByteArray before = readFile(path);

    LogCapture log;
    LateStoreCheck::setRetryMs(100);
    AppDelegate::LaunchOptions options;
    options.problems = AppDelegate::checkBeforeLaunch(&options.checkStoreContents);
    ASSERT_EQ(options.problems.size(), 1);
    EXPECT_EQ(options.problems.first().kind, StartupProblem::StoreBusy);
    EXPECT_TRUE(AlertText::plain(options.problems.first().message).contains(QStringLiteral("in use by another program")));
    launch(options);
    EXPECT_TRUE(app->window()->isVisible());
    QTest::qWait(600); // several tries while it is held
    EXPECT_EQ(readFile(path), before);
    EXPECT_TRUE(QDir(AppPaths::documents()).entryList({QStringLiteral("sample.sqlite.damaged-*")}).isEmpty());
    int busyAlerts = 0;
    for (const Alert::Request &alert : std::as_const(alerts))
        busyAlerts += alert.message.contains(QStringLiteral("in use by another program")) ? 1 : 0;
    EXPECT_EQ(busyAlerts, 1);

    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    ASSERT_TRUE(QTest::qWaitFor([] { return QFileInfo::exists(LateStoreCheck::stampPath()); }, Timeout));
    LateStoreCheck::setRetryMs(LateStoreCheck::DefaultRetryMs);
    const auto history = StoreTestAccess::writer().getAllHistory();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history.front().recordName, QStringLiteral("theirs"));
    EXPECT_EQ(StoreTestAccess::writer().database()->stringForQuery(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
    for (const StartupProblem &p : app->startupProblems())
        EXPECT_NE(p.kind, StartupProblem::StoreDamaged);
    // The console says the hold and its end once each at its default level, however many
    // tries there were.
    const QStringList warnings = log.linesOfType(QtWarningMsg);
    EXPECT_EQ(warnings.filter(QStringLiteral("zova.store")).filter(QStringLiteral("in use by another program")).size(), 1)
        << warnings.join(u'\n').toStdString();
    EXPECT_EQ(warnings.filter(QStringLiteral("is free again")).size(), 1) << warnings.join(u'\n').toStdString();
}

// Quitting right after the start stops the whole-file check at once; as it did not finish,
// the next start checks again, and a finished check lets an unchanged file be.
TEST_F(StartupProblemsTest, QuittingStopsTheWholeFileCheckAndTheNextStartChecksAgain)
{
    const QString path = ZOVADBManager::databaseFilePath();
    ZOVADBManager &store = StoreTestAccess::writer();
    ASSERT_TRUE(store.createAllTableNeeded());
    std::vector<ZOVAHistoryDetailModel> readings(200000);
    for (size_t i = 0; i < readings.size(); ++i)
        readings[i].valueName = QStringLiteral("reading %1").arg(i);
    for (int i = 0; i < 4; ++i)
        ASSERT_GT(store.addHistoryWithDetails(ZOVAHistoryModel(), readings), 0);
    StoreService::instance().closeConnections();

    // Stopped at once: it answers nothing, and nothing is remembered.
    std::optional<RecordStoreCheck::Result> result;
    {
        LateStoreCheck first(path);
        QObject::connect(&first, &LateStoreCheck::finished, [&result](const RecordStoreCheck::Result &r) { result = r; });
        first.start(false);
        first.cancel();
        EXPECT_FALSE(first.running());
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(result.has_value());
    EXPECT_FALSE(QFileInfo::exists(LateStoreCheck::stampPath()));

    // The next start checks in full and remembers it; the one after leaves the file be.
    for (int start = 0; start < 2; ++start) {
        LateStoreCheck again(path);
        result.reset();
        QObject::connect(&again, &LateStoreCheck::finished, [&result](const RecordStoreCheck::Result &r) { result = r; });
        again.start(false);
        ASSERT_TRUE(QTest::qWaitFor([&result] { return result.has_value(); }, kEventWaitMs));
        EXPECT_EQ(result->outcome, RecordStoreCheck::Outcome::Sound);
        EXPECT_TRUE(result->contentsChecked);
        EXPECT_TRUE(QFileInfo::exists(LateStoreCheck::stampPath()));
    }

    // The app stops its check on the way out, however far it got; the store stays whole.
    AppDelegate::LaunchOptions options;
    QFile::remove(LateStoreCheck::stampPath());
    options.problems = AppDelegate::checkBeforeLaunch(&options.checkStoreContents);
    ASSERT_TRUE(options.checkStoreContents);
    launch(options);
    app->applicationWillTerminate(); // returns once the check has stopped
    QCoreApplication::processEvents();
    EXPECT_EQ(store.getAllHistory().size(), 4u);
    EXPECT_TRUE(QDir(AppPaths::documents()).entryList({QStringLiteral("sample.sqlite.damaged-*")}).isEmpty());
}

TEST_F(StartupProblemsTest, AnOlderStoreOpensTheWindowFirstAndGetsItsIndexesAfter)
{
    const QString path = ZOVADBManager::databaseFilePath();
    ZOVADBManager &store = StoreTestAccess::writer();
    ASSERT_TRUE(store.createAllTableNeeded(ZOVADBManager::Indexes::TablesOnly));
    ZOVAHistoryModel header;
    header.recordName = QStringLiteral("old");
    ASSERT_GT(store.addHistoryWithDetails(header, std::vector<ZOVAHistoryDetailModel>(30)), 0);
    StoreService::instance().closeConnections();
    ASSERT_TRUE(RecordStoreCheck::indexesMissing(path));

    // Before the window only the header and schema: no index is built and nothing read whole.
    AppDelegate::LaunchOptions options;
    options.problems = AppDelegate::checkBeforeLaunch(&options.checkStoreContents);
    EXPECT_TRUE(options.problems.isEmpty());
    EXPECT_TRUE(options.checkStoreContents);
    EXPECT_TRUE(RecordStoreCheck::indexesMissing(path));
    launch(options);
    EXPECT_TRUE(app->window()->isVisible());
    // Even whether they are missing is asked of the store after the window.
    EXPECT_TRUE(RecordStoreCheck::indexesMissing(path));
    // Then the build on the store's writer, here held back behind a long step of the service's
    // own so that a read is surely asked while it runs: the build is the app's own housekeeping
    // and holds no read, which answers while the writer is still held, from the store as it is,
    // its recording there, the indexes not yet.
    std::promise<void> hold;
    bool released = false;
    const auto release = [&] {
        if (!std::exchange(released, true))
            hold.set_value();
    };
    const auto releaseAtTheEnd = qScopeGuard(release);
    StoreService::instance().writeInSteps(nullptr, {[held = hold.get_future().share()](ZOVADBManager &) { held.wait(); }}, {});
    const auto banner = [&] {
        auto *label = app->window()->findChild<QLabel *>(QStringLiteral("storeProgress"));
        return label && label->isVisible() ? label->text() : QString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !banner().isEmpty(); }, Timeout));
    EXPECT_TRUE(banner().startsWith(QStringLiteral("Preparing the recordings for quick opening"))) << banner().toStdString();
    struct Seen
    {
        int recordings = -1;
        bool indexesMissing = true;
    };
    std::optional<Seen> seen;
    StoreService::instance().read<Seen>(
        app.get(), [](ZOVADBManager &db) { return Seen{int(db.getAllHistory().size()), db.indexesMissing()}; },
        [&seen](Seen s) { seen = s; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.has_value(); }, Timeout)) << "held by the build";
    EXPECT_FALSE(released);
    EXPECT_EQ(seen->recordings, 1);
    EXPECT_TRUE(seen->indexesMissing);
    release();
    // The build still ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !RecordStoreCheck::indexesMissing(path); }, Timeout));
    EXPECT_TRUE(QTest::qWaitFor([&] { return banner().isEmpty(); }, Timeout));
}

TEST_F(StartupProblemsTest, TheAppRunsOnWithAnUnreadableSettingsFile)
{
    const QString path = AppPaths::preferencesFile();
    ASSERT_TRUE(writeFile(path, brokenSettings));
    launch(AppDelegate::LaunchOptions{568, false, AppDelegate::checkBeforeLaunch()});
    ASSERT_FALSE(alerts.isEmpty());
    EXPECT_TRUE(alerts.first().message.contains(QStringLiteral("settings file")));
    EXPECT_TRUE(app->window()->isVisible());
    // Whatever the settings store does with the broken file, the user's bytes survive.
    UserDefaults::standardUserDefaults().setString(QStringLiteral("sample_rate"), QStringLiteral("1"));
    UserDefaults::standardUserDefaults().synchronize();
    EXPECT_EQ(readFile(StartupCheck::unreadableCopyPath(path)), brokenSettings);
}

TEST_F(StartupProblemsTest, ADocumentsFolderThatCannotBeWrittenIsTold)
{
    // A regular file where the folder should be: no file can go in, even for root.
    const QString documents = QDir(AppPaths::home()).filePath(QStringLiteral("Documents"));
    ASSERT_TRUE(writeFile(documents, "not a folder"));
    launch(AppDelegate::LaunchOptions{568, false, AppDelegate::checkBeforeLaunch()});
    ASSERT_FALSE(app->startupProblems().isEmpty());
    EXPECT_EQ(app->startupProblems().first().kind, StartupProblem::DocumentsUnwritable);
    ASSERT_FALSE(alerts.isEmpty());
    EXPECT_TRUE(alerts.first().message.contains(QStringLiteral("documents folder")));
    EXPECT_TRUE(app->window()->isVisible());
    EXPECT_EQ(readFile(documents), QByteArray("not a folder"));
}

TEST_F(StartupProblemsTest, AReadOnlyDocumentsFolderIsTold)
{
    const QString documents = AppPaths::documents();
    ASSERT_TRUE(QFile::setPermissions(documents, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    std::optional<StartupProblem> problem;
    {
        WithoutFileOverride restricted;
        if (restricted.ok())
            problem = StartupCheck::checkDocuments(documents);
    }
    QFile::setPermissions(documents, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!problem && ::geteuid() == 0)
        GTEST_SKIP() << "running as root and cannot drop CAP_DAC_OVERRIDE";
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->kind, StartupProblem::DocumentsUnwritable);
}

// A full disk: an empty file still fits, bytes do not. The settings file and Documents (where
// the store lives or would be made) are both told in the start-up report, and a setting
// that fails to save later is told once more, not once per change.
TEST_F(StartupProblemsTest, AFullDiskAtStartIsTold)
{
    launch(AppDelegate::LaunchOptions{568, false, AppDelegate::checkBeforeLaunch()});
    // The launch's own writes (the store's tables and upkeep, the screens' settings) have
    // ended: the limit holds for every thread of this process, so the full disk below meets
    // the settings alone, not a table or index the store is still making.
    ASSERT_TRUE(QTest::qWaitFor([] { return StoreService::instance().upkeep().step() == StoreUpkeep::Step::Done; },
                                kEventWaitMs));
    StoreService::instance().waitForPendingWork();
    ASSERT_TRUE(UserDefaults::standardUserDefaults().synchronize());
    QCoreApplication::processEvents();
    alerts.clear();
    {
        FileSizeLimit full(0);
        ASSERT_TRUE(full.ok());
        UserDefaults::standardUserDefaults().setString(QStringLiteral("sample_rate"), QStringLiteral("2"));
        UserDefaults::standardUserDefaults().setString(QStringLiteral("sample_size"), QStringLiteral("9"));
        // Written on the settings' own thread: waited for while the disk is still full.
        EXPECT_FALSE(UserDefaults::standardUserDefaults().synchronize());
    }
    QCoreApplication::processEvents();
    // Named on failure: which part of the app told the full disk too.
    QStringList told;
    for (const Alert::Request &a : alerts)
        told << a.message;
    ASSERT_EQ(alerts.size(), 1) << told.join(u'\n').toStdString();
    EXPECT_TRUE(alerts.first().message.contains(QStringLiteral("could not be saved"))) << alerts.first().message.toStdString();
    EXPECT_TRUE(AlertText::plain(alerts.first().message).contains(UserDefaults::standardUserDefaults().fileName()));
    // The whole path as one unit that breaks only at its separators, never elided.
    EXPECT_TRUE(alerts.first().message.contains(
        AlertText::path(QDir::toNativeSeparators(UserDefaults::standardUserDefaults().fileName()))))
        << alerts.first().message.toStdString();

    for (const bool settingsPresent : {false, true}) {
        SCOPED_TRACE(settingsPresent ? "settings file present" : "first start");
        TestHome home;
        const QString settings = AppPaths::preferencesFile();
        if (settingsPresent) {
            ASSERT_TRUE(writeFile(settings, "[General]\nsample_rate=2\n"));
        }
        QList<StartupProblem> problems;
        {
            FileSizeLimit full(1024);
            problems = AppDelegate::checkBeforeLaunch();
        }
        ASSERT_EQ(problems.size(), 2);
        // Settings and the outbox of recordings in progress alike: one problem for both.
        EXPECT_EQ(problems[0].kind, StartupProblem::LibraryUnwritable);
        EXPECT_TRUE(AlertText::plain(problems[0].message).contains(AppPaths::library()));
        EXPECT_EQ(problems[1].kind, StartupProblem::DocumentsUnwritable);
        EXPECT_TRUE(AlertText::plain(problems[1].message).contains(AppPaths::documents()));
        EXPECT_TRUE(QDir(AppPaths::documents()).entryList(QDir::Files | QDir::Hidden).isEmpty()); // no probe left
    }
}

// A settings file its owner may neither read nor write: one alert and one console line say
// both, in either language; the start's own settings writes and a change made later tell it
// neither again.
TEST_F(StartupProblemsTest, ASettingsFileThatCanBeNeitherReadNorWrittenIsToldOnce)
{
    const QString path = UserDefaults::standardUserDefaults().fileName();
    ASSERT_EQ(path, AppPaths::preferencesFile());
    const QByteArray mode0 = QFile::encodeName(path);
    const struct
    {
        const char *language;
        const char *says;
    } cases[] = {{"en", "can be neither read nor written"}, {"zh-Hans", "既无法读取也无法写入"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        alerts.clear();
        ASSERT_TRUE(writeFile(path, "[General]\nsample_rate=2\n"));
        ASSERT_EQ(::chmod(mode0.constData(), 0), 0);
        LogCapture log;
        bool restricted = false;
        {
            WithoutFileOverride noOverride;
            restricted = noOverride.ok();
            if (restricted) {
                I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(c.language));
                const QList<StartupProblem> problems = AppDelegate::checkBeforeLaunch();
                I18NDriver::defaultDriver().reset();
                launch(AppDelegate::LaunchOptions{568, false, problems});
                UserDefaults::standardUserDefaults().setString(QStringLiteral("sample_rate"), QStringLiteral("5"));
                // Written on the settings' own thread: done before the file's mode is given back.
                UserDefaults::standardUserDefaults().synchronize();
                QCoreApplication::processEvents();
                app.reset();
            }
        }
        ASSERT_EQ(::chmod(mode0.constData(), 0600), 0);
        if (!restricted)
            GTEST_SKIP() << "running as root and cannot drop CAP_DAC_OVERRIDE";
        QStringList told;
        for (const Alert::Request &alert : std::as_const(alerts)) {
            if (AlertText::plain(alert.message).contains(path))
                told << AlertText::plain(alert.message);
        }
        ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
        EXPECT_TRUE(told.first().contains(QString::fromUtf8(c.says))) << told.first().toStdString();
        QStringList lines;
        for (const QString &line : log.linesOfType(QtWarningMsg)) {
            if (line.contains(path))
                lines << line;
        }
        ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines.first().contains(QStringLiteral("can be neither read nor written"))) << lines.first().toStdString();
    }
}

// A Library the user cannot write: one alert names what is not kept (settings, and a
// recording in progress until it is saved), on one console line; changing settings later
// tells it neither again nor on the console.
TEST_F(StartupProblemsTest, AReadOnlyLibraryIsToldOnceWithWhatIsNotKept)
{
    const QString library = AppPaths::library();
    // The folders in it too, where an earlier step of the fixture made them.
    const QStringList folders{library, QFileInfo(AppPaths::preferencesFile()).absolutePath(), StoreService::keptSavesFolder()};
    const auto setWritable = [&folders](bool writable) {
        for (const QString &folder : folders)
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                              | (writable ? QFileDevice::WriteOwner : QFileDevice::Permissions()));
    };
    setWritable(false);
    LogCapture log;
    bool restricted = false;
    {
        WithoutFileOverride noOverride;
        restricted = noOverride.ok();
        if (restricted) {
            launch(AppDelegate::LaunchOptions{568, false, AppDelegate::checkBeforeLaunch()});
            for (int i = 0; i < 5; ++i)
                UserDefaults::standardUserDefaults().setString(QStringLiteral("sample_rate"), QString::number(i + 1));
            QCoreApplication::processEvents();
        }
    }
    setWritable(true);
    // The recordings in progress lie under the folder told: a refusal there is not told again.
    const bool outboxCovered = UnwritableFolders::covers(StoreService::keptSavesFolder());
    UnwritableFolders::clear();
    if (!restricted)
        GTEST_SKIP() << "running as root and cannot drop CAP_DAC_OVERRIDE";
    EXPECT_TRUE(outboxCovered);
    ASSERT_FALSE(app->startupProblems().isEmpty());
    EXPECT_EQ(app->startupProblems().first().kind, StartupProblem::LibraryUnwritable);
    QStringList told;
    for (const Alert::Request &alert : std::as_const(alerts)) {
        if (alert.message.contains(QStringLiteral("ettings")))
            told << AlertText::plain(alert.message);
    }
    ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
    EXPECT_TRUE(told.first().contains(library)) << told.first().toStdString();
    EXPECT_TRUE(told.first().contains(QStringLiteral("recording in progress"))) << told.first().toStdString();
    QStringList lines;
    for (const QString &line : log.linesOfType(QtWarningMsg)) {
        if (line.contains(QStringLiteral("ettings")))
            lines << line;
    }
    EXPECT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
}

// The store can still fail to get its tables after the checks passed (the disk filled in
// between, something took its place): the start-up report says so, not only the console.
TEST_F(StartupProblemsTest, AStoreThatGetsNoTablesAtLaunchIsTold)
{
    const QList<StartupProblem> checked = AppDelegate::checkBeforeLaunch();
    const QString store = ZOVADBManager::databaseFilePath();
    QFile::remove(store);
    ASSERT_TRUE(QDir().mkpath(store));
    launch(AppDelegate::LaunchOptions{568, false, checked});
    // The window is up at once; the store's answer comes after it.
    EXPECT_TRUE(app->window()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.isEmpty() && alerts.last().message.contains(QStringLiteral("tables")); },
                                Timeout));
    const QString message = AlertText::plain(alerts.last().message);
    EXPECT_TRUE(message.contains(store)) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("its tables cannot be created"))) << message.toStdString();
    // Once: found while the launch was under way, it is told in the start-up report alone.
    StoreService::instance().waitForPendingWork();
    QCoreApplication::processEvents();
    EXPECT_EQ(std::count_if(alerts.cbegin(), alerts.cend(),
                            [](const Alert::Request &a) { return a.message.contains(QStringLiteral("tables")); }),
              1);
}

// Copies a killed export or cloud upload left behind go at the next start; a user's file
// never does, nor a file of our naming written since this process began.
TEST_F(StartupProblemsTest, AStartRemovesTemporaryCopiesOfKilledRuns)
{
    const QString documents = AppPaths::documents();
    const QString temporary = AppPaths::temporary();
    const QDateTime killedRun = QDateTime::currentDateTime().addSecs(-3600);
    // A killed cloud upload's hidden copy: this machine's, of a process that has ended.
    const QString cloud = UbiquityContainer::configuredFolder();
    const QString ownUpload = QFileInfo(UnfinishedUploads::pattern(cloud)).fileName();
    const QString machine = ownUpload.section(QLatin1Char('-'), 1, 1).section(QLatin1Char('p'), 0, 0);
    const QString otherMachine = machine == QLatin1String("00000000") ? QStringLiteral("11111111") : QStringLiteral("00000000");
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForStarted(kEventWaitMs));
    const QString deadPid = QString::number(ended.processId());
    ASSERT_TRUE(ended.waitForFinished(kEventWaitMs));
    const struct
    {
        QString path;
        bool old;
        bool removed;
    } files[] = {
        {documents + "/.vuz_history-a1B2c3.csv", true, true},
        {documents + "/.vuz_project-Zz9Yy8.csv", true, true},
        {temporary + "/snapshot-Qw3rTy.sqlite", true, true},
        {temporary + "/download-Qw3rTy.sqlite", true, true},
        {temporary + "/download-Qw3rTy.sqlite-wal", true, true},
        {temporary + "/restore-Qw3rTy.sqlite-journal", true, true},
        {temporary + "/unpack-AbCdEf/3", true, true},
        {documents + "/vuz_hisoty.csv", true, false},          // the visible exports
        {documents + "/vuz_project.csv", true, false},
        {documents + "/.vuz_history-notes.csv", true, false},  // not our pattern
        {documents + "/.vuz_history-a1B2c3.csv.bak", true, false},
        {documents + "/snapshot-Qw3rTy.sqlite", true, false},  // our name, another place
        {documents + "/.vuz_history-n3wR5n.csv", false, false}, // this run's
        // An earlier version's web login data (session cookie, cached token) goes whatever its age.
        {AppPaths::library() + "/WebEngine/Default/Cookies", false, true},
        {AppPaths::library() + "/WebEngine/Default/Cache/data_1", true, true},
        // The cloud folder: ours whatever their age; another computer's only once old.
        {cloud + "/.sample.sqlite.upload-" + machine + "p" + deadPid + "-a1B2c3", false, true},
        {cloud + "/.sample.sqlite.upload-" + machine + "p" + deadPid + "-a1B2c3-journal", false, true},
        {cloud + "/.sample.sqlite.upload-" + otherMachine + "p" + deadPid + "-c1B2c3", false, false},
        {cloud + "/sample.sqlite", true, false},
    };
    for (const auto &f : files) {
        ASSERT_TRUE(writeFile(f.path, "copy"));
        if (f.old) {
            QFile file(f.path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(killedRun, QFileDevice::FileModificationTime));
        }
    }
    // The staging folder itself must look old too.
    {
        const QByteArray folder = QFile::encodeName(temporary + "/unpack-AbCdEf");
        const struct utimbuf old{killedRun.toSecsSinceEpoch(), killedRun.toSecsSinceEpoch()};
        ASSERT_EQ(::utime(folder.constData(), &old), 0);
    }
    AppDelegate::checkBeforeLaunch();
    for (const auto &f : files) {
        EXPECT_EQ(QFile::exists(f.path), !f.removed) << f.path.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(temporary + "/unpack-AbCdEf"));
    EXPECT_FALSE(QFileInfo::exists(AppPaths::library() + "/WebEngine"));
}

// ---- The zova binary itself.

struct BinaryCase
{
    const char *name;
    std::function<bool(const QString &home)> prepare;
    const char *said; // a line the app must print
    QStringList arguments = {};
};

TEST_F(StartupProblemsTest, TheBinaryStartsAndSaysWhatIsWrong)
{
    const QList<BinaryCase> cases = {
        {"no meter", [](const QString &) { return true; }, "No meter is configured"},
        {"unreadable settings",
         [](const QString &home) { return writeFile(home + QStringLiteral("/Library/Preferences/zova.ini"), brokenSettings); },
         "cannot be read"},
        {"documents not writable",
         [](const QString &home) { return writeFile(home + QStringLiteral("/Documents"), "x"); },
         "cannot be written"},
        {"damaged record store",
         [](const QString &home) {
             return writeFile(home + QStringLiteral("/Documents/sample.sqlite"), randomBytes(5000, 3));
         },
         "is damaged"},
        {"malformed --meter among good ones", [](const QString &) { return true; }, "ignoring --meter",
         {QStringLiteral("--meter"), QStringLiteral("/dev/ttyUSB0")}},
    };
    for (const BinaryCase &c : cases) {
        QTemporaryDir home;
        ASSERT_TRUE(c.prepare(home.path())) << c.name;
        const QString shot = home.filePath(QStringLiteral("shot.png"));
        QProcess zova;
        zova.setProcessEnvironment(appEnvironment(home.path()));
        zova.start(QStringLiteral(ZOVA_APP_BINARY),
                   QStringList{QStringLiteral("--screenshot"), shot, QStringLiteral("--screenshot-after"),
                               QStringLiteral("0.3")} + c.arguments);
        ASSERT_TRUE(zova.waitForFinished(kEventWaitMs)) << c.name;
        const QString output = QString::fromLocal8Bit(zova.readAllStandardError());
        EXPECT_EQ(zova.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(zova.exitCode(), 0) << c.name << "\n" << output.toStdString();
        EXPECT_TRUE(output.contains(QLatin1String(c.said))) << c.name << "\n" << output.toStdString();
        const QImage image(shot);
        EXPECT_FALSE(image.isNull()) << c.name;
        EXPECT_GE(image.height(), 568) << c.name;
    }
}

// The binary on a store whose first page is damaged: every reading of the leaf pages nothing
// touched is in the new store, and the start says so; killed once the file is aside, the next
// start finishes the renewal or tells the one done.
TEST_F(StartupProblemsTest, TheBinaryKeepsEveryReadingOfAStoreWhoseFirstPageIsDamaged)
{
    constexpr int Recordings = 20, Each = 1000;
    const struct
    {
        const char *name;
        qint64 from;
        bool killed;
    } cases[] = {
        {"overwritten after its header", 100, false},
        {"overwritten whole", 0, false},
        {"overwritten whole, the start killed once the file is aside", 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("Documents"))));
        const QString path = home.filePath(QStringLiteral("Documents/sample.sqlite"));
        ASSERT_TRUE(RecordStoreCheck::createFreshStore(path));
        {
            sqlite3 *db = nullptr;
            ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
            const QByteArray fill =
                "PRAGMA journal_mode=WAL; BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < "
                + QByteArray::number(Recordings)
                + ") INSERT INTO tb_History(historyRecordID, recordName, recordCount) SELECT i, 'R' || i, '"
                + QByteArray::number(Each) + "' FROM n; WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n "
                + "WHERE i < " + QByteArray::number(Recordings * Each - 1)
                + ") INSERT INTO tb_History_detail(recordNumble, value, valueName, historyRecordID, engineerID, "
                  "engineerRecordID) SELECT i, i * 0.5, 'r_' || i, i / "
                + QByteArray::number(Each) + " + 1, -1, -1 FROM n; COMMIT;";
            EXPECT_EQ(sqlite3_exec(db, fill.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
            sqlite3_close(db);
        }
        ASSERT_TRUE(damageFirstPage(path, c.from));
        const auto run = [&](const QString &seconds, bool killOnceAside) {
            QProcess zova;
            zova.setProcessEnvironment(appEnvironment(home.path()));
            zova.start(QStringLiteral(ZOVA_APP_BINARY),
                       {QStringLiteral("--screenshot"), home.filePath(QStringLiteral("shot.png")),
                        QStringLiteral("--screenshot-after"), seconds});
            EXPECT_TRUE(zova.waitForStarted(kEventWaitMs));
            QByteArray output;
            if (killOnceAside) {
                QDeadlineTimer deadline(60000);
                while (!output.contains("was kept as") && !deadline.hasExpired() && zova.state() == QProcess::Running) {
                    zova.waitForReadyRead(100);
                    output += zova.readAllStandardError();
                }
                EXPECT_TRUE(output.contains("was kept as")) << output.toStdString();
                zova.kill();
            }
            EXPECT_TRUE(zova.waitForFinished(kEventWaitMs));
            return QString::fromLocal8Bit(output + zova.readAllStandardError());
        };
        if (c.killed)
            run(QStringLiteral("30"), true);
        const QString output = run(QStringLiteral("0.3"), false);
        EXPECT_TRUE(output.contains(QStringLiteral("holds everything that could still be read"))) << output.toStdString();
        EXPECT_FALSE(output.contains(QStringLiteral("could not be read."))) << output.toStdString();
        EXPECT_EQ(rowsIn(path, "tb_History"), Recordings);
        EXPECT_EQ(rowsIn(path, "tb_History_detail"), Recordings * Each);
        const QStringList kept = QDir(home.filePath(QStringLiteral("Documents")))
                                     .entryList({QStringLiteral("sample.sqlite.damaged-*")})
                                     .filter(QRegularExpression(QStringLiteral("damaged-[0-9-]+$")));
        EXPECT_EQ(kept.size(), 1) << kept.join(u' ').toStdString();
    }
}

TEST_F(StartupProblemsTest, TheBinaryRefusesBadArguments)
{
    struct Case
    {
        QStringList arguments;
        const char *said;
    };
    const QList<Case> cases = {
        {{"--screen", "600"}, "480 or 568"},
        {{"--no-such-option"}, "no-such-option"},
    };
    for (const Case &c : cases) {
        QProcess zova;
        zova.start(QStringLiteral(ZOVA_APP_BINARY), c.arguments);
        ASSERT_TRUE(zova.waitForFinished(kEventWaitMs));
        EXPECT_EQ(zova.exitCode(), 2) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(QString::fromLocal8Bit(zova.readAllStandardError()).contains(QLatin1String(c.said)))
            << c.arguments.join(' ').toStdString();
    }
}

TEST(AppOptionsTest, ParsesMetersScreenAndDeveloperOptions)
{
    const AppOptions options = AppOptions::parse(
        {"zova", "--meter", "/dev/rfcomm0@VK-7370", "--meter", "/dev/pts/3@VK-7380", "--screen", "480", "--link-test",
         "--screenshot", "/tmp/x.png", "--screenshot-after", "1.5", "--verbose"});
    EXPECT_TRUE(options.errors.isEmpty()) << options.errors.join('\n').toStdString();
    EXPECT_TRUE(options.verbose);
    ASSERT_EQ(options.meters.size(), 2);
    EXPECT_EQ(options.meters.at(0), (MeterConfig{"/dev/rfcomm0", "VK-7370", {}}));
    EXPECT_EQ(options.meters.at(1).name, QStringLiteral("VK-7380"));
    EXPECT_EQ(options.screenHeight, 480);
    EXPECT_TRUE(options.linkTest);
    EXPECT_EQ(options.screenshotPath, QStringLiteral("/tmp/x.png"));
    EXPECT_DOUBLE_EQ(options.screenshotAfterSeconds, 1.5);

    const AppOptions plain = AppOptions::parse({"zova"});
    EXPECT_TRUE(plain.errors.isEmpty());
    EXPECT_TRUE(plain.meters.isEmpty());
    EXPECT_EQ(plain.screenHeight, 568);
    EXPECT_FALSE(plain.linkTest);
    EXPECT_FALSE(plain.verbose);

    // A malformed meter entry is skipped with a warning; the good ones stay.
    const AppOptions mixed = AppOptions::parse({"zova", "--meter", "@VK-7370", "--meter", "/dev/pts/3@VK-7380",
                                                "--meter", "/dev/ttyUSB0", "--meter", "@"});
    EXPECT_TRUE(mixed.errors.isEmpty());
    EXPECT_EQ(mixed.warnings.size(), 3);
    ASSERT_EQ(mixed.meters.size(), 1);
    EXPECT_EQ(mixed.meters.first(), (MeterConfig{"/dev/pts/3", "VK-7380", {}}));

    for (const QStringList &bad : {QStringList{"zova", "--screen", "abc"},
                                   QStringList{"zova", "--screenshot-after", "-1"}, QStringList{"zova", "extra"}})
        EXPECT_EQ(AppOptions::parse(bad).errors.size(), 1) << bad.join(' ').toStdString();
}

} // namespace
