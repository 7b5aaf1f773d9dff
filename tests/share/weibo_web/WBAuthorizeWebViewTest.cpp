// The authorize panel on the real web engine, against the loopback server: the page's
// redirect with a code is caught before it loads, the code is exchanged, and the composer's
// post reaches the service.
#include "WBAuthorizeWebView.h"
#include "WBEngineClient.h"

#include "WeiboTestSupport.h"
#include "WidgetTestSupport.h"

#include "Alert.h"
#include "HostedScreen.h"
#include "I18NDriver.h"
#include "ImageButton.h"
#include "PageFailureView.h"
#include "WebPageDeadline.h"
#include "ScreenHost.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QMenuBar>
#include <QHostAddress>
#include <QTcpServer>
#include <QTest>
#include <QPushButton>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

const QString kService = QStringLiteral("WB_3085127469_WeiBoServiceName");

class WebPanelTest : public WeiboServiceFixture
{
protected:
    void SetUp() override
    {
        WeiboServiceFixture::SetUp();
        qputenv("ZOVA_WEIBO_REDIRECT_URI", server.url(QStringLiteral("/cb")).toString().toUtf8());
        WBEngineClient::registerFactory();
    }
    // The panel over the composer's window, once it is there.
    WBAuthorizeWebView *panel(QWidget *window) const { return window->findChild<WBAuthorizeWebView *>(); }
};

constexpr int kWebWaitMs = 30000;

// A sign-in page of the service's kind, headed `title`.
LoopbackHttpServer::Reply signInPage(const QByteArray &title)
{
    auto page = LoopbackHttpServer::Reply::withStatus(
        200, "<html><body style='font-family:sans-serif'><h3>" + title + "</h3>"
             "<p><input placeholder='user'></p><p><input type='password' placeholder='password'></p>"
             "<button>Allow</button></body></html>");
    page.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8")));
    return page;
}

} // namespace

TEST_F(WebPanelTest, TheRedirectsCodeLogsInAndTheComposerPosts)
{
    const QByteArray redirect = server.url(QStringLiteral("/cb")).toString().toUtf8() + "?code=abc&state=1";
    server.enqueue(QStringLiteral("/oauth2/authorize"), LoopbackHttpServer::Reply::redirectTo(redirect, 302));
    server.enqueue(QStringLiteral("/oauth2/access_token"),
                   LoopbackHttpServer::Reply::withStatus(200, "{\"access_token\":\"T\",\"uid\":77,\"expires_in\":86400}"));
    server.enqueue(QStringLiteral("/2/statuses/upload.json"), LoopbackHttpServer::Reply::withStatus(200, "{\"id\":1}"));

    auto *composer = openWeiboComposer(true);

    ASSERT_TRUE(waitFor([&] { return composer->weiBoEngine()->isLoggedIn(); }, kWebWaitMs));
    const auto token = keychain->item(kService, QStringLiteral("WeiBoAccessToken"));
    ASSERT_TRUE(token && token->data);
    EXPECT_EQ(*token->data, QByteArray("T"));
    QList<LoopbackHttpServer::Request> exchanges;
    for (const auto &r : server.requests())
        if (r.path == QLatin1String("/oauth2/access_token"))
            exchanges << r;
    ASSERT_EQ(exchanges.size(), 1);
    EXPECT_TRUE(exchanges[0].body.endsWith("&code=abc")) << exchanges[0].body.toStdString();
    // The panel went away with the code.
    ASSERT_TRUE(waitFor([&] { return panel(composer) == nullptr; }, kWebWaitMs));

    composer->contentHolderTextview()->setText(QStringLiteral("end to end"));
    composer->sendButtonAction();
    ASSERT_TRUE(waitFor([&] {
        for (const auto &r : server.requests())
            if (r.path == QLatin1String("/2/statuses/upload.json"))
                return true;
        return false;
    }, kWebWaitMs));
    delete composer;
}

TEST_F(WebPanelTest, CancelEndsTheLoginWithoutARequest)
{
    const auto page = signInPage("Log in");
    server.enqueue(QStringLiteral("/oauth2/authorize"), page);
    auto *composer = openWeiboComposer(true);
    ASSERT_TRUE(waitFor([&] { return panel(composer) && !panel(composer)->isLoading() && server.requestCount() >= 1; }, kWebWaitMs));
    WBAuthorizeWebView *p = panel(composer);
    EXPECT_EQ(p->panelView()->size(), QSize(300, 440));
    EXPECT_EQ(p->webView()->size(), QSize(280, 420));
    // For a look by eye: ZOVA_TEST_SHOTS=<dir> keeps a picture of the panel.
    const QString shots = qEnvironmentVariable("ZOVA_TEST_SHOTS");
    if (!shots.isEmpty()) {
        settle(1500);
        composer->window()->grab().save(QDir(shots).filePath(QStringLiteral("weibo-authorize.png")));
    }
    p->cancelButton()->click();
    ASSERT_TRUE(waitFor([&] { return panel(composer) == nullptr; }, kWebWaitMs));
    EXPECT_FALSE(composer->weiBoEngine()->isLoggedIn());
    for (const auto &r : server.requests()) // the page itself (and perhaps its icon), no exchange
        EXPECT_NE(r.path, QStringLiteral("/oauth2/access_token"));
    delete composer;
}

// The composer as the app shows it: presented on the window's screen stack, below a menu bar.
// The login panel it asks for while it loads must end up over it, visible and usable, and so
// must the panel's failure page when the sign-in page does not load; a Send with no login says
// so. In both languages, with ZOVA_TEST_SHOTS=<dir> keeping what a person sees.
TEST_F(WebPanelTest, ThePanelOrItsFailurePageShowsOverThePresentedComposer)
{
    const auto page = signInPage("Weibo");
    AlertRecorder recorder;
    QList<Alert::Request> &alerts = recorder.requests;
    for (const char *language : {"en", "zh-Hans"}) {
        // The page, nothing listening, and a page that never comes (stopped at the deadline).
        for (const char *how : {"page", "refused", "stalls"}) {
            SCOPED_TRACE(std::string(language) + " " + how);
            const bool loads = how == std::string("page");
            const bool stalls = how == std::string("stalls");
            WebPageDeadline::setMs(stalls ? 1500 : 0);
            I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
            // The failure: a sign-in address where nothing listens.
            QTcpServer closed;
            ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
            const QString nowhere = QStringLiteral("http://127.0.0.1:%1/oauth2/").arg(closed.serverPort());
            closed.close();
            const QByteArray oauth = loads || stalls ? server.url(QStringLiteral("/oauth2/")).toString().toUtf8() : nowhere.toUtf8();
            qputenv("ZOVA_WEIBO_OAUTH_URL", oauth);
            if (loads || stalls)
                server.enqueue(QStringLiteral("/oauth2/authorize"), loads ? page : LoopbackHttpServer::Reply::stall());
            QMainWindow window;
            window.menuBar()->addMenu(QStringLiteral("Developer"));
            auto *host = new ScreenHost;
            window.setCentralWidget(host);
            host->setRootScreen(new HostedScreen);
            window.resize(320, 568 + window.menuBar()->sizeHint().height());
            window.show();
            auto *composer = new ZOVAShareController;
            composer->setTimerService(&timers);
            composer->setTitleIndex(2);
            host->presentScreen(composer);

            // What a click at the middle of a part would reach.
            const auto onTop = [&](QWidget *part) {
                if (!part || !part->isVisible())
                    return false;
                QWidget *hit = window.childAt(part->mapTo(&window, part->rect().center()));
                return hit == part || part->isAncestorOf(hit);
            };
            ASSERT_TRUE(waitFor([&] {
                return panel(&window) && !panel(&window)->isLoading()
                    && (loads ? server.requestCount() >= 1 : panel(&window)->failureView()->isVisible());
            }, kWebWaitMs));
            WBAuthorizeWebView *p = panel(&window);
            settle(loads ? 1500 : 300);
            EXPECT_TRUE(onTop(loads ? static_cast<QWidget *>(p->webView()) : p->failureView()));
            EXPECT_EQ(p->failureView()->isVisible(), !loads);
            EXPECT_TRUE(onTop(p->cancelButton()));
            if (!stalls)
                keepShot(&window, QStringLiteral("weibo-panel%1-%2")
                                      .arg(loads ? QString() : QStringLiteral("-failed"), QLatin1String(language).left(2)));
            QTest::mouseClick(p->cancelButton(), Qt::LeftButton);
            ASSERT_TRUE(waitFor([&] { return panel(&window) == nullptr; }, kWebWaitMs));

            // Send with no login: told, and the login comes up again.
            alerts.clear();
            composer->contentHolderTextview()->setText(QStringLiteral("no login"));
            QTest::mouseClick(composer->sendButton(), Qt::LeftButton);
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0].message, I18NDriver::defaultDriver().getString(QStringLiteral("Weibo_Login_Needed")));
            ASSERT_TRUE(waitFor([&] { return panel(&window) != nullptr; }, kWebWaitMs));
            EXPECT_TRUE(onTop(panel(&window)->cancelButton()));
            ASSERT_TRUE(waitFor([&] { return !panel(&window)->isLoading(); }, kWebWaitMs));
            server.clearRequests();
        }
    }
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
    WebPageDeadline::setMs(0);
}
