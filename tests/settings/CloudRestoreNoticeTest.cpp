// A cloud restore started from the More tab's switch, answered yes twice: once the backup has
// replaced the local store, one alert says so and what came back, in the person's language.
#include "StoreTestAccess.h"
#include "EventWait.h"
#include "StoreService.h"
#include "CloudBackupFiles.h"
#include "CloudRestoreNotice.h"
#include "SettingManager.h"
#include "SettingsTestSupport.h"
#include "UISwitch.h"
#include "ZOVAMoreController.h"
#include "iCloudManager.h"

#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

class CloudRestoreNoticeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
        // Both questions are answered with `answers`; every other alert with its button.
        Alert::setAnswerer([this](const Alert::Request &r) -> std::optional<int> {
            requests << r;
            if (r.tag == iCloudManager::RequestTag || r.tag == iCloudManager::ConfirmationTag)
                return answers.value(r.tag == iCloudManager::RequestTag ? 0 : 1, 0);
            return 0;
        });
    }
    void TearDown() override
    {
        settle();
        Alert::setAnswerer({});
        SettingManager::setiCloud(false);
        I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
    }
    // The background copy ends and what it queued for the window runs.
    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        }
    }
    // Turns the cloud switch on in the More tab and waits for the backup's last alert.
    void turnCloudOn(bool untilNotice)
    {
        SettingManager::setiCloud(false);
        requests.clear();
        ScreenHost host;
        auto *more = presentOver(host, new ZOVAMoreController(true));
        QTest::mouseClick(more->icloudSwitch(), Qt::LeftButton);
        ASSERT_TRUE(SettingManager::iCloudTurnOn());
        if (untilNotice) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return !notices().isEmpty(); }, kEventWaitMs));
        }
        settle();
    }
    QList<Alert::Request> notices() const
    {
        QList<Alert::Request> out;
        for (const Alert::Request &r : requests)
            if (r.title == CloudRestoreNotice::title())
                out << r;
        return out;
    }

    CloudRestoreNotice notice;
    QList<int> answers = {1, 1};
    QList<Alert::Request> requests;
};

TEST_F(CloudRestoreNoticeTest, ARestoreSaysItIsDoneAndWhatCameBack)
{
    struct Case
    {
        const char *language;
        CloudBackupContents cloud;
        QString title, message;
    };
    const Case cases[] = {
        {"en", {3, 2, 4}, QStringLiteral("Restored from the cloud"),
         QStringLiteral("The cloud backup replaced the data on this computer. It brought back 3 recordings, 2 projects "
                        "and 4 alarm presets.")},
        {"en", {1, 1, 1}, QStringLiteral("Restored from the cloud"),
         QStringLiteral("The cloud backup replaced the data on this computer. It brought back 1 recording, 1 project "
                        "and 1 alarm preset.")},
        {"en", {0, 0, 2}, QStringLiteral("Restored from the cloud"),
         QStringLiteral("The cloud backup replaced the data on this computer. It brought back 0 recordings, 0 projects "
                        "and 2 alarm presets.")},
        {"zh-Hans", {3, 2, 4}, QStringLiteral("已从云备份恢复"),
         QStringLiteral("云备份已替换本机上的数据，恢复了 3 条记录、2 个项目和 4 个报警预设。")},
        {"zh-Hans", {1, 0, 1}, QStringLiteral("已从云备份恢复"),
         QStringLiteral("云备份已替换本机上的数据，恢复了 1 条记录、0 个项目和 1 个报警预设。")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.language << " " << c.cloud.recordings << "/" << c.cloud.projects << "/"
                                        << c.cloud.presets);
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(c.language));
        placeCloudBackup(c.cloud);
        turnCloudOn(true);
        // The two questions came first, and one notice after the copy.
        QList<int> questions;
        for (const Alert::Request &r : requests)
            if (r.tag == iCloudManager::RequestTag || r.tag == iCloudManager::ConfirmationTag)
                questions << r.tag;
        EXPECT_EQ(questions, (QList<int>{iCloudManager::RequestTag, iCloudManager::ConfirmationTag}));
        const QList<Alert::Request> told = notices();
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told[0].title, c.title);
        EXPECT_EQ(told[0].message, c.message);
        EXPECT_EQ(told[0].buttons, QStringList{L("Ok_Title")});
        EXPECT_EQ(requests.last().title, c.title);
        // What it says is what the store now holds.
        ZOVADBManager &store = StoreTestAccess::writer();
        EXPECT_EQ(store.getAllHistory().size(), size_t(c.cloud.recordings));
        EXPECT_EQ(store.getAllEngineers().size(), size_t(c.cloud.projects));
        EXPECT_EQ(store.getAllTools().size(), size_t(c.cloud.presets));
    }
    // A list at its cap may stand for more.
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
    EXPECT_EQ(CloudRestoreNotice::message({10000, 2, 1}),
              QStringLiteral("The cloud backup replaced the data on this computer. It brought back 10000+ recordings, "
                             "2 projects and 1 alarm preset."));
}

// Only a restore that replaced the store is told as done: a copy that is refused, or an
// answer that keeps the local data, gives no such notice.
TEST_F(CloudRestoreNoticeTest, NoNoticeWithoutARestore)
{
    struct Case
    {
        const char *name;
        QList<int> answers;
        bool damagedCopy;
        const char *toldKey;   // the alert said instead, if any
    };
    const Case cases[] = {
        {"copy not a database", {1, 1}, true, "iCloudManager_Restore_Damaged"},
        {"second question cancelled", {1, 0}, false, nullptr},
        {"first question cancelled", {0}, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        placeCloudBackup({2, 1, 1});
        if (c.damagedCopy) {
            QFile copy(cloudFolderOfHome() + QStringLiteral("/sample.sqlite"));
            ASSERT_TRUE(copy.open(QIODevice::WriteOnly | QIODevice::Truncate));
            copy.write(QByteArray(4096, 'x'));
        }
        answers = c.answers;
        turnCloudOn(false);
        EXPECT_TRUE(notices().isEmpty());
        if (c.toldKey) {
            ASSERT_FALSE(requests.isEmpty());
            EXPECT_EQ(requests.last().message, L(c.toldKey));
        }
        EXPECT_EQ(StoreTestAccess::writer().getAllHistory().size(), 0u);
    }
}

} // namespace
