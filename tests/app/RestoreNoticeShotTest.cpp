// A cloud restore as a person meets it in both languages: the More tab's cloud switch, two
// questions answered yes, and then the app's dialog saying it is done and what came back,
// whole over the More page.
#include "StoreTestAccess.h"
#include "EventWait.h"
#include "StoreService.h"
#include "AlertDialogFixture.h"
#include "AppStyle.h"
#include "CloudBackupFiles.h"
#include "CloudRestoreNotice.h"
#include "I18NDriver.h"
#include "MoreRegistration.h"
#include "ScreenFactories.h"
#include "ScreenHost.h"
#include "SettingManager.h"
#include "UISwitch.h"
#include "WidgetTestSupport.h"
#include "ZOVAMoreController.h"
#include "ZovaResources.h"
#include "iCloudManager.h"

#include <QApplication>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

// Clicks the cloud switch on a real More screen, answers the questions through a scripted answerer
// and checks the dialog that the finished restore raises, once per language. The answerer,
// presenter, language, cloud setting and screen factories belong to the whole process, so TearDown
// resets them once the global thread pool is idle.
class RestoreNoticeShotTest : public AlertDialogFixture
{
protected:
    void SetUp() override
    {
        zovaInitResources();
        AppStyle::apply(*qApp);
        ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
    }
    void TearDown() override
    {
        // Waits first, so that no pool task still running can raise an alert after the boxes are
        // closed and the answerer is gone.
        QThreadPool::globalInstance()->waitForDone();
        closeAlerts();
        Alert::setAnswerer({});
        Alert::setPresenter({});
        SettingManager::setiCloud(false);
        ScreenFactories::reset();
        I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
    }
};

TEST_F(RestoreNoticeShotTest, TheNoticeShowsWholeOverTheMorePage)
{
    struct Case
    {
        const char *language, *shot;
        QString message;
    };
    const Case cases[] = {
        {"en", "restore-notice-en",
         QStringLiteral("The cloud backup replaced the data on this computer. It brought back 12 recordings, 3 projects "
                        "and 1 alarm preset.")},
        {"zh-Hans", "restore-notice-zh", QStringLiteral("云备份已替换本机上的数据，恢复了 12 条记录、3 个项目和 1 个报警预设。")},
    };
    // The app's own registration installs the notice.
    registerMoreScreens();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(c.language));
        // The click below toggles the switch, so each pass starts with the setting off, whatever
        // the pass before left.
        SettingManager::setiCloud(false);
        // These counts are the numbers in the expected text: 12 recordings, 3 projects and 1 alarm
        // preset, the last in the singular.
        placeCloudBackup({12, 3, 1});
        ScreenHost window;
        window.resize(320, 568);
        window.setRootScreen(new HostedScreen);
        auto *more = qobject_cast<ZOVAMoreController *>(ScreenFactories::makeTabRoot(ScreenFactories::MoreTab, true));
        ASSERT_TRUE(more);
        window.presentScreen(more, false);
        window.show();
        settle();
        // Both questions answered yes, the folder notice closed; the restore's notice is
        // shown in the app's dialog.
        Alert::setAnswerer([&window](const Alert::Request &r) -> std::optional<int> {
            if (r.tag == iCloudManager::RequestTag || r.tag == iCloudManager::ConfirmationTag)
                return 1;
            if (r.title != CloudRestoreNotice::title())
                return 0;
            // Draws the real box for this request and gives no answer, so the box stays open to be
            // inspected.
            AlertDialogPresenter::present(&window, r, {});
            return std::nullopt;
        });
        QTest::mouseClick(more->icloudSwitch(), Qt::LeftButton);
        // The notice does not have to be there when the click returns, so the test polls for the
        // box up to the time limit.
        ASSERT_TRUE(QTest::qWaitFor([] { return shown() != nullptr; }, kEventWaitMs));
        settle();
        QMessageBox *box = shown();
        expectWholeTextInSight(box);
        EXPECT_TRUE(plainTextOf(box).contains(c.message)) << plainTextOf(box).toStdString();
        EXPECT_TRUE(plainTextOf(box).contains(CloudRestoreNotice::title())) << plainTextOf(box).toStdString();
        keepPicture(withAlertOver(&window), QString::fromLatin1(c.shot));
        QThreadPool::globalInstance()->waitForDone();
        closeAlerts();
        // The answerer refers to this pass's window, so it is dropped before the window is
        // destroyed.
        Alert::setAnswerer({});
    }
}

} // namespace
