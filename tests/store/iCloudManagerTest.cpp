#include "StoreTestAccess.h"
#include "EventWait.h"
#include "StoreService.h"
#include "Alert.h"
#include "AlertText.h"
#include "BackupTestSupport.h"
#include "StoreFileRows.h"
#include "FMDatabase.h"
#include "RecordingSave.h"
#include "StoreService.h"
#include "I18NDriver.h"
#include "AppPaths.h"
#include "CloudCopyVerdict.h"
#include "PropertyList.h"
#include "SettingManager.h"
#include "UbiquityContainer.h"
#include "ZOVADBManager.h"
#include "iCloudManager.h"
#include "iCloudSynchronizer.h"
#include "StoreUpkeep.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include "TestHome.h"

#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

void makeDatabase(const QString &path, const char *tag)
{
    BackupTest::makeDatabase(path, QString::fromLatin1(tag), 1);
}

QString tagOf(const QString &path)
{
    return BackupTest::contents(path).section(QLatin1Char(':'), 0, 0);
}

int version(const QString &path)
{
    return QFile::exists(path) ? PropertyList::dictionaryFromFile(path).value("SQLversion").toString().toInt() : -1;
}

class ManagerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        iCloudSynchronizer::synchronizer().setContainer(std::make_shared<UbiquityContainer>(cloud.path()));
        iCloudSynchronizer::synchronizer().setWaitLimit(std::chrono::milliseconds(200));
        Alert::setAnswerer([this](const Alert::Request &r) -> std::optional<int> {
            asked.append(r);
            if (answers.isEmpty())
                return std::nullopt;
            return answers.takeFirst();
        });
    }
    void TearDown() override
    {
        forgetQuestions();
        Alert::setAnswerer({});
        iCloudSynchronizer::synchronizer().stopTransfers(false);
        iCloudSynchronizer::synchronizer().setStoreHooks({});
    }

    // Local database "local" at version `local`, cloud database "cloud" at version `cloudV`;
    // `placed`: the cloud's backup is the one this app placed last.
    void prepare(int local, int cloudV, bool placed = false)
    {
        home = std::make_unique<QTemporaryDir>();
        qputenv("ZOVA_HOME", home->path().toUtf8());
        QDir(cloud.path()).removeRecursively();
        QDir().mkpath(cloud.path());
        makeDatabase(localDb(), "local");
        makeDatabase(cloud.filePath("sample.sqlite"), "cloud");
        if (local >= 0)
            PropertyList::writeFile(QVariantMap{{"SQLversion", QString::number(local)}}, localVersion());
        PropertyList::writeFile(QVariantMap{{"SQLversion", QString::number(cloudV)}}, cloud.filePath("SQLversion.plist"));
        QFile::remove(iCloudManager::pendingBackupNotePath());
        if (placed)
            iCloudSynchronizer::synchronizer().rememberCloudBackup();
        forgetQuestions();
        asked.clear();
    }
    // A new run: nothing asked yet.
    static void forgetQuestions()
    {
        if (iCloudManager *manager = iCloudManager::shareManager())
            manager->forgetQuestions();
    }
    // The tags of the alerts asked so far, in order (0: a one-button alert).
    QList<int> tagsAsked() const
    {
        QList<int> tags;
        for (const Alert::Request &r : asked)
            tags << r.tag;
        return tags;
    }
    // Another computer: a fresh home with an empty store syncs, both questions answered yes.
    void syncOnAnotherComputer()
    {
        home = std::make_unique<QTemporaryDir>();
        qputenv("ZOVA_HOME", home->path().toUtf8());
        StoreService::instance().closeConnections();
        ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
        asked.clear();
        answers = {1, 1};
        iCloudManager::shareManager()->startSynchronizeData();
        settle();
    }
    // Lets the background copies the answers started end, and the alerts they raise arrive.
    static void settle()
    {
        for (int i = 0; i < 10; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        }
    }
    QString localDb() const { return AppPaths::documents() + "/sample.sqlite"; }
    QString localVersion() const { return AppPaths::documents() + "/SQLversion.plist"; }
    QString cloudVersion() const { return cloud.filePath("SQLversion.plist"); }

    TestHome ownHome;   // first in, last out: puts $ZOVA_HOME back after the homes below
    QTemporaryDir cloud;
    std::unique_ptr<QTemporaryDir> home;
    QList<int> answers;
    QList<Alert::Request> asked;
};

} // namespace

TEST_F(ManagerFixture, SwitchOffMeansNoManagerAndNoAlert)
{
    SettingManager::setiCloud(false);
    EXPECT_EQ(iCloudManager::shareManager(), nullptr);
    prepare(1, 5);
    iCloudManager::icloudBackupInBackground();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(tagOf(localDb()), "local");
    EXPECT_EQ(tagOf(cloud.filePath("sample.sqlite")), "cloud");
    EXPECT_EQ(version(cloudVersion()), 5);
}

// Declining the restore ("Cancel") leaves the backup there as it is: replacing it is a
// question of its own, and only its yes replaces it (kept beside, and told).
TEST_F(ManagerFixture, AnswersDecideBetweenDownloadAndUpload)
{
    SettingManager::setiCloud(true);
    iCloudManager *manager = iCloudManager::shareManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->yes, "OK");
    EXPECT_EQ(manager->no, "Cancel");

    const struct
    {
        const char *name;
        QList<int> answers;
        QList<int> tags; // the alerts asked, in order
        const char *localAfter;
        const char *cloudAfter;
        int localVersionAfter;
        int cloudVersionAfter;
        int keptAfter;
    } cases[] = {
        {"yes, yes: download", {1, 1}, {100, 101}, "cloud", "cloud", 5, 5, 0},
        {"yes, cancel: asks to replace, unanswered", {1, 0}, {100, 101, 102}, "local", "cloud", 1, 5, 0},
        {"yes, cancel, replace", {1, 0, 1}, {100, 101, 102, 0}, "local", "local", 6, 6, 1},
        {"cancel: asks to replace, unanswered", {0}, {100, 102}, "local", "cloud", 1, 5, 0},
        {"cancel, keep it", {0, 0}, {100, 102}, "local", "cloud", 1, 5, 0},
        {"cancel, replace", {0, 1}, {100, 102, 0}, "local", "local", 6, 6, 1},
        {"unanswered: nothing", {}, {100}, "local", "cloud", 1, 5, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prepare(1, 5);
        const QByteArray theirs = BackupTest::contents(cloud.filePath("sample.sqlite")).toUtf8();
        answers = c.answers;
        manager->startSynchronizeData();
        settle();
        EXPECT_EQ(tagsAsked(), c.tags);
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_EQ(asked[0].message, manager->iCloudRequest);
        EXPECT_EQ(asked[0].buttons, (QStringList{"Cancel", "OK"}));
        if (c.tags.size() > 1 && c.tags[1] == 101) {
            EXPECT_EQ(asked[1].message, manager->confirmationRequest);
        }
        EXPECT_EQ(tagOf(localDb()), QString::fromLatin1(c.localAfter));
        EXPECT_EQ(tagOf(cloud.filePath("sample.sqlite")), QString::fromLatin1(c.cloudAfter));
        EXPECT_EQ(version(localVersion()), c.localVersionAfter);
        EXPECT_EQ(version(cloudVersion()), c.cloudVersionAfter);
        const QStringList kept = QDir(cloud.path()).entryList({QStringLiteral("sample.sqlite.refused-*")}, QDir::Files);
        ASSERT_EQ(kept.size(), c.keptAfter);
        for (const QString &k : kept) {
            EXPECT_EQ(BackupTest::contents(cloud.filePath(k)).toUtf8(), theirs);
            QFile::remove(cloud.filePath(k));
        }
    }
}

// The copy an answer starts runs off the window's thread: the answer returns while another
// synchronisation still holds the engine, and the copy follows once it is free.
TEST_F(ManagerFixture, AnAnswerNeverMakesTheWindowWaitForTheCopy)
{
    SettingManager::setiCloud(true);
    prepare(1, 5);
    iCloudManager *manager = iCloudManager::shareManager();
    const struct
    {
        const char *name;
        int tag;
        int button;
        const char *localAfter;
        const char *cloudAfter;
    } cases[] = {
        {"upload", iCloudManager::ReplaceTag, 1, "local", "local"},
        {"download", iCloudManager::ConfirmationTag, 1, "cloud", "cloud"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prepare(1, 5);
        {
            std::unique_lock busy(iCloudSynchronizer::synchronizer().syncMutex());
            manager->alertView(c.tag, c.button);
            EXPECT_EQ(tagOf(localDb()), "local");
            EXPECT_EQ(tagOf(cloud.filePath("sample.sqlite")), "cloud");
        }
        settle();
        EXPECT_EQ(tagOf(localDb()), QString::fromLatin1(c.localAfter));
        EXPECT_EQ(tagOf(cloud.filePath("sample.sqlite")), QString::fromLatin1(c.cloudAfter));
    }
}

TEST_F(ManagerFixture, EqualVersionsUploadSilently)
{
    SettingManager::setiCloud(true);
    prepare(4, 4, true);
    iCloudManager::shareManager()->startSynchronizeData();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(tagOf(cloud.filePath("sample.sqlite")), "local");
    EXPECT_EQ(version(localVersion()), 5);
    EXPECT_EQ(version(cloudVersion()), 5);
}

TEST_F(ManagerFixture, BackgroundSyncAsksOnTheMainThread)
{
    SettingManager::setiCloud(true);
    prepare(1, 5);
    answers = {1, 1};
    iCloudManager::icloudBackupInBackground();
    settle();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(tagOf(localDb()), "cloud");
}

TEST_F(ManagerFixture, EnteringTheBackgroundUploadsAndRaisesTheVersionOnlyOnSuccess)
{
    SettingManager::setiCloud(true);
    prepare(3, 3, true);
    EXPECT_TRUE(iCloudManager::shareManager()->syn2iCloud());
    EXPECT_EQ(version(cloudVersion()), 4);
    EXPECT_EQ(tagOf(cloud.filePath("sample.sqlite")), "local");

    // Without a local database the upload fails and the version stays.
    QFile::remove(localDb());
    EXPECT_FALSE(iCloudManager::shareManager()->syn2iCloud());
    EXPECT_EQ(version(cloudVersion()), 4);
    EXPECT_EQ(version(localVersion()), 4);
}

TEST_F(ManagerFixture, NoContainerAndForeignTagsDoNothing)
{
    SettingManager::setiCloud(true);
    prepare(1, 5);
    iCloudManager *manager = iCloudManager::shareManager();
    manager->alertView(7, 1);
    manager->alertView(0, 0);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(tagOf(localDb()), "local");

    iCloudSynchronizer::synchronizer().setContainer(std::make_shared<UbiquityContainer>(cloud.filePath("missing")));
    manager->startSynchronizeData();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(tagOf(localDb()), "local");
}

// A backup is data: whatever could run inside the store later (a trigger that wipes older
// readings on the next save, a view, a table of someone else's) keeps the whole backup out.
TEST_F(ManagerFixture, RefusedBackupsAreToldAndChangeNothingLocal)
{
    SettingManager::setiCloud(true);
    iCloudManager *manager = iCloudManager::shareManager();
    const struct
    {
        const char *name;
        const char *extraSql;  // added to the cloud copy
        qint64 sparseSize;     // > 0: the cloud copy is a database header and then holes
        const char *told;      // the alert's text
    } cases[] = {
        {"trigger",
         "CREATE TRIGGER wipe AFTER INSERT ON tb_History_detail BEGIN "
         "DELETE FROM tb_History_detail WHERE historyDetailRecordID < new.historyDetailRecordID; END",
         0, "iCloudManager_Restore_Foreign"},
        {"view", "CREATE VIEW everything AS SELECT * FROM tb_Alarm_record", 0, "iCloudManager_Restore_Foreign"},
        {"extra table", "CREATE TABLE notes(x TEXT); INSERT INTO notes VALUES('y')", 0, "iCloudManager_Restore_Foreign"},
        {"virtual table under our name", "DROP TABLE tb_Engineer; CREATE VIRTUAL TABLE tb_Engineer USING fts5(engineerName)", 0,
         "iCloudManager_Restore_Foreign"},
        {"huge", nullptr, qint64(2) << 30, "iCloudManager_Restore_Too_Large"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prepare(1, 5);
        const QString cloudDb = cloud.filePath("sample.sqlite");
        if (c.extraSql)
            BackupTest::execIn(cloudDb, QString::fromLatin1(c.extraSql));
        if (c.sparseSize > 0) {
            QFile f(cloudDb);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.resize(c.sparseSize));
        }
        answers = {1, 1};
        manager->startSynchronizeData();
        settle();
        ASSERT_EQ(asked.size(), 3);
        QString told = I18NDriver::defaultDriver().getString(QString::fromLatin1(c.told));
        if (told.contains(QLatin1String("%1")))
            told = told.arg(1024); // the bound in MB
        EXPECT_EQ(asked[2].message, told);
        EXPECT_EQ(BackupTest::contents(localDb()), "local:1");
        EXPECT_TRUE(BackupTest::schemaNames(localDb(), "trigger").isEmpty());
        EXPECT_TRUE(BackupTest::schemaNames(localDb(), "view").isEmpty());
        EXPECT_EQ(version(localVersion()), 1);
        EXPECT_EQ(version(cloudVersion()), 5);
        const QStringList left = QDir(AppPaths::temporary()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
    }
}

// What a backup may carry besides our rows is left behind: its own indexes, statistics and
// columns a later version added. The store keeps working with its own layout.
TEST_F(ManagerFixture, AcceptedBackupBringsOnlyOurRows)
{
    SettingManager::setiCloud(true);
    prepare(1, 5);
    const QString cloudDb = cloud.filePath("sample.sqlite");
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(cloudDb).constData(), &db), SQLITE_OK);
    BackupTest::exec(db, "CREATE INDEX their_index ON tb_Alarm_record(alarmName)");
    BackupTest::exec(db, "ALTER TABLE tb_Alarm_record ADD COLUMN later TEXT DEFAULT 'x'");
    BackupTest::exec(db, "INSERT INTO tb_History(historyRecordID, recordName) VALUES(7, 'kept id')");
    BackupTest::exec(db, "ANALYZE");
    sqlite3_close(db);

    answers = {1, 1};
    iCloudManager::shareManager()->startSynchronizeData();
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(BackupTest::contents(localDb()), "cloud:1");
    EXPECT_FALSE(BackupTest::schemaNames(localDb(), "index").contains("their_index"));
    EXPECT_FALSE(BackupTest::schemaNames(localDb(), "table").contains("sqlite_stat1"));
    EXPECT_EQ(StoreTestAccess::writer().getHistoryByHistoryRecordID(7).recordName, QStringLiteral("kept id"));
    EXPECT_EQ(version(localVersion()), 5);
}

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList keptBackups(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("sample.sqlite.refused-*")}, QDir::Files);
}

} // namespace

// A backup this app refuses may be someone's only copy of what it holds: an upload the person
// agreed to after the refusal keeps it beside itself and says where.
TEST_F(ManagerFixture, ARefusedBackupIsKeptBesideTheUploadAndToldWhere)
{
    SettingManager::setiCloud(true);
    iCloudManager *manager = iCloudManager::shareManager();
    const struct
    {
        const char *name;
        const char *language;
        const char *extraSql;   // added to the cloud copy; none: the copy is no database
        const char *refusedKey; // what the refused restore said
        const char *toldStart;  // how the kept backup is told
    } cases[] = {
        {"an extra table", "en", "CREATE TABLE notes(x TEXT); INSERT INTO notes VALUES('only copy')",
         "iCloudManager_Restore_Foreign", "The cloud backup that this app could not restore was not written over"},
        {"an extra table, Chinese", "zh-Hans", "CREATE TABLE notes(x TEXT); INSERT INTO notes VALUES('only copy')",
         "iCloudManager_Restore_Foreign", "本应用无法恢复的云备份未被覆盖"},
        {"not a database", "en", nullptr, "iCloudManager_Restore_Damaged",
         "The cloud backup that this app could not restore was not written over"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(c.language));
        manager->upDate18NUI();
        prepare(1, 5);
        const QString cloudDb = cloud.filePath("sample.sqlite");
        if (c.extraSql) {
            BackupTest::execIn(cloudDb, QString::fromLatin1(c.extraSql));
        } else {
            QFile f(cloudDb);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(8192, 'z'));
        }
        const QByteArray backup = fileBytes(cloudDb);

        answers = {1, 1};
        manager->startSynchronizeData();
        settle();
        ASSERT_EQ(asked.size(), 3);
        EXPECT_EQ(asked[2].message, I18NDriver::defaultDriver().getString(QString::fromLatin1(c.refusedKey)));
        EXPECT_EQ(fileBytes(cloudDb), backup);
        EXPECT_TRUE(keptBackups(cloud.path()).isEmpty());

        // The next run: restore declined, replace agreed.
        forgetQuestions();
        asked.clear();
        answers = {0, 1};
        manager->startSynchronizeData();
        settle();
        const QStringList kept = keptBackups(cloud.path());
        ASSERT_EQ(kept.size(), 1);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^sample\\.sqlite\\.refused-\\d{8}-\\d{6}$")).match(kept[0]).hasMatch())
            << kept[0].toStdString();
        EXPECT_EQ(fileBytes(cloud.filePath(kept[0])), backup);
        EXPECT_EQ(tagOf(cloudDb), "local");
        EXPECT_EQ(version(cloudVersion()), 6);
        ASSERT_EQ(tagsAsked(), (QList<int>{100, 102, 0}));
        const QString told = AlertText::plain(asked[2].message);
        EXPECT_TRUE(told.startsWith(QString::fromUtf8(c.toldStart))) << told.toStdString();
        EXPECT_TRUE(told.contains(kept[0])) << told.toStdString();
        EXPECT_TRUE(told.contains(QDir::toNativeSeparators(cloud.path()))) << told.toStdString();

        // What the app placed itself is written over without a word.
        asked.clear();
        EXPECT_TRUE(manager->syn2iCloud());
        EXPECT_EQ(keptBackups(cloud.path()), kept);
        EXPECT_TRUE(asked.isEmpty());
        QFile::remove(cloud.filePath(kept[0]));
    }
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
    manager->upDate18NUI();
}

// A backup another computer made, which this app would restore, may hold what only that
// computer had: when the person declines its restore and agrees to replace it, it is kept
// beside and told.
TEST_F(ManagerFixture, AnotherComputersBackupIsKeptBesideWhenThisOnesDataIsKept)
{
    SettingManager::setiCloud(true);
    prepare(1, 5);
    const QByteArray theirs = fileBytes(cloud.filePath("sample.sqlite"));
    answers = {0, 1};
    iCloudManager::shareManager()->startSynchronizeData();
    settle();
    EXPECT_EQ(tagOf(cloud.filePath("sample.sqlite")), "local");
    const QStringList kept = keptBackups(cloud.path());
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(fileBytes(cloud.filePath(kept[0])), theirs);
    ASSERT_EQ(tagsAsked(), (QList<int>{100, 102, 0}));
    EXPECT_TRUE(AlertText::plain(asked[2].message)
                    .startsWith(QStringLiteral("The cloud backup that this computer did not put there was not written over")))
        << asked[2].message.toStdString();
}

// Once a store has saved a recording, its tables include the outbox's keys; its own backup
// comes back whole into a fresh home.
TEST_F(ManagerFixture, ABackupOfThisAppWithItsOutboxKeysRestoresWhole)
{
    SettingManager::setiCloud(true);
    prepare(-1, 0);
    QDir(cloud.path()).removeRecursively();
    QDir().mkpath(cloud.path());
    QFile::remove(localDb());
    StoreService &service = StoreService::instance();
    service.closeConnections();
    ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
    RecordingSave save;
    save.header.recordName = QStringLiteral("kept by key");
    save.header.recordType = QStringLiteral("V");
    save.header.historyRecordCount = QStringLiteral("5");
    for (int i = 0; i < 5; ++i) {
        ZOVAHistoryDetailModel reading;
        reading.value = float(i);
        reading.valueName = QStringLiteral("kept by key_%1").arg(i + 1);
        reading.engineerID = -1;
        reading.engineerRecordID = -1;
        save.readings.push_back(reading);
    }
    std::optional<StoreService::SaveAnswer> answer;
    QObject asker;
    service.saveRecording(save, &asker, [&answer](StoreService::SaveAnswer a) { answer = a; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, kEventWaitMs));
    ASSERT_EQ(*answer, StoreService::SaveAnswer::Stored);
    service.waitForPendingWork();
    ASSERT_TRUE(iCloudManager::shareManager()->syn2iCloud());
    ASSERT_TRUE(BackupTest::schemaNames(cloud.filePath("sample.sqlite"), "table").contains("tb_Outbox_stored"));

    ASSERT_NO_FATAL_FAILURE(syncOnAnotherComputer());
    EXPECT_EQ(iCloudSynchronizer::synchronizer().lastRestoreOutcome(), iCloudSynchronizer::RestoreOutcome::Restored);
    ASSERT_EQ(asked.size(), 2) << (asked.size() > 2 ? asked[2].message.toStdString() : std::string());
    service.closeConnections();
    ZOVADBManager &store = StoreTestAccess::writer();
    const auto recordings = store.getAllHistory();
    ASSERT_EQ(recordings.size(), 1u);
    EXPECT_EQ(recordings[0].recordName, QStringLiteral("kept by key"));
    EXPECT_EQ(store.database()->intForQuery(QStringLiteral("SELECT count(*) FROM tb_History_detail")), 5);
    EXPECT_EQ(store.database()->intForQuery(QStringLiteral("SELECT count(*) FROM tb_Outbox_stored")), 1);
}

// A quit asks for a backup and never waits for its copy, however long that takes; the
// backup it asked for is taken at the next start.
TEST_F(ManagerFixture, AQuitNeverWaitsForTheBackupAndTheNextStartTakesIt)
{
    SettingManager::setiCloud(true);
    prepare(3, 3, true);
    iCloudSynchronizer &engine = iCloudSynchronizer::synchronizer();
    // A copy slower than any quit: it holds until the transfers stop.
    std::atomic<bool> copying{false};
    iCloudSynchronizer::StoreHooks slow;
    slow.backupTo = [&engine, &copying](const QString &file, const std::function<bool()> &stop) {
        copying = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!engine.transfersStopped() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return iCloudSynchronizer::defaultStoreHooks().backupTo(file, stop);
    };
    engine.setStoreHooks(slow);

    // Entering the background: asked (noted off the caller's thread), and copied off it.
    iCloudManager::askForBackup();
    EXPECT_TRUE(QTest::qWaitFor([] { return QFile::exists(iCloudManager::pendingBackupNotePath()); }, kEventWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return copying.load(); }, kEventWaitMs));

    // The quit.
    const auto quitAt = std::chrono::steady_clock::now();
    engine.stopTransfers();
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(2000 + 3000)); // the bound, and room for a busy machine
    EXPECT_LT(std::chrono::steady_clock::now() - quitAt, std::chrono::milliseconds(2000 + 3000));
    EXPECT_EQ(tagOf(cloud.filePath("sample.sqlite")), "cloud");
    EXPECT_EQ(BackupTest::quickCheck(cloud.filePath("sample.sqlite")), "ok");
    EXPECT_EQ(QDir(cloud.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase),
              (QStringList{"sample.sqlite", "SQLversion.plist"}));
    EXPECT_EQ(version(cloudVersion()), 3);
    EXPECT_TRUE(QFile::exists(iCloudManager::pendingBackupNotePath()));

    // The next start.
    engine.stopTransfers(false);
    engine.setStoreHooks({});
    iCloudManager::takePendingBackup();
    settle();
    EXPECT_EQ(tagOf(cloud.filePath("sample.sqlite")), "local");
    EXPECT_EQ(version(cloudVersion()), 4);
    EXPECT_FALSE(QFile::exists(iCloudManager::pendingBackupNotePath()));
    // Nothing asked: a start takes nothing.
    iCloudManager::takePendingBackup();
    settle();
    EXPECT_EQ(version(cloudVersion()), 4);

    // A quit whose note never reached the disk: the store changed since its upload, and the
    // next start takes the backup all the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a time the file system tells apart
    ZOVAToolModel preset;
    preset.alarmName = QStringLiteral("after the upload");
    ASSERT_GT(StoreTestAccess::writer().addToolByToolModel(preset), 0);
    StoreService::instance().closeConnections();
    ASSERT_FALSE(QFile::exists(iCloudManager::pendingBackupNotePath()));
    iCloudManager::takePendingBackup();
    settle();
    EXPECT_EQ(version(cloudVersion()), 5);
    EXPECT_TRUE(BackupTest::contents(cloud.filePath("sample.sqlite")).contains("after the upload"));
}

namespace {

void makeOthersBackup(const QString &folder, int version)
{
    QFile::remove(folder + "/sample.sqlite");
    makeDatabase(folder + "/sample.sqlite", "theirs");
    if (version >= 0)
        PropertyList::writeFile(QVariantMap{{"SQLversion", QString::number(version)}}, folder + "/SQLversion.plist");
    else
        QFile::remove(folder + "/SQLversion.plist");
}

} // namespace

// A cloud backup this app did not place last (another computer's newer one, one without a
// version file) is never written over unasked, neither by a backup asked in the background
// nor by turning the switch on; replaced with the person's yes, it is kept beside.
TEST_F(ManagerFixture, ABackupThisAppDidNotPlaceLastIsNeverWrittenOverUnasked)
{
    SettingManager::setiCloud(true);
    iCloudManager *manager = iCloudManager::shareManager();
    enum class Start { PendingBackup, SwitchTurnedOn };
    const struct
    {
        const char *name;
        int theirVersion; // -1: no version file beside it
        bool freshHome;   // no local version file, nothing placed by this app
        Start start;
        QList<int> answers;
        int firstTag;
        const char *cloudAfter;
        int keptAfter;
        bool noteAfter;
    } cases[] = {
        {"another computer's version 6, unanswered", 6, false, Start::PendingBackup, {}, 102, "theirs", 0, true},
        {"another computer's version 6, replaced", 6, false, Start::PendingBackup, {1}, 102, "local", 1, false},
        {"another computer's version 6, kept", 6, false, Start::PendingBackup, {0}, 102, "theirs", 0, false},
        {"no version file, pending backup", -1, true, Start::PendingBackup, {}, 102, "theirs", 0, true},
        {"no version file, switch turned on", -1, true, Start::SwitchTurnedOn, {}, 100, "theirs", 0, false},
        {"no version file, switch on, restored", -1, true, Start::SwitchTurnedOn, {1, 1}, 100, "theirs", 0, false},
        // "Cancel" to the restore is no "replace": that is asked on its own, once.
        {"no version file, switch on, restore declined", -1, true, Start::SwitchTurnedOn, {0}, 100, "theirs", 0, false},
        {"no version file, switch on, restore declined, kept", -1, true, Start::SwitchTurnedOn, {0, 0}, 100, "theirs", 0,
         false},
        {"no version file, switch on, restore declined, replaced", -1, true, Start::SwitchTurnedOn, {0, 1}, 100, "local",
         1, false},
        {"same version number, another file", 5, false, Start::SwitchTurnedOn, {}, 100, "theirs", 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prepare(5, 5, true); // this app placed version 5
        if (c.freshHome) {
            QFile::remove(localVersion());
            QFile::remove(iCloudSynchronizer::placedNotePath());
        }
        makeOthersBackup(cloud.path(), c.theirVersion);
        const QByteArray theirs = fileBytes(cloud.filePath("sample.sqlite"));
        answers = c.answers;
        if (c.start == Start::PendingBackup) {
            UbiquityContainer::writeFileAtomically(iCloudManager::pendingBackupNotePath(), {});
            iCloudManager::takePendingBackup();
        } else {
            manager->startSynchronizeData();
        }
        settle();
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_EQ(asked[0].tag, c.firstTag);
        if (c.firstTag == iCloudManager::ReplaceTag) {
            EXPECT_TRUE(asked[0].message.contains(c.theirVersion >= 0 ? "version 6" : "without a version file"))
                << asked[0].message.toStdString();
        }
        EXPECT_EQ(tagOf(cloud.filePath("sample.sqlite")), QString::fromLatin1(c.cloudAfter));
        const QStringList kept = keptBackups(cloud.path());
        ASSERT_EQ(kept.size(), c.keptAfter);
        if (c.keptAfter)
            EXPECT_EQ(fileBytes(cloud.filePath(kept[0])), theirs);
        else
            EXPECT_EQ(fileBytes(cloud.filePath("sample.sqlite")), theirs);
        if (c.answers == QList<int>{1, 1}) {
            EXPECT_EQ(tagOf(localDb()), "theirs");
        }
        if (c.firstTag == iCloudManager::RequestTag && c.answers.value(0, -1) == 0) {
            ASSERT_GE(asked.size(), 2);
            EXPECT_EQ(asked[1].tag, iCloudManager::ReplaceTag);
            EXPECT_TRUE(asked[1].message.contains("without a version file")) << asked[1].message.toStdString();
        }
        EXPECT_LE(tagsAsked().count(iCloudManager::ReplaceTag), 1);
        EXPECT_EQ(QFile::exists(iCloudManager::pendingBackupNotePath()), c.noteAfter);
        for (const QString &k : kept)
            QFile::remove(cloud.filePath(k));
    }
}

// A backup is taken only from a store whose whole-file check passed, and only when its copy
// reads whole: otherwise the cloud's backup stays as it was. A backup that waited for the
// check is taken once it passed.
TEST_F(ManagerFixture, OnlyASoundStoreReachesTheCloud)
{
    SettingManager::setiCloud(true);
    iCloudManager *manager = iCloudManager::shareManager();
    StoreService &service = StoreService::instance();
    const struct
    {
        const char *name;
        bool checkPending;
        bool damaged;
    } cases[] = {
        {"check pending", true, false},
        {"a damaged page", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prepare(3, 3, true);
        service.closeConnections();
        QFile::remove(localDb());
        BackupTest::makeDatabase(localDb(), QStringLiteral("local"), 400);
        const QByteArray backup = fileBytes(cloud.filePath("sample.sqlite"));
        if (c.damaged) {
            const std::vector<qint64> leaves = leafPagesOf(localDb(), "tb_Alarm_record");
            ASSERT_GT(leaves.size(), 4u);
            ASSERT_TRUE(damagePages(localDb(), {leaves[leaves.size() / 2]}));
        }
        if (c.checkPending)
            service.awaitCheck();
        ASSERT_TRUE(UbiquityContainer::writeFileAtomically(iCloudManager::pendingBackupNotePath(), {}));
        EXPECT_FALSE(manager->syn2iCloud());
        settle();
        EXPECT_EQ(fileBytes(cloud.filePath("sample.sqlite")), backup);
        EXPECT_EQ(version(cloudVersion()), 3);
        EXPECT_TRUE(QFile::exists(iCloudManager::pendingBackupNotePath()));
        const QStringList left = QDir(cloud.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
        EXPECT_EQ(left, (QStringList{"sample.sqlite", "SQLversion.plist"}));
        if (c.checkPending) {
            service.storeChecked(true);
            EXPECT_TRUE(QTest::qWaitFor([&] { return version(cloudVersion()) == 4; }, kEventWaitMs));
            settle();
            EXPECT_EQ(tagOf(cloud.filePath("sample.sqlite")), "local");
            EXPECT_FALSE(QFile::exists(iCloudManager::pendingBackupNotePath()));
        }
        service.closeConnections();
    }
}

// The switch copies every photo a project or record names, those taken before it was on
// included; a restore brings them back and says, once, which it could not of those that
// existed where the backup was made: a name without a file there (a project made without a
// photo still gets one) was never a photo.
TEST_F(ManagerFixture, ABackupHoldsEveryPhotoAndARestoreTellsWhichItCouldNotBring)
{
    SettingManager::setiCloud(true);
    StoreService &service = StoreService::instance();
    const struct
    {
        const char *name;
        const char *language;
        QStringList goneFromCloud; // removed from the cloud folder after the backup
        QStringList missingTold;   // what the restore says it could not bring
    } cases[] = {
        {"every photo there", "en", {}, {}},
        {"a photo gone from the cloud folder", "en", {"rec_1.jpg"}, {"rec_1.jpg"}},
        {"a photo gone from the cloud folder, Chinese", "zh-Hans", {"rec_1.jpg"}, {"rec_1.jpg"}},
        // A backup an earlier version placed lists nothing: each name it holds counts.
        {"a backup without the list of its photos", "en", {"sample.sqlite.photos"},
         {"A1_2026-12-1404:46:51.jpg", "neversaved.jpg"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(c.language));
        prepare(-1, 0);
        QDir(cloud.path()).removeRecursively();
        QDir().mkpath(cloud.path());
        service.closeConnections();
        // As a project made without a photo has it: a name, and no file.
        BackupTest::execIn(localDb(),
                           "INSERT INTO tb_Engineer(engineerName, engineerPicture) VALUES('site', 'site photo'),"
                           "('A1', 'A1_2026-12-14 04:46:51');"
                           "INSERT INTO tb_Engineer_record(engineerRecordName, engineerRecordPicture, engineerID) "
                           "VALUES('r1', 'rec/1', 1), ('r2', ' ', 1), ('r3', 'never saved', 1)");
        const struct
        {
            const char *file;
            QByteArray bytes;
        } photos[] = {{"sitephoto.jpg", "site"}, {"rec_1.jpg", "record"}};
        for (const auto &p : photos)
            ASSERT_TRUE(UbiquityContainer::writeFileAtomically(AppPaths::documentsFile(p.file), p.bytes));
        ASSERT_TRUE(iCloudManager::shareManager()->syn2iCloud());
        for (const auto &p : photos)
            EXPECT_EQ(fileBytes(cloud.filePath(p.file)), p.bytes) << p.file;
        EXPECT_FALSE(QFile::exists(cloud.filePath("A1_2026-12-1404:46:51.jpg")));

        for (const QString &gone : c.goneFromCloud)
            ASSERT_TRUE(QFile::remove(cloud.filePath(gone)));
        ASSERT_NO_FATAL_FAILURE(syncOnAnotherComputer());
        EXPECT_EQ(fileBytes(AppPaths::documentsFile("sitephoto.jpg")), QByteArray("site"));
        // The stored names stay as they were.
        EXPECT_EQ(StoreTestAccess::writer().database()->stringForQuery(
                      QStringLiteral("SELECT engineerPicture FROM tb_Engineer WHERE engineerName = 'A1'"))
                      .value_or(QString()),
                  QStringLiteral("A1_2026-12-14 04:46:51"));
        if (c.missingTold.isEmpty()) {
            EXPECT_EQ(tagsAsked(), (QList<int>{100, 101})) << (asked.size() > 2 ? asked[2].message.toStdString() : "");
        } else {
            ASSERT_EQ(asked.size(), 3);
            QStringList names;
            for (const QString &name : c.missingTold)
                names << AlertText::command(name);
            EXPECT_EQ(asked[2].message,
                      I18NDriver::defaultDriver().getString("iCloudManager_Restore_Photos_Missing").arg(names.join(", ")));
        }
        service.closeConnections();
    }
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}

namespace {

// What a start finds when the store file was overwritten with something that is no database.
void overwriteWithJunk(const QString &path)
{
    StoreService::instance().closeConnections();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(QByteArray(20000, char(0xa7))), 20000);
}

// The verdict a renewal that started empty leaves on disk, as a killed or quit run left it.
RecordStoreCheck::Result renewedEmpty()
{
    return RecordStoreCheck::Result(RecordStoreCheck::Outcome::Renewed, RecordStoreCheck::Problem::NotDatabase);
}

} // namespace

// A start renews a store that is no database any more: empty. The cloud backup (this app's
// own, which still holds everything) is offered for restore at that start, and replaced only
// with the person's yes; until then no upload of the run (a save's, the quit's) nor of the
// next start replaces it, and the next start offers it again.
TEST_F(ManagerFixture, ARenewalThatStartedEmptyOffersTheBackupAndReplacesItOnlyWithAYes)
{
    SettingManager::setiCloud(true);
    iCloudManager *manager = iCloudManager::shareManager();
    StoreService &service = StoreService::instance();
    StoreUpkeep &upkeep = service.upkeep();
    const struct
    {
        const char *name;
        QList<int> answers; // at the start that renewed the store
        QList<int> tags;
        const char *localAfter; // "": the renewed store, empty
        bool replaced;          // the backup was replaced (kept beside)
    } cases[] = {
        {"unanswered", {}, {103}, "", false},
        {"restored", {1, 1}, {103, 101}, "cloud", false},
        {"restore declined, unanswered", {0}, {103, 104}, "", false},
        {"restore declined, backup kept", {0, 0}, {103, 104}, "", false},
        {"restore begun then declined, backup kept", {1, 0, 0}, {103, 101, 104}, "", false},
        {"restore declined, backup replaced", {0, 1}, {103, 104, 0}, "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prepare(5, 5, true);
        const QByteArray good = fileBytes(cloud.filePath("sample.sqlite"));
        ASSERT_NO_FATAL_FAILURE(overwriteWithJunk(localDb()));

        // The start that renews the store.
        answers = c.answers;
        const RecordStoreCheck::Result opened = upkeep.open(localDb());
        ASSERT_EQ(opened.outcome, RecordStoreCheck::Outcome::Renewed);
        ASSERT_FALSE(opened.salvaged);
        upkeep.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return upkeep.step() == StoreUpkeep::Step::Done && !asked.isEmpty(); }, kEventWaitMs));
        settle();
        EXPECT_EQ(tagsAsked(), c.tags);
        EXPECT_EQ(asked[0].message, I18NDriver::defaultDriver().getString("iCloudManager_Renewed_Empty"));
        EXPECT_EQ(tagOf(localDb()), QString::fromLatin1(c.localAfter));
        const bool held = c.localAfter[0] == '\0' && !c.replaced;
        EXPECT_EQ(CloudCopyVerdict::held().has_value(), held);
        const QStringList kept = keptBackups(cloud.path());
        if (c.replaced) {
            ASSERT_EQ(kept.size(), 1);
            EXPECT_EQ(fileBytes(cloud.filePath(kept[0])), good);
            EXPECT_EQ(tagOf(cloud.filePath("sample.sqlite")), "");
            EXPECT_EQ(version(cloudVersion()), 6);
        } else {
            EXPECT_TRUE(kept.isEmpty()) << kept.join(", ").toStdString();
            EXPECT_EQ(fileBytes(cloud.filePath("sample.sqlite")), good);
            EXPECT_EQ(version(cloudVersion()), 5);
        }

        // A save in the same run, and its backups: the in-run sync and the quit's.
        ZOVAToolModel preset;
        preset.alarmName = QStringLiteral("saved later");
        ASSERT_GT(StoreTestAccess::writer().addToolByToolModel(preset), 0);
        asked.clear();
        manager->startSynchronizeData();
        settle();
        manager->syn2iCloud();
        settle();
        EXPECT_TRUE(asked.isEmpty()) << tagsAsked().size();
        if (held)
            EXPECT_EQ(fileBytes(cloud.filePath("sample.sqlite")), good);
        else
            EXPECT_TRUE(BackupTest::contents(cloud.filePath("sample.sqlite")).contains("saved later"));

        // The next start, whatever the last run asked for.
        forgetQuestions();
        ASSERT_TRUE(UbiquityContainer::writeFileAtomically(iCloudManager::pendingBackupNotePath(), {}));
        upkeep.open(localDb());
        upkeep.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return upkeep.step() == StoreUpkeep::Step::Done; }, kEventWaitMs));
        if (held) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, kEventWaitMs));
        }
        settle();
        EXPECT_EQ(tagsAsked(), held ? QList<int>{103} : QList<int>{});
        if (held)
            EXPECT_EQ(fileBytes(cloud.filePath("sample.sqlite")), good);
        else
            EXPECT_TRUE(BackupTest::contents(cloud.filePath("sample.sqlite")).contains("saved later"));
        EXPECT_EQ(CloudCopyVerdict::held().has_value(), held);
        EXPECT_EQ(keptBackups(cloud.path()).size(), c.replaced ? 1 : 0);

        service.waitForPendingWork();
        service.storeChecked(true);
        service.shutdown();
    }
}

// The verdict is on disk, as a quit or a kill left it: every upload asks it, in the run and
// at the next start, and none replaces the backup it holds; the question is asked once.
TEST_F(ManagerFixture, EveryUploadAsksTheVerdictThatHoldsTheBackup)
{
    SettingManager::setiCloud(true);
    iCloudManager *manager = iCloudManager::shareManager();
    const struct
    {
        const char *name;
        std::function<void()> upload;
        QList<int> tags;
    } cases[] = {
        {"a screen's backup", [] { iCloudManager::icloudBackupInBackground(); }, {103}},
        {"the in-run sync", [manager] { manager->startSynchronizeData(); }, {103}},
        {"the quit's backup", [manager] { manager->syn2iCloud(); }, {103}},
        {"the next start's pending backup",
         [] {
             UbiquityContainer::writeFileAtomically(iCloudManager::pendingBackupNotePath(), {});
             iCloudManager::takePendingBackup();
         },
         {103}},
        {"the engine's own sync", [] { iCloudSynchronizer::synchronizer().startSynchronizeData(); }, {}},
        {"a yes to replacing another computer's backup", [manager] { manager->replaceCloudBackup(); }, {103}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prepare(5, 5, true);
        const QByteArray good = fileBytes(cloud.filePath("sample.sqlite"));
        ASSERT_TRUE(CloudCopyVerdict::hold(renewedEmpty()));
        c.upload();
        settle();
        c.upload(); // asked again in the same run: no second question
        settle();
        EXPECT_EQ(tagsAsked(), c.tags);
        EXPECT_EQ(fileBytes(cloud.filePath("sample.sqlite")), good);
        EXPECT_EQ(version(cloudVersion()), 5);
        EXPECT_TRUE(keptBackups(cloud.path()).isEmpty());
        EXPECT_TRUE(CloudCopyVerdict::held().has_value());
        EXPECT_EQ(iCloudSynchronizer::synchronizer().lastUploadRefusal(), iCloudSynchronizer::UploadRefusal::RenewalHeld);
    }

    // With no backup there, nothing is left to keep: the store goes up and the verdict is done.
    prepare(5, 5, true);
    ASSERT_TRUE(CloudCopyVerdict::hold(renewedEmpty()));
    ASSERT_TRUE(QFile::remove(cloud.filePath("sample.sqlite")));
    EXPECT_TRUE(manager->syn2iCloud());
    EXPECT_EQ(tagOf(cloud.filePath("sample.sqlite")), "local");
    EXPECT_FALSE(CloudCopyVerdict::held().has_value());
    EXPECT_TRUE(asked.isEmpty());
}

// A renewal that read every row holds nothing; one that lost rows (or a store gone from a home
// that had placed a backup) holds the backup until the person chose.
TEST_F(ManagerFixture, OnlyARenewalThatStartedEmptyOrLostRowsHoldsTheBackup)
{
    using Outcome = RecordStoreCheck::Outcome;
    SettingManager::setiCloud(true);
    const struct
    {
        const char *name;
        Outcome outcome;
        bool salvaged;
        qint64 readingsLost;
        bool placedBefore;
        bool holds;
        bool empty;
    } cases[] = {
        {"renewed empty", Outcome::Renewed, false, 0, true, true, true},
        {"renewed, readings lost", Outcome::Renewed, true, 120, true, true, false},
        {"renewed, every row read", Outcome::Renewed, true, 0, true, false, false},
        {"gone where a backup was placed", Outcome::Absent, false, 0, true, true, true},
        {"a fresh home", Outcome::Absent, false, 0, false, false, false},
        {"sound", Outcome::Sound, false, 0, true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prepare(5, 5, c.placedBefore);
        RecordStoreCheck::Result result(c.outcome);
        result.salvaged = c.salvaged;
        result.readingsLost = c.readingsLost;
        result.contentsChecked = true;
        EXPECT_EQ(CloudCopyVerdict::holds(result), c.holds);
        if (!c.holds)
            continue;
        ASSERT_TRUE(CloudCopyVerdict::hold(result));
        const std::optional<CloudCopyVerdict::Held> held = CloudCopyVerdict::held();
        ASSERT_TRUE(held.has_value());
        EXPECT_EQ(held->startedEmpty, c.empty);
        EXPECT_EQ(held->readingsLost, c.readingsLost);
        // Offered as what it is.
        iCloudManager::shareManager()->syn2iCloud();
        settle();
        ASSERT_EQ(tagsAsked(), QList<int>{103});
        EXPECT_EQ(asked[0].message,
                  c.empty ? I18NDriver::defaultDriver().getString("iCloudManager_Renewed_Empty")
                          : I18NDriver::defaultDriver().getString("iCloudManager_Renewed_Lost").arg("120", "0"));
        CloudCopyVerdict::release();
        EXPECT_FALSE(CloudCopyVerdict::held().has_value());
    }
}

// Another computer's backup is there and the last run asked for a backup: the start's pending
// backup and the store's change since its last upload ask one question, and a "no" is not
// asked again in that run.
TEST_F(ManagerFixture, ReplacingABackupThisAppDidNotPlaceIsAskedOnceARun)
{
    SettingManager::setiCloud(true);
    iCloudManager *manager = iCloudManager::shareManager();
    const struct
    {
        const char *name;
        QList<int> answers;
        const char *cloudAfter;
        bool noteAfter;
    } cases[] = {
        {"unanswered", {}, "theirs", true},
        {"kept", {0}, "theirs", false},
        {"replaced", {1}, "local", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prepare(5, 5, true);
        makeOthersBackup(cloud.path(), 6);
        ASSERT_TRUE(UbiquityContainer::writeFileAtomically(iCloudManager::pendingBackupNotePath(), {}));
        answers = c.answers;
        iCloudManager::takePendingBackup();
        iCloudManager::takePendingBackup();
        settle();
        iCloudManager::takePendingBackup();
        manager->syn2iCloud(); // a save's backup later in the run
        settle();
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_EQ(asked[0].tag, iCloudManager::ReplaceTag);
        EXPECT_EQ(tagsAsked().count(iCloudManager::ReplaceTag), 1) << tagsAsked().size();
        EXPECT_EQ(tagOf(cloud.filePath("sample.sqlite")), QString::fromLatin1(c.cloudAfter));
        EXPECT_EQ(keptBackups(cloud.path()).size(), c.answers == QList<int>{1} ? 1 : 0);
        EXPECT_EQ(QFile::exists(iCloudManager::pendingBackupNotePath()), c.noteAfter);
        for (const QString &k : keptBackups(cloud.path()))
            QFile::remove(cloud.filePath(k));
    }
}
