// The authorize panel on the real web engine, against the loopback server: the page's
// redirect with a code is caught before it loads, the code is exchanged, and the composer's
// post reaches the service.
#include "WBAuthorizeWebView.h"
#include "WBEngineClient.h"

#include "WeiboTestSupport.h"

#include <QApplication>
#include <QDir>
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
    auto page = LoopbackHttpServer::Reply::withStatus(
        200, "<html><body style='font-family:sans-serif'><h3>Log in</h3>"
             "<p><input placeholder='user'></p><p><input type='password' placeholder='password'></p>"
             "<button>Allow</button></body></html>");
    page.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8")));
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
