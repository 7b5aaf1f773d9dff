// The More tab's cloud switch as a person turns it on in a fresh home whose cloud folder
// holds another home's backup without a version file: the restore is offered, and declining
// it ("Cancel") leaves the folder as it is; replacing that backup is a question of its own,
// asked once, and only its yes replaces it (kept beside).
#include "StoreTestAccess.h"
#include "EventWait.h"
#include "StoreService.h"
#include "Alert.h"
#include "HostedScreen.h"
#include "MoreTabModel.h"
#include "ScreenHost.h"
#include "SettingManager.h"
#include "SettingsTestSupport.h"
#include "TestHome.h"
#include "UISwitch.h"
#include "UbiquityContainer.h"
#include "ZOVADBManager.h"
#include "ZOVAMoreController.h"
#include "iCloudManager.h"
#include "iCloudSynchronizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Another home's store: the tables and one alarm preset.
bool makeOthersStore(const QString &path)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK;
    for (const char *sql : ZOVADBManager::tableStatements())
        ok = ok && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = ok
         && sqlite3_exec(db, "INSERT INTO tb_Alarm_record(alarmName, alarmType) VALUES('theirs', 'DC V')", nullptr, nullptr,
                         nullptr)
                == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Lets the background work the answers start end, and the questions it asks arrive.
void settle()
{
    for (int i = 0; i < 10; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
}

} // namespace

TEST(CloudSwitchFlowTest, DecliningTheRestoreLeavesTheCloudFolderAsItIs)
{
    const struct
    {
        const char *name;
        QList<int> answers;
        QList<int> tags; // the alerts asked, in order (0: one button)
        bool replaced;
    } cases[] = {
        {"cancel, unanswered", {0}, {100, 102}, false},
        {"cancel, kept", {0, 0}, {100, 102}, false},
        {"yes, then cancel", {1, 0}, {100, 101, 102}, false},
        {"cancel, replaced", {0, 1}, {100, 102, 0}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestHome home;
        QTemporaryDir cloud;
        ASSERT_TRUE(cloud.isValid());
        iCloudSynchronizer &engine = iCloudSynchronizer::synchronizer();
        engine.setContainer(std::make_shared<UbiquityContainer>(cloud.path()));
        engine.setWaitLimit(std::chrono::milliseconds(200));
        ASSERT_TRUE(makeOthersStore(cloud.filePath("sample.sqlite")));
        const QByteArray theirs = bytesOf(cloud.filePath("sample.sqlite"));
        StoreService::instance().closeConnections();
        ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
        SettingManager::setiCloud(false);
        SettingManager::saveSettringData(QStringLiteral("1"), QString::fromLatin1(MoreTabModel::CloudFolderToldKey));

        QList<int> answers = c.answers;
        QList<Alert::Request> asked;
        Alert::setAnswerer([&](const Alert::Request &r) -> std::optional<int> {
            asked << r;
            if (answers.isEmpty())
                return std::nullopt;
            return answers.takeFirst();
        });
        {
            ScreenHost host;
            auto *more = presentOver(host, new ZOVAMoreController(true));
            QTest::mouseClick(more->icloudSwitch(), Qt::LeftButton);
            ASSERT_TRUE(SettingManager::iCloudTurnOn());
            ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, kEventWaitMs));
            settle();
            QList<int> tags;
            for (const Alert::Request &r : asked)
                tags << r.tag;
            EXPECT_EQ(tags, c.tags);
            const QStringList kept =
                QDir(cloud.path()).entryList({QStringLiteral("sample.sqlite.refused-*")}, QDir::Files);
            if (c.replaced) {
                ASSERT_EQ(kept.size(), 1);
                EXPECT_EQ(bytesOf(cloud.filePath(kept[0])), theirs);
                EXPECT_NE(bytesOf(cloud.filePath("sample.sqlite")), theirs);
            } else {
                EXPECT_TRUE(kept.isEmpty()) << kept.join(", ").toStdString();
                EXPECT_EQ(bytesOf(cloud.filePath("sample.sqlite")), theirs);
                EXPECT_FALSE(QFile::exists(cloud.filePath("SQLversion.plist")));
            }

            // A backup asked later in the run asks nothing more; turning the switch off and on
            // again offers the restore anew (unless the backup there is this app's now).
            asked.clear();
            iCloudManager::shareManager()->syn2iCloud();
            settle();
            EXPECT_TRUE(asked.isEmpty()) << asked.size();
            QTest::mouseClick(more->icloudSwitch(), Qt::LeftButton);
            QTest::mouseClick(more->icloudSwitch(), Qt::LeftButton);
            ASSERT_TRUE(SettingManager::iCloudTurnOn());
            if (!c.replaced) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, kEventWaitMs));
            }
            settle();
            ASSERT_EQ(asked.size(), c.replaced ? 0 : 1);
            if (!c.replaced) {
                EXPECT_EQ(asked[0].tag, iCloudManager::RequestTag);
                EXPECT_EQ(bytesOf(cloud.filePath("sample.sqlite")), theirs);
            }
        }
        Alert::setAnswerer({});
        SettingManager::setiCloud(false);
        StoreService::instance().closeConnections();
        engine.setContainer(nullptr);
        engine.setWaitLimit(std::chrono::milliseconds(30000));
        if (iCloudManager *manager = iCloudManager::shareManager())
            manager->forgetQuestions();
    }
}
