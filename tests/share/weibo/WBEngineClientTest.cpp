/*
 * Drives WBEngineClient end to end against a loopback HTTP server and the fixture's keychain, with
 * a fake panel in place of the web page. A login runs from logIn() through a panel built by the
 * factory to a code that the test hands to the panel's delegate, then to a token request, and ends
 * in three keychain items that a later engine reads back. Posts and follows need that stored
 * login, and their outcome returns through the recorded delegate events. Network replies arrive
 * asynchronously, so the tests prepare the server's answer first and then wait for an event or a
 * request before checking. Time is a field of the fixture, so a login expires by changing a
 * number.
 */
#include "WBEngineClient.h"
#include "WeiboTestSupport.h"


#include <QUrlQuery>

#include <clocale>

namespace {

// The app key is part of the service name, so this has to change together with kKey. storeLogin()
// writes under it, and the engine is expected to read and store there.
const QString kService = QStringLiteral("WB_3085127469_WeiBoServiceName");
const QString kKey = QStringLiteral("3085127469");
const QString kSecret = QStringLiteral("7cc85fe71926d1ca0ead2e42bc2229be");

// Stands in for the web panel: records what it was asked to load and hands codes over.
struct FakePanel : WBAuthorizePanel
{
    // Filled by the code under test through setDelegate(). The tests call it directly to play the
    // user's part: a code received, or a cancel.
    WBAuthorizeWebViewDelegate *delegate = nullptr;
    QUrl loaded;
    bool shown = false;
    bool hidden = false;
    void setDelegate(WBAuthorizeWebViewDelegate *d) override { delegate = d; }
    void loadRequestWithURL(const QUrl &url) override { loaded = url; }
    void show(bool) override { shown = true; }
    void hide(bool) override { hidden = true; }
};

// Turns each callback into a word in events, so that comparing the whole list also proves that
// nothing else was reported. The payload lists count only callbacks of their own kind:
// loginErrors[0] belongs to the first failedLogIn, wherever that stands in events.
struct RecordingEngineDelegate : WBEngineDelegate
{
    QStringList events;
    // Optional because a cancelled login fails without an error, while a failed code exchange
    // brings one.
    QList<std::optional<ShareError>> loginErrors;
    QList<JsonValue> results;
    QList<ShareError> errors;
    void engineAlreadyLoggedIn(WBEngine *) override { events << QStringLiteral("already"); }
    void engineDidLogIn(WBEngine *) override { events << QStringLiteral("didLogIn"); }
    void engineDidFailToLogInWithError(WBEngine *, const std::optional<ShareError> &e) override
    {
        events << QStringLiteral("failedLogIn");
        loginErrors << e;
    }
    void engineDidLogOut(WBEngine *) override { events << QStringLiteral("loggedOut"); }
    void engineNotAuthorized(WBEngine *) override { events << QStringLiteral("notAuthorized"); }
    void engineAuthorizeExpired(WBEngine *) override { events << QStringLiteral("expired"); }
    void engineRequestDidFailWithError(WBEngine *, const ShareError &e) override
    {
        events << QStringLiteral("requestFailed");
        errors << e;
    }
    void engineRequestDidSucceedWithResult(WBEngine *, const JsonValue &r) override
    {
        events << QStringLiteral("result");
        results << r;
    }
};

class WBEngineTest : public WeiboServiceFixture
{
protected:
    void SetUp() override
    {
        WeiboServiceFixture::SetUp();
        WBAuthorize::setPanelFactory([this](QWidget *) {
            auto *p = new FakePanel;
            // The fixture owns the panel and the caller gets a bare pointer. This keeps the panel
            // readable after the login is over, and a delete by the caller would free it twice.
            panels.emplace_back(p);
            return p;
        });
    }
    void TearDown() override
    {
        // The factory is static state that holds a pointer to this fixture, so it has to go before
        // the fixture does. Left in place, a later login would append to a destroyed vector.
        WBAuthorize::setPanelFactory({});
        WeiboServiceFixture::TearDown();
    }
    std::unique_ptr<WBEngineClient> makeEngine()
    {
        auto e = std::make_unique<WBEngineClient>(kKey, kSecret);
        // The lambda reads now at each call instead of copying it, so changing the field moves
        // time for an engine that already exists.
        e->setClock([this] { return now; });
        e->setDelegate(&delegate);
        return e;
    }
    // Leaves the three items as an earlier login would have. The tests call it before they make
    // the engine, which is expected to come up logged in from them. The expiry is text: seconds
    // since the epoch with six decimals.
    void storeLogin(const QString &expiry)
    {
        keychain->add(kService, QStringLiteral("WeiBoUserID"), kService, "42");
        keychain->add(kService, QStringLiteral("WeiBoAccessToken"), kService, "TOKEN");
        keychain->add(kService, QStringLiteral("WeiBoExpireTime"), kService, expiry.toUtf8());
    }
    // A missing item and an item without data both come back as an empty array. Checks for absence
    // therefore ask keychain->item() directly.
    QByteArray stored(const QString &account) const
    {
        const auto item = keychain->item(kService, account);
        return item && item->data ? *item->data : QByteArray();
    }
    // The latest panel, as each one made is appended. Null means that no login page has been asked
    // for in this test.
    FakePanel *panel() const { return panels.empty() ? nullptr : panels.back().get(); }

    // A quarter second is exact in binary, so adding 7200 gives 1700007200.25 without rounding,
    // and both the stored text and the double can be compared exactly.
    double now = 1700000000.25;
    RecordingEngineDelegate delegate;
    std::vector<std::unique_ptr<FakePanel>> panels;
};

} // namespace

TEST_F(WBEngineTest, CodeExchangeStoresTheLoginAsThreeItems)
{
    auto engine = makeEngine();
    EXPECT_FALSE(engine->isLoggedIn());
    engine->logIn();
    ASSERT_TRUE(panel());
    EXPECT_TRUE(panel()->shown);
    // An empty redirect address goes out as "http://".
    EXPECT_EQ(panel()->loaded.path(), QStringLiteral("/oauth2/authorize"));
    // Compared in encoded form, because the decoded query would hide whether the colon and slashes
    // of the redirect address were escaped.
    EXPECT_EQ(panel()->loaded.query(QUrl::FullyEncoded),
              QStringLiteral("client_id=3085127469&response_type=code&redirect_uri=http%3A%2F%2F&display=mobile"));

    // The lifetime comes as text and the uid as a number too large for 32 bits, so the engine has
    // to convert the one and keep all digits of the other.
    server.enqueue(QStringLiteral("/oauth2/access_token"),
                   LoopbackHttpServer::Reply::withStatus(200, "{\"access_token\":\"T1\",\"uid\":1234567890123,"
                                                              "\"expires_in\":\"7200\"}"));
    // Receiving the code is what sends the token request, so the reply had to be queued before
    // this. The panel is checked right after it, with no wait: it goes away without waiting for
    // the token.
    panel()->delegate->authorizeWebViewDidReceiveAuthorizeCode(panel(), QStringLiteral("abc"));
    EXPECT_TRUE(panel()->hidden);
    ASSERT_TRUE(waitFor([&] { return delegate.events.contains(QStringLiteral("didLogIn")); }));
    ASSERT_EQ(server.requestCount(), 1);
    const auto r = server.requests()[0];
    EXPECT_EQ(r.method, QByteArray("POST"));
    EXPECT_EQ(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    // Byte for byte, so the order of the fields counts as well. The redirect address must be the
    // same as in the authorize request above.
    EXPECT_EQ(r.body, QByteArray("client_id=3085127469&client_secret=7cc85fe71926d1ca0ead2e42bc2229be"
                                 "&grant_type=authorization_code&redirect_uri=http%3A%2F%2F&code=abc"));
    EXPECT_TRUE(engine->isLoggedIn());
    EXPECT_EQ(stored(QStringLiteral("WeiBoUserID")), QByteArray("1234567890123"));
    EXPECT_EQ(stored(QStringLiteral("WeiBoAccessToken")), QByteArray("T1"));
    // What is stored is the moment of expiry, not the lifetime: 1700000000.25 + 7200 =
    // 1700007200.25, written with six decimals.
    EXPECT_EQ(stored(QStringLiteral("WeiBoExpireTime")), QByteArray("1700007200.250000"));

    // A new engine starts logged in from the stored items.
    auto again = makeEngine();
    EXPECT_TRUE(again->isLoggedIn());
    EXPECT_EQ(again->accessToken(), QStringLiteral("T1"));
    EXPECT_DOUBLE_EQ(again->expireTime(), 1700007200.25);
}

// Each row runs a login on a new engine. None of them stores a token, as the last check of the
// round proves, so the next engine starts logged out again.
TEST_F(WBEngineTest, LoginOutcomesOtherThanSuccess)
{
    struct Case
    {
        const char *name;
        QString code;
        QByteArray reply;
        // The exact list expected. An empty one means that the delegate must hear nothing at all.
        QStringList events;
        int requests;
        int errorCode; // -1: a cancel (no error)
        // A piece that the error's description has to contain, not the whole text.
        QString info;
    };
    const Case cases[] = {
        {"no uid", QStringLiteral("abc"), "{\"access_token\":\"T\"}", {QStringLiteral("failedLogIn")}, 1, 101,
         QStringLiteral("203")},
        {"error reply", QStringLiteral("abc"), "{\"error_code\":21323,\"error\":\"invalid_grant\"}",
         {QStringLiteral("failedLogIn")}, 1, 100, QStringLiteral("invalid_grant")},
        {"refused on the page", QStringLiteral("21330"), {}, {}, 0, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning an empty recorder clears its lists but keeps its address, which is the one
        // that makeEngine() gives to the engine.
        delegate = {};
        server.clearRequests();
        auto engine = makeEngine();
        engine->logIn();
        if (!c.reply.isEmpty())
            server.enqueue(QStringLiteral("/oauth2/access_token"), LoopbackHttpServer::Reply::withStatus(200, c.reply));
        panel()->delegate->authorizeWebViewDidReceiveAuthorizeCode(panel(), c.code);
        EXPECT_TRUE(panel()->hidden);
        // Where no event is expected there is nothing to wait for, so settle() gives a stray
        // callback or request time to turn up before the lists are compared.
        if (c.events.isEmpty())
            settle();
        else
            ASSERT_TRUE(waitFor([&] { return delegate.events.size() == c.events.size(); }));
        EXPECT_EQ(delegate.events, c.events);
        // For the refused row, 0 shows that 21330 is not treated as a code: the panel hides, but
        // no token request follows.
        EXPECT_EQ(server.requestCount(), c.requests);
        // The refused row records no login error, so index 0 may be read only under this
        // condition.
        if (c.errorCode > 0) {
            ASSERT_TRUE(delegate.loginErrors[0].has_value());
            EXPECT_EQ(delegate.loginErrors[0]->domain, QStringLiteral("WeiBoSDKErrorDomain"));
            EXPECT_EQ(delegate.loginErrors[0]->code, c.errorCode);
            EXPECT_TRUE(delegate.loginErrors[0]->description.contains(c.info));
        }
        EXPECT_FALSE(engine->isLoggedIn());
        EXPECT_FALSE(keychain->item(kService, QStringLiteral("WeiBoAccessToken")).has_value());
    }
    // Cancel on the panel: a failed login without an error.
    delegate = {};
    auto engine = makeEngine();
    engine->logIn();
    panel()->delegate->cancelLogin();
    // No wait is needed, because the cancel is reported before cancelLogin() returns. Unlike the
    // refusal on the page, it does reach the delegate.
    ASSERT_EQ(delegate.loginErrors.size(), 1);
    EXPECT_FALSE(delegate.loginErrors[0].has_value());
}

// A reply without expires_in still logs in, with an expiry equal to the moment of login. The next
// call then finds the login expired and sends nothing.
TEST_F(WBEngineTest, ALoginWithoutLifetimeIsDroppedAtTheNextCall)
{
    auto engine = makeEngine();
    engine->logIn();
    server.enqueue(QStringLiteral("/oauth2/access_token"),
                   LoopbackHttpServer::Reply::withStatus(200, "{\"access_token\":\"T\",\"uid\":\"9\"}"));
    panel()->delegate->authorizeWebViewDidReceiveAuthorizeCode(panel(), QStringLiteral("abc"));
    ASSERT_TRUE(waitFor([&] { return delegate.events.contains(QStringLiteral("didLogIn")); }));
    EXPECT_EQ(stored(QStringLiteral("WeiBoExpireTime")), QByteArray("1700000000.250000"));
    // Moves clearly past the expiry, so the result doesn't hang on how two equal times compare.
    now += 1;
    engine->followed(QStringLiteral("7"));
    EXPECT_EQ(delegate.events.last(), QStringLiteral("expired"));
    EXPECT_EQ(server.requestCount(), 1); // the token request only
}

TEST_F(WBEngineTest, CallsWithoutAValidLoginSendNothing)
{
    {
        // The inner scope ends this engine before a login is stored, so whatever is reported later
        // comes from the second one.
        auto engine = makeEngine();
        engine->followed(QStringLiteral("7"));
        EXPECT_EQ(delegate.events, QStringList{QStringLiteral("notAuthorized")});
    }
    delegate = {};
    // Lies 1.25 seconds before now, so the login is complete but already over.
    storeLogin(QStringLiteral("1699999999.000000"));
    auto engine = makeEngine();
    EXPECT_TRUE(engine->isLoggedIn()); // the clock is read only when a call is asked for
    engine->sendWeiBoWithText(QStringLiteral("x"), QImage(), {});
    EXPECT_EQ(delegate.events, QStringList{QStringLiteral("expired")});
    EXPECT_FALSE(engine->isLoggedIn());
    // Expiry does more than refuse the call: all three items go, so an engine made later has no
    // old login to start from.
    EXPECT_FALSE(keychain->item(kService, QStringLiteral("WeiBoUserID")).has_value());
    EXPECT_FALSE(keychain->item(kService, QStringLiteral("WeiBoAccessToken")).has_value());
    EXPECT_FALSE(keychain->item(kService, QStringLiteral("WeiBoExpireTime")).has_value());
    // A request sent by mistake would reach the server a little later, so the count means
    // something only after a pause.
    settle(100);
    EXPECT_EQ(server.requestCount(), 0);
}

// The calls go out one at a time, each waiting for its result, because a new call replaces one
// that is still running.
TEST_F(WBEngineTest, PostsAndFollowsGoToTheirMethods)
{
    storeLogin(QStringLiteral("1800000000.000000"));
    auto engine = makeEngine();
    server.setDefaultReply(LoopbackHttpServer::Reply::withStatus(200, "{\"id\":1}"));
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::blue);

    // The braces are a position at 0/0 and do get sent, while the last call leaves the argument
    // out and sends no position. Compare the bodies of r[0] and r[3].
    engine->sendWeiBoWithText(QStringLiteral("hi"), QImage(), {});
    ASSERT_TRUE(waitFor([&] { return delegate.results.size() == 1; }));
    engine->sendWeiBoWithText(QStringLiteral("pic"), image, {});
    ASSERT_TRUE(waitFor([&] { return delegate.results.size() == 2; }));
    engine->followed(QStringLiteral("777"));
    ASSERT_TRUE(waitFor([&] { return delegate.results.size() == 3; }));
    engine->sendWeiBoWithText(QString(), QImage());
    ASSERT_TRUE(waitFor([&] { return delegate.results.size() == 4; }));

    const auto r = server.requests();
    ASSERT_EQ(r.size(), 4);
    EXPECT_EQ(r[0].path, QStringLiteral("/2/statuses/update.json"));
    EXPECT_EQ(r[0].body, QByteArray("status=hi&lat=0.000000&long=0.000000&access_token=TOKEN"));
    EXPECT_EQ(r[1].path, QStringLiteral("/2/statuses/upload.json"));
    EXPECT_TRUE(r[1].header("Content-Type").startsWith("multipart/form-data; boundary="));
    for (const char *part : {"name=\"status\"\r\n\r\npic\r\n", "name=\"lat\"\r\n\r\n0.000000\r\n",
                             "name=\"long\"\r\n\r\n0.000000\r\n", "name=\"access_token\"\r\n\r\nTOKEN\r\n",
                             "name=\"pic\"; filename=\"file.png\""})
        EXPECT_TRUE(r[1].body.contains(part)) << part;
    // Text parts go ahead of the picture, so the token does too. A missing token would give -1 and
    // pass here; the loop above has already shown that it is present.
    EXPECT_LT(r[1].body.indexOf("access_token"), r[1].body.indexOf("name=\"pic\""));
    EXPECT_EQ(r[2].path, QStringLiteral("/2/friendships/create.json"));
    EXPECT_EQ(r[2].body, QByteArray("uid=777&access_token=TOKEN"));
    // No text and no position: an empty status on the plain update.
    EXPECT_EQ(r[3].path, QStringLiteral("/2/statuses/update.json"));
    EXPECT_EQ(r[3].body, QByteArray("status=&access_token=TOKEN"));
}

TEST_F(WBEngineTest, NumbersAreWrittenAndReadInTheCLocale)
{
    // A comma-decimal locale must change neither the stored expiry nor the position.
    const char *previous = std::setlocale(LC_ALL, nullptr);
    // Copied, because a later setlocale() call may overwrite the buffer that the returned pointer
    // refers to.
    const std::string saved = previous ? previous : "C";
    // setlocale() governs the C conversions and QLocale the locale-aware ones of Qt, so both are
    // set to a decimal comma.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    storeLogin(QStringLiteral("1800000000.500000"));
    auto engine = makeEngine();
    // A conversion that expects a comma would stop at the point and yield 1800000000.
    EXPECT_DOUBLE_EQ(engine->expireTime(), 1800000000.5);
    engine->sendWeiBoWithText(QStringLiteral("x"), QImage(), {48.137154, -11.5});
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.requests()[0].body, QByteArray("status=x&lat=48.137154&long=-11.500000&access_token=TOKEN"));
    // Both settings hold for the whole process, so later tests would otherwise inherit the decimal
    // comma.
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(WBEngineTest, ANewCallReplacesAStalledOneWhichThenReportsNothing)
{
    storeLogin(QStringLiteral("1800000000.000000"));
    auto engine = makeEngine();
    server.enqueue(QStringLiteral("/2/friendships/create.json"), LoopbackHttpServer::Reply::stall());
    server.enqueue(QStringLiteral("/2/statuses/update.json"), LoopbackHttpServer::Reply::withStatus(200, "{\"id\":2}"));
    engine->followed(QStringLiteral("7"));
    // Makes sure that the first call has reached the server. Otherwise it could be replaced before
    // it was sent, and no stalled exchange would be tested.
    ASSERT_TRUE(server.waitForRequests(1));
    engine->sendWeiBoWithText(QStringLiteral("post"), QImage(), {});
    ASSERT_TRUE(waitFor([&] { return !delegate.events.isEmpty(); }));
    settle();
    // A single event means that the replaced call reported neither a result nor a failure, and the
    // id 2 shows that the result belongs to the post.
    EXPECT_EQ(delegate.events, QStringList{QStringLiteral("result")});
    EXPECT_EQ(*delegate.results[0].value(QStringLiteral("id"))->toInt64(), 2);
}

TEST_F(WBEngineTest, ExclusiveUsersAreNotAskedAgain)
{
    storeLogin(QStringLiteral("1800000000.000000"));
    auto engine = makeEngine();
    // With the flag set, logIn() on a logged-in engine answers "already" and opens no panel. With
    // it cleared, the same engine asks the user again.
    engine->setIsUserExclusive(true);
    engine->logIn();
    EXPECT_EQ(delegate.events, QStringList{QStringLiteral("already")});
    EXPECT_TRUE(panels.empty());
    engine->setIsUserExclusive(false);
    engine->setRedirectURI(QStringLiteral("https://example.invalid/cb"));
    engine->logIn();
    ASSERT_TRUE(panel());
    EXPECT_TRUE(panel()->loaded.query(QUrl::FullyEncoded).contains(QStringLiteral("redirect_uri=https%3A%2F%2Fexample.invalid%2Fcb")));
    engine->logOut();
    EXPECT_FALSE(engine->isLoggedIn());
    EXPECT_EQ(delegate.events.last(), QStringLiteral("loggedOut"));
}

// The composer over the real engine: a stored login posts the screenshot to the service.
TEST_F(WBEngineTest, TheComposerPostReachesTheService)
{
    storeLogin(QStringLiteral("1800000000.000000"));
    // Comes before the composer is opened, because the test hands it no engine and the composer
    // has to get one through the factory.
    WBEngineClient::registerFactory();
    server.setDefaultReply(LoopbackHttpServer::Reply::withStatus(200, "{\"id\":5}"));
    auto *composer = openWeiboComposer();
    ASSERT_TRUE(composer->weiBoEngine()->isLoggedIn());
    EXPECT_TRUE(panels.empty()); // a stored login opens no panel
    composer->contentHolderTextview()->setText(QStringLiteral("from the composer"));
    composer->sendButtonAction();
    ASSERT_TRUE(server.waitForRequests(1));
    const auto r = server.requests()[0];
    // The upload address shows that the screenshot went along, since a text alone goes to the
    // update address.
    EXPECT_EQ(r.path, QStringLiteral("/2/statuses/upload.json"));
    EXPECT_TRUE(r.body.contains("from the composer"));
    ASSERT_TRUE(waitFor([&] { return composer->waitintViewContentLabel() && !composer->waitintViewContentLabel()->text().isEmpty(); }));
    delete composer;
}
