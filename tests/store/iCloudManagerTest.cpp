#include "Alert.h"
#include "AppPaths.h"
#include "PropertyList.h"
#include "SettingManager.h"
#include "UbiquityContainer.h"
#include "iCloudManager.h"
#include "iCloudSynchronizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

void makeDatabase(const QString &path, const char *tag)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    const QByteArray sql = QByteArray("CREATE TABLE t(tag TEXT); INSERT INTO t VALUES('") + tag + "');";
    ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

QString tagOf(const QString &path)
{
    sqlite3 *db = nullptr;
    QString out = QStringLiteral("none");
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT tag FROM t", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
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
    void TearDown() override { Alert::setAnswerer({}); }

    // Local database "local" at version `local`, cloud database "cloud" at version `cloudV`.
    void prepare(int local, int cloudV)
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
        asked.clear();
    }
    QString localDb() const { return AppPaths::documents() + "/sample.sqlite"; }
    QString localVersion() const { return AppPaths::documents() + "/SQLversion.plist"; }
    QString cloudVersion() const { return cloud.filePath("SQLversion.plist"); }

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
        int alerts;
        const char *localAfter;
        const char *cloudAfter;
        int localVersionAfter;
        int cloudVersionAfter;
    } cases[] = {
        {"yes, yes: download", {1, 1}, 2, "local-is-cloud", "cloud", 5, 5},
        {"yes, cancel: upload", {1, 0}, 2, "local", "local", 6, 6},
        {"cancel: upload", {0}, 1, "local", "local", 6, 6},
        {"unanswered: nothing", {}, 1, "local", "cloud", 1, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prepare(1, 5);
        answers = c.answers;
        manager->startSynchronizeData();
        ASSERT_EQ(asked.size(), c.alerts);
        EXPECT_EQ(asked[0].tag, 100);
        EXPECT_EQ(asked[0].message, manager->iCloudRequest);
        EXPECT_EQ(asked[0].buttons, (QStringList{"Cancel", "OK"}));
        if (c.alerts > 1) {
            EXPECT_EQ(asked[1].tag, 101);
            EXPECT_EQ(asked[1].message, manager->confirmationRequest);
        }
        const QString expectLocal = QString::fromLatin1(c.localAfter) == "local-is-cloud" ? "cloud" : c.localAfter;
        EXPECT_EQ(tagOf(localDb()), expectLocal);
        EXPECT_EQ(tagOf(cloud.filePath("sample.sqlite")), QString::fromLatin1(c.cloudAfter));
        EXPECT_EQ(version(localVersion()), c.localVersionAfter);
        EXPECT_EQ(version(cloudVersion()), c.cloudVersionAfter);
    }
}

TEST_F(ManagerFixture, EqualVersionsUploadSilently)
{
    SettingManager::setiCloud(true);
    prepare(4, 4);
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
    QThreadPool::globalInstance()->waitForDone();
    for (int i = 0; i < 10 && asked.size() < 2; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(tagOf(localDb()), "cloud");
}

TEST_F(ManagerFixture, EnteringTheBackgroundUploadsAndRaisesTheVersionOnlyOnSuccess)
{
    SettingManager::setiCloud(true);
    prepare(3, 3);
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
