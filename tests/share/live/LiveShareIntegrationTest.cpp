#include "ActionSheet.h"
#include "EventWait.h"
#include "Facebook.h"
#include "Alert.h"
#include "LiveSupport.h"
#include "MailComposer.h"
#include "MainScreen.h"
#include "MainViewController.h"
#include "ManualTimerService.h"
#include "ScreenHost.h"
#include "ShareServicesImpl.h"
#include "TestHome.h"
#include "UserDefaults.h"
#include "ZOVAShareController.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// The whole road: share button, the sheet, its network check of the network targets
// (ZOVA_OFFLINE and a loopback probe host), and the composer presented with the target code
// less one.
TEST(LiveShareIntegration, ShareButtonOverTheRealServices)
{
    TestHome home;
    QList<Alert::Request> alerts;
    Alert::setAnswerer([&](const Alert::Request &r) -> std::optional<int> {
        alerts << r;
        return 0;
    });
    QList<ActionSheet::Request> sheets;
    std::optional<int> press;
    ActionSheet::setAnswerer([&](const ActionSheet::Request &r) -> std::optional<int> {
        sheets << r;
        return press;
    });
    // The real Facebook client, with its login panel shown to the test instead of a web engine.
    QStringList loginPages;
    Facebook::setLoginPresenter([&](const QString &url, const FBParams &, const QRect &, FBLoginDialogDelegate *) {
        loginPages << url;
    });
    qputenv("ZOVA_FACEBOOK_DIALOG_URL", "http://127.0.0.1:9/dialog/");
    ShareServicesImpl services;
    ShareServices::setInstance(&services);
    UserDefaults::standardUserDefaults().setString(QStringLiteral("probe_host_2"), QStringLiteral("localhost"));
    MainScreen::setHeight(568);
    MainViewController::setAnimationsEnabled(false);
    ManualTimerService timers;
    ScreenHost host;
    auto *live = new MainViewController(timers);
    host.setRootScreen(live);

    // Offline the sheet still opens: mail goes ahead (to the Outbox at worst), Twitter is refused.
    int mails = 0;
    MailComposer::setTestAnswerer([&](MailComposer *) {
        ++mails;
        return false;
    });
    qputenv("ZOVA_OFFLINE", "1");
    press = 2; // English layout: Twitter
    live->shareButtonAction();
    ASSERT_EQ(sheets.size(), 1);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].title, LiveSupport::text(QStringLiteral("NETWORK_WARNING")));
    EXPECT_EQ(alerts[0].buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(host.presentedCount(), 0);
    press = 0; // Email
    live->shareButtonAction();
    EXPECT_TRUE(QTest::qWaitFor([&] { return mails == 1; }, kEventWaitMs));
    EXPECT_EQ(alerts.size(), 1);
    qunsetenv("ZOVA_OFFLINE");
    MailComposer::setTestAnswerer({});
    sheets.clear();

    press = 2;
    live->shareButtonAction();
    ASSERT_EQ(sheets.size(), 1);
    ASSERT_EQ(host.presentedCount(), 1);
    auto *composer = qobject_cast<ZOVAShareController *>(host.topScreen());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->titleIndex(), 1);
    EXPECT_EQ(composer->scrapImage().size(), QSize(320, 260));
    host.dismissScreen(false);
    press = 3; // Cancel of the sheet without to-local: nothing
    live->shareButtonAction();
    EXPECT_EQ(host.presentedCount(), 0);
    for (int code : {1, 2, 3}) {
        live->societyLoginInWithType(code, QStringLiteral("x"));
        composer = qobject_cast<ZOVAShareController *>(host.topScreen());
        ASSERT_TRUE(composer);
        EXPECT_EQ(composer->titleIndex(), code - 1);
        host.dismissScreen(false);
    }
    EXPECT_EQ(loginPages, QStringList{QStringLiteral("http://127.0.0.1:9/dialog/oauth")}); // the Facebook composer logs in
    Facebook::setLoginPresenter({});
    qunsetenv("ZOVA_FACEBOOK_DIALOG_URL");
    Alert::setAnswerer({});
    ActionSheet::setAnswerer({});
    ShareServices::setInstance(nullptr);
}

} // namespace
