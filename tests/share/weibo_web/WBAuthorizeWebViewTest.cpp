// The authorize panel on the real web engine, against the loopback server: the page's
// redirect with a code is caught before it loads, the code is exchanged, and the composer's
// post reaches the service.
#include "WBAuthorizeWebView.h"
#include "WBEngineClient.h"

#include "LoopbackHttpServer.h"
#include "LoopbackOnlyNetworkAccessManager.h"
#include "ManualTimerService.h"
#include "MemorySecretBackend.h"
#include "SFHFKeychainUtils.h"
#include "ShareComposerTextView.h"
#include "ZOVAShareController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

bool waitFor(const std::function<bool()> &done, int timeoutMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

const QString kService = QStringLiteral("WB_3085127469_WeiBoServiceName");

class WebPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        qputenv("ZOVA_WEIBO_URL", server.url(QStringLiteral("/2/")).toString().toUtf8());
        qputenv("ZOVA_WEIBO_OAUTH_URL", server.url(QStringLiteral("/oauth2/")).toString().toUtf8());
        qputenv("ZOVA_WEIBO_REDIRECT_URI", server.url(QStringLiteral("/cb")).toString().toUtf8());
        WBRequest::setNetworkAccessManager(&manager);
        keychain = std::make_shared<MemorySecretBackend>();
        SFHFKeychainUtils::setBackend(keychain);
        WBEngineClient::registerFactory();
    }
    void TearDown() override
    {
        WBEngine::setFactory({});
        WBRequest::setNetworkAccessManager(nullptr);
        SFHFKeychainUtils::setBackend(nullptr);
    }
    // The panel over the composer's window, once it is there.
    WBAuthorizeWebView *panel(QWidget *window) const { return window->findChild<WBAuthorizeWebView *>(); }

    LoopbackHttpServer server;
    LoopbackOnlyNetworkAccessManager manager;
    std::shared_ptr<MemorySecretBackend> keychain;
    ManualTimerService timers;
};

} // namespace

TEST_F(WebPanelTest, TheRedirectsCodeLogsInAndTheComposerPosts)
{
    const QByteArray redirect = server.url(QStringLiteral("/cb")).toString().toUtf8() + "?code=abc&state=1";
    server.enqueue(QStringLiteral("/oauth2/authorize"), LoopbackHttpServer::Reply::redirectTo(redirect, 302));
    server.enqueue(QStringLiteral("/oauth2/access_token"),
                   LoopbackHttpServer::Reply::withStatus(200, "{\"access_token\":\"T\",\"uid\":77,\"expires_in\":86400}"));
    server.enqueue(QStringLiteral("/2/statuses/upload.json"), LoopbackHttpServer::Reply::withStatus(200, "{\"id\":1}"));

    auto *composer = new ZOVAShareController;
    composer->setTimerService(&timers);
    composer->setTitleIndex(2);
    QImage shot(32, 26, QImage::Format_RGB32);
    shot.fill(Qt::darkCyan);
    composer->setScrapImage(shot);
    composer->resize(320, 568);
    composer->show();
    composer->loadViewIfNeeded();

    ASSERT_TRUE(waitFor([&] { return composer->weiBoEngine()->isLoggedIn(); }));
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
    ASSERT_TRUE(waitFor([&] { return panel(composer) == nullptr; }));

    composer->contentHolderTextview()->setText(QStringLiteral("end to end"));
    composer->sendButtonAction();
    ASSERT_TRUE(waitFor([&] {
        for (const auto &r : server.requests())
            if (r.path == QLatin1String("/2/statuses/upload.json"))
                return true;
        return false;
    }));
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
    auto *composer = new ZOVAShareController;
    composer->setTimerService(&timers);
    composer->setTitleIndex(2);
    composer->resize(320, 568);
    composer->show();
    composer->loadViewIfNeeded();
    ASSERT_TRUE(waitFor([&] { return panel(composer) && !panel(composer)->isLoading() && server.requestCount() >= 1; }));
    WBAuthorizeWebView *p = panel(composer);
    EXPECT_EQ(p->panelView()->size(), QSize(300, 440));
    EXPECT_EQ(p->webView()->size(), QSize(280, 420));
    // For a look by eye: ZOVA_TEST_SHOTS=<dir> keeps a picture of the panel.
    const QString shots = qEnvironmentVariable("ZOVA_TEST_SHOTS");
    if (!shots.isEmpty()) {
        waitFor([] { return false; }, 1500);
        composer->window()->grab().save(QDir(shots).filePath(QStringLiteral("weibo-authorize.png")));
    }
    p->cancelButton()->click();
    ASSERT_TRUE(waitFor([&] { return panel(composer) == nullptr; }));
    EXPECT_FALSE(composer->weiBoEngine()->isLoggedIn());
    for (const auto &r : server.requests()) // the page itself (and perhaps its icon), no exchange
        EXPECT_NE(r.path, QStringLiteral("/oauth2/access_token"));
    delete composer;
}
