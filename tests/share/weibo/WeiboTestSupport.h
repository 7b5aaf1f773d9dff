#pragma once

#include "LoopbackHttpServer.h"
#include "EventWait.h"
#include "LoopbackOnlyNetworkAccessManager.h"
#include "MemorySecretBackend.h"
#include "ManualTimerService.h"
#include "SFHFKeychainUtils.h"
#include "ShareComposerTextView.h"
#include "ZOVAShareController.h"
#include "WBRequest.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A loopback Weibo service: every Weibo address points at the server, requests go through a
// loopback-only manager, and the keychain is memory.
class WeiboServiceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        qputenv("ZOVA_WEIBO_URL", server.url(QStringLiteral("/2/")).toString().toUtf8());
        qputenv("ZOVA_WEIBO_OAUTH_URL", server.url(QStringLiteral("/oauth2/")).toString().toUtf8());
        qputenv("ZOVA_TWITTER_URL", server.baseUrl().toString().toUtf8());
        WBRequest::setNetworkAccessManager(&manager);
        keychain = std::make_shared<MemorySecretBackend>();
        SFHFKeychainUtils::setBackend(keychain);
    }
    void TearDown() override
    {
        WBEngine::setFactory({});
        WBRequest::setNetworkAccessManager(nullptr);
        WBRequest::setTimeoutMs(0);
        SFHFKeychainUtils::setBackend(nullptr);
    }

    // Runs the event loop until `done` holds; false after timeoutMs.
    static bool waitFor(const std::function<bool()> &done, int timeoutMs = kEventWaitMs)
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
    // Lets queued work run for a while (to show that nothing more arrives).
    static void settle(int ms = 300)
    {
        waitFor([] { return false; }, ms);
    }

    // A composer for Weibo (index 2) with a small screenshot, its view loaded.
    ZOVAShareController *openWeiboComposer(bool show = false)
    {
        auto *composer = new ZOVAShareController;
        composer->setTimerService(&timers);
        composer->setTitleIndex(2);
        QImage shot(32, 26, QImage::Format_RGB32);
        shot.fill(Qt::darkCyan);
        composer->setScrapImage(shot);
        composer->resize(320, 568);
        if (show)
            composer->show();
        composer->loadViewIfNeeded();
        return composer;
    }

    LoopbackHttpServer server;
    ManualTimerService timers;
    LoopbackOnlyNetworkAccessManager manager;
    std::shared_ptr<MemorySecretBackend> keychain;
};
