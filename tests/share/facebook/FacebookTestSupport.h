#pragma once

#include "FBRequest.h"
#include "EventWait.h"

#include "LoopbackHttpServer.h"
#include "LoopbackOnlyNetworkAccessManager.h"
#include "TestHome.h"

#include <QTest>

#include <gtest/gtest.h>

// Records every report of a request, in order.
struct RecordingRequestDelegate : FBRequestDelegate
{
    QStringList events;
    std::optional<FBResult> loaded;
    std::optional<ShareError> failed;
    QByteArray raw;
    void requestLoading(FBRequest *) override { events << QStringLiteral("loading"); }
    void requestDidReceiveResponse(FBRequest *, int status) override { events << QStringLiteral("response %1").arg(status); }
    void requestDidLoadRawResponse(FBRequest *, const QByteArray &data) override
    {
        events << QStringLiteral("raw");
        raw = data;
    }
    void requestDidLoad(FBRequest *, const FBResult &result) override
    {
        events << QStringLiteral("load");
        loaded = result;
    }
    void requestDidFailWithError(FBRequest *, const ShareError &error) override
    {
        events << QStringLiteral("fail");
        failed = error;
    }
    bool done() const { return loaded || failed; }
};

// A loopback server standing for every service address and a loopback-only network manager for
// the requests. Requests keep their own deadline, out of a busy machine's reach; a case about
// the deadline sets a short one.
class FacebookServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        const QString base = server.baseUrl().toString();
        qputenv("ZOVA_GRAPH_URL", (base + QStringLiteral("/")).toUtf8());
        qputenv("ZOVA_REST_URL", (base + QStringLiteral("/method/")).toUtf8());
        qputenv("ZOVA_FACEBOOK_DIALOG_URL", (base + QStringLiteral("/dialog/")).toUtf8());
        qputenv("ZOVA_FACEBOOK_LOGIN_URL", (base + QStringLiteral("/")).toUtf8());
        FBRequest::setNetworkAccessManager(&nam);
    }
    void TearDown() override
    {
        FBRequest::setNetworkAccessManager(nullptr);
        FBRequest::setTimeout(FBRequest::kDefaultTimeout);
        for (const char *name : {"ZOVA_GRAPH_URL", "ZOVA_REST_URL", "ZOVA_FACEBOOK_DIALOG_URL", "ZOVA_FACEBOOK_LOGIN_URL"})
            qunsetenv(name);
        EXPECT_EQ(nam.refused(), 0);
    }
    // Far above what a busy machine takes; only a fault reaches it.
    static bool waitFor(const std::function<bool()> &done) { return QTest::qWaitFor(done, kEventWaitMs); }

    TestHome home;
    LoopbackHttpServer server;
    LoopbackOnlyNetworkAccessManager nam;
};
