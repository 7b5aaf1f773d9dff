// The login on the real web engine against the loopback server: the login page redirects to
// the private "fbconnect" address, which must end the dialog with the token and never load or
// leave the app. Run by ctest under xvfb-run; QTWEBENGINE_DISABLE_SANDBOX=1 when root.
#include "FBDialog.h"
#include "FBDialogRules.h"
#include "FBLoginDialog.h"
#include "FBRequest.h"
#include "FBWebProfile.h"
#include "Facebook.h"
#include "FacebookFacade.h"

#include "FacebookTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

struct RecordingDelegate : ZPRFacebookDelegate
{
    QStringList events;
    void ZPRFaceBookDidLogin(ZPRFacebook *) override { events << QStringLiteral("login"); }
    void ZPRFaceBookDidNotLogin(ZPRFacebook *, bool cancelled) override
    {
        events << (cancelled ? QStringLiteral("cancel") : QStringLiteral("fail"));
    }
    void ZPRFaceBookGetDataSucess(ZPRFacebook *, int type, const std::optional<QList<JsonValue>> &) override
    {
        events << QStringLiteral("data %1").arg(type);
    }
};

class FacebookWebTest : public FacebookServerTest
{
protected:
    void SetUp() override
    {
        FacebookServerTest::SetUp();
        FBRequest::setTimeout(std::chrono::milliseconds(10000));
        FBDialog::setUrlOpener([this](const QUrl &url) {
            opened << url;
            return true;
        });
        window.resize(480, 640);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override
    {
        FBDialog::setUrlOpener({});
        FacebookServerTest::TearDown();
    }

    QList<QUrl> opened;
    QWidget window;
};

TEST_F(FacebookWebTest, LoginRedirectEndsTheDialogWithTheTokenAndAsksForMe)
{
    server.enqueue(QStringLiteral("/dialog/oauth"),
                   LoopbackHttpServer::Reply::redirectTo("fbconnect://success#access_token=T&expires_in=0", 302));
    server.enqueue(QStringLiteral("/me"), LoopbackHttpServer::Reply::withStatus(200, R"({"id":"42"})"));
    RecordingDelegate delegate;
    FacebookFacade facade;
    facade.initWithDelegate(&delegate, ZPRFacebook::loginPanelFrame());
    facade.login();

    EXPECT_TRUE(QTest::qWaitFor([&] { return delegate.events.size() >= 2; }, 30000)) << delegate.events.join(',').toStdString();
    EXPECT_EQ(delegate.events, (QStringList{QStringLiteral("login"), QStringLiteral("data 0")}));
    EXPECT_EQ(facade.fbUserId(), QStringLiteral("42"));
    EXPECT_EQ(facade.facebook()->accessToken(), QStringLiteral("T"));
    EXPECT_TRUE(facade.facebook()->isSessionValid());
    EXPECT_TRUE(opened.isEmpty()) << opened.value(0).toString().toStdString();

    const QList<LoopbackHttpServer::Request> requests = server.requests();
    ASSERT_GE(requests.size(), 2);
    EXPECT_EQ(requests[0].path, QStringLiteral("/dialog/oauth"));
    EXPECT_TRUE(requests[0].query.contains({QStringLiteral("client_id"), QStringLiteral("418205937264051")}));
    EXPECT_EQ(requests.last().path, QStringLiteral("/me"));
    EXPECT_TRUE(requests.last().query.contains({QStringLiteral("access_token"), QStringLiteral("T")}));
    // The dialog closed itself.
    QTest::qWait(50);
    EXPECT_TRUE(window.findChildren<FBDialog *>().isEmpty());
}

TEST_F(FacebookWebTest, PanelShowsThePageUnderItsHeaderAndTheCloseButtonCancels)
{
    LoopbackHttpServer::Reply page = LoopbackHttpServer::Reply::withStatus(
        200, "<html><head><title>Log in</title></head><body style='font-family:sans-serif'>"
             "<h3>Log in to use your account</h3><input placeholder='Email'><br><input placeholder='Password'>"
             "<br><button>Log In</button></body></html>");
    page.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8")));
    server.setDefaultReply(page);
    struct LoginDelegate : FBLoginDialogDelegate
    {
        QStringList events;
        void fbDialogLogin(const QString &token, const std::optional<QDateTime> &) override { events << token; }
        void fbDialogNotLogin(bool cancelled) override { events << (cancelled ? QStringLiteral("cancel") : QStringLiteral("fail")); }
    } delegate;
    auto *dialog = new FBLoginDialog(server.url(QStringLiteral("/dialog/oauth")).toString(), FBParams{{QStringLiteral("a"), QStringLiteral("b")}},
                                     ZPRFacebook::loginPanelFrame(), &delegate, &window);
    QSignalSpy loaded(dialog->webView(), &QWebEngineView::loadFinished);
    dialog->show();
    ASSERT_TRUE(loaded.wait(30000));
    (void)QTest::qWaitFor([&] { return dialog->title() == QStringLiteral("Log in"); }, 5000);
    EXPECT_EQ(dialog->title(), QStringLiteral("Log in"));
    EXPECT_EQ(dialog->webView()->geometry(), FBDialogRules::layout(dialog->size(), dialog->findChild<QLabel *>(QStringLiteral("FBDialogTitle"))->fontMetrics().height(), QSize(16, 16)).web);
    QTest::qWait(300);
    if (const QByteArray dir = qgetenv("ZOVA_SCREENSHOT_DIR"); !dir.isEmpty())
        window.grab().save(QString::fromUtf8(dir) + QStringLiteral("/facebook-login-panel.png"));

    QPointer<FBDialog> guard(dialog);
    auto *close = dialog->findChild<QAbstractButton *>(QStringLiteral("FBDialogClose"));
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_EQ(delegate.events, QStringList{QStringLiteral("cancel")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(FacebookWebTest, PageThatFailsToLoadReportsAFailedLoginAndClosingAddsTheCancel)
{
    struct LoginDelegate : FBLoginDialogDelegate
    {
        QStringList events;
        void fbDialogLogin(const QString &token, const std::optional<QDateTime> &) override { events << token; }
        void fbDialogNotLogin(bool cancelled) override { events << (cancelled ? QStringLiteral("cancel") : QStringLiteral("fail")); }
    } delegate;
    const QUrl gone = server.url(QStringLiteral("/dialog/oauth"));
    server.close(); // nothing listens there any more
    auto *dialog = new FBLoginDialog(gone.toString(), {}, ZPRFacebook::loginPanelFrame(), &delegate, &window);
    QPointer<FBDialog> guard(dialog);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate.events.isEmpty(); }, 30000));
    EXPECT_EQ(delegate.events, QStringList{QStringLiteral("fail")});
    QTest::qWait(50);
    ASSERT_FALSE(guard.isNull()); // the dialog stays for the person to read and close
    dialog->findChild<QAbstractButton *>(QStringLiteral("FBDialogClose"))->click();
    EXPECT_EQ(delegate.events, (QStringList{QStringLiteral("fail"), QStringLiteral("cancel")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
}

} // namespace

int main(int argc, char **argv)
{
    TestHome home;
    FBWebProfile::registerSchemes();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
