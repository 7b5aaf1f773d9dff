/*
 * Tests the Facebook session and the FacebookFacade built on it, with the login page replaced by a
 * hook. When a session asks for a login, the hook notes the address, parameters, frame and
 * delegate, and the test answers through that delegate as the dialog would. The resulting requests
 * go to a loopback server, where the tests look at paths and query pairs to see whether a token
 * travelled. The hooks and the fixed clock are static settings, installed before a session is used
 * and removed after each test. The facade tests go one layer up, from the login through the user
 * id to the posts that depend on it.
 */
#include "FacebookTestSupport.h"

#include "FBDialogRules.h"
#include "Facebook.h"
#include "FacebookFacade.h"

namespace {

using Pairs = QList<QPair<QString, QString>>;

// One call of the login presenter. The delegate is borrowed, and tests answer through the newest
// entry, whose session is still alive; entries from earlier sessions may outlast what they point
// to.
struct Presented
{
    QString url;
    FBParams params;
    QRect frame;
    FBLoginDialogDelegate *delegate = nullptr;
};

// Writes each report as a short text, so one list comparison covers kind, order and number: "error
// 4 190" is request type 4 failing with code 190.
struct RecordingFacadeDelegate : ZPRFacebookDelegate
{
    QStringList events;
    // Missing data and an empty list look the same here.
    QList<JsonValue> lastData;
    void ZPRFaceBookDidLogin(ZPRFacebook *) override { events << "login"; }
    void ZPRFaceBookDidNotLogin(ZPRFacebook *, bool cancelled) override { events << (cancelled ? "cancel" : "fail"); }
    void ZPRFaceBookDidLogout(ZPRFacebook *) override { events << "logout"; }
    void ZPRFaceBookGetDataSucess(ZPRFacebook *, int type, const std::optional<QList<JsonValue>> &data) override
    {
        events << QStringLiteral("data %1").arg(type);
        lastData = data.value_or(QList<JsonValue>());
    }
    void ZPRFaceBookGetDataError(ZPRFacebook *, int type, const ShareError &e) override
    {
        events << QStringLiteral("error %1 %2").arg(type).arg(e.code);
    }
};

// The session's own callbacks, one layer below the facade's, written with the same words.
struct RecordingSessionDelegate : FBSessionDelegate
{
    QStringList events;
    void fbDidLogin() override { events << "login"; }
    void fbDidNotLogin(bool cancelled) override { events << (cancelled ? "cancel" : "fail"); }
    void fbDidLogout() override { events << "logout"; }
};

// The login page is "shown" to the test, which then answers in the dialog's place.
class FacebookSessionTest : public FacebookServerTest
{
protected:
    void SetUp() override
    {
        // The base comes first: it starts the server and points the service addresses at it.
        FacebookServerTest::SetUp();
        Facebook::setLoginPresenter([this](const QString &url, const FBParams &params, const QRect &frame,
                                           FBLoginDialogDelegate *delegate) {
            presented.append({url, params, frame, delegate});
        });
        Facebook::setCookieCleaner([this](const QString &host) { cleanedHosts << host; });
        // Reads the member at each call, so expiry is measured against a time that stands still
        // during a test.
        Facebook::setClock([this] { return clock; });
    }
    void TearDown() override
    {
        // The hooks capture this fixture and are static, so leaving one in place would let a later
        // test call into a destroyed object.
        Facebook::setLoginPresenter({});
        Facebook::setCookieCleaner({});
        Facebook::setClock({});
        FacebookServerTest::TearDown();
    }
    // A missing key gives an empty string, just like a key sent without a value; hasKey() is there
    // to tell them apart.
    QString queryValue(int request, const QString &key) const
    {
        // value() returns a copy, which the loop keeps alive, and an index with no request gives
        // one without pairs.
        for (const auto &[k, v] : server.requests().value(request).query)
            if (k == key)
                return v;
        return QString();
    }
    bool hasKey(int request, const QString &key) const
    {
        for (const auto &pair : server.requests().value(request).query)
            if (pair.first == key)
                return true;
        return false;
    }

    QList<Presented> presented;
    QStringList cleanedHosts;
    // Noon UTC. The expiry times in the tables below are chosen around it.
    QDateTime clock = QDateTime(QDate(2026, 12, 12), QTime(12, 0), Qt::UTC);
};

TEST_F(FacebookSessionTest, LoginShowsTheDialogWithTheLoginParameters)
{
    Facebook session("418205937264051", QRect(0, 50, 320, 400));
    RecordingSessionDelegate d;
    session.authorize(QStringList{"read_stream", "publish_stream", "offline_access"}, &d);
    ASSERT_EQ(presented.size(), 1);
    EXPECT_EQ(presented[0].url, server.baseUrl().toString() + "/dialog/oauth");
    EXPECT_EQ(presented[0].frame, QRect(0, 50, 320, 400));
    // The permissions are joined with commas into one "scope" value.
    const FBParams expected{{"client_id", "418205937264051"}, {"type", "user_agent"}, {"redirect_uri", "fbconnect://success"},
                            {"display", "touch"}, {"sdk", "2"}, {"scope", "read_stream,publish_stream,offline_access"}};
    EXPECT_EQ(presented[0].params, expected);

    session.authorize(std::nullopt, &d);
    ASSERT_EQ(presented.size(), 2);
    // Without permissions the key is left out altogether, not sent empty.
    EXPECT_FALSE(presented[1].params.contains("scope"));
}

TEST_F(FacebookSessionTest, TokenTravelsOnlyWhileTheSessionIsValid)
{
    // The expiry has to lie after the clock: 13:00 is valid, 12:00 at exactly 12:00 is not, and
    // neither is a missing one. The login is reported and the token kept in all four rows;
    // validity decides just whether the token is sent.
    const struct
    {
        const char *name;
        std::optional<QDateTime> expiry;
        bool valid;
    } cases[] = {
        {"distant future", FBDialogRules::distantFuture(), true},
        {"an hour on", QDateTime(QDate(2026, 12, 12), QTime(13, 0), Qt::UTC), true},
        {"no expiry", std::nullopt, false},
        {"expiring now", QDateTime(QDate(2026, 12, 12), QTime(12, 0), Qt::UTC), false},
    };
    // The server keeps its requests over the rows, so the newest has the index sent - 1.
    int sent = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Facebook session("1", QRect());
        RecordingSessionDelegate d;
        session.authorize(std::nullopt, &d);
        // Plays the part of the login page that has succeeded.
        presented.last().delegate->fbDialogLogin("TOK", c.expiry);
        EXPECT_EQ(d.events, QStringList{"login"});
        EXPECT_EQ(session.accessToken(), "TOK");
        EXPECT_EQ(session.isSessionValid(), c.valid);
        RecordingRequestDelegate rd;
        session.requestWithGraphPath("me", &rd);
        // No reply is queued for "/me", so the wait ends on whatever the server answers by
        // default; the test cares about what was sent.
        ASSERT_TRUE(waitFor([&] { return rd.done(); }));
        ++sent;
        ASSERT_EQ(server.requestCount(), sent);
        EXPECT_EQ(server.requests().last().path, "/me");
        EXPECT_EQ(queryValue(sent - 1, "format"), "json");
        EXPECT_EQ(queryValue(sent - 1, "sdk"), "ios");
        EXPECT_EQ(queryValue(sent - 1, "sdk_version"), "2");
        EXPECT_EQ(hasKey(sent - 1, "access_token"), c.valid);
    }
}

// The first logout must build its request before it drops the token, or the service could not know
// which session to end. The second finds no token left, yet still sends, cleans the cookies and
// reports.
TEST_F(FacebookSessionTest, LogoutExpiresWithTheTokenThenClearsItAndTheCookies)
{
    Facebook session("1", QRect());
    RecordingSessionDelegate d;
    session.authorize(std::nullopt, &d);
    presented.last().delegate->fbDialogLogin("TOK", FBDialogRules::distantFuture());
    session.logout(&d);
    session.logout(&d);
    ASSERT_TRUE(server.waitForRequests(2));
    const auto requests = server.requests();
    EXPECT_EQ(requests[0].path, "/method/auth.expireSession");
    EXPECT_EQ(queryValue(0, "access_token"), "TOK");
    EXPECT_EQ(requests[1].path, "/method/auth.expireSession");
    EXPECT_FALSE(hasKey(1, "access_token"));
    EXPECT_FALSE(session.isSessionValid());
    // One entry per logout, holding the bare host of the loopback server.
    EXPECT_EQ(cleanedHosts, (QStringList{"127.0.0.1", "127.0.0.1"}));
    EXPECT_EQ(d.events, (QStringList{"login", "logout", "logout"}));
}

TEST_F(FacebookSessionTest, ReturnAddressIsReadAsTheLoginOutcome)
{
    // The values are read from the fragment or from the query and are percent-decoded. An
    // expires_in of 0 means the distant future, while 60 is added to the clock: 12:00 becomes
    // 12:01. A denial, or an address with no values, is a cancel; another error is a failure; the
    // two service_disabled errors report nothing and open the login dialog again.
    const struct
    {
        QString url;
        bool handled;
        QStringList events;
        QString token;
        std::optional<QDateTime> expiry;
        int presentedAgain;
    } cases[] = {
        {"fb7://authorize#access_token=A%2FB&expires_in=0", true, {"login"}, "A/B", FBDialogRules::distantFuture(), 0},
        {"fb7://authorize?access_token=A&expires_in=60", true, {"login"}, "A", QDateTime(QDate(2026, 12, 12), QTime(12, 1), Qt::UTC), 0},
        {"fb7://authorize?error=access_denied", true, {"cancel"}, {}, {}, 0},
        {"fb7://authorize?error=other&error_code=5", true, {"fail"}, {}, {}, 0},
        {"fb7://authorize?error_code=5", true, {"fail"}, {}, {}, 0},
        {"fb7://authorize#", true, {"cancel"}, {}, {}, 0},
        {"fb7://authorize?error=service_disabled", true, {}, {}, {}, 1},
        {"fb7://authorize?error=service_disabled_use_browser", true, {}, {}, {}, 1},
        {"other://authorize#access_token=A", false, {}, {}, {}, 0},
        {"fb8://authorize#access_token=A", false, {}, {}, {}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // Starts the count anew, so the size below belongs to this row alone.
        presented.clear();
        // The app id makes the scheme: "7" accepts fb7 and leaves fb8 unhandled.
        Facebook session("7", QRect());
        RecordingSessionDelegate d;
        // No authorize() comes before this, so the session has to be told directly whom to report
        // to.
        session.setSessionDelegate(&d);
        EXPECT_EQ(session.handleOpenURL(QUrl(c.url)), c.handled);
        EXPECT_EQ(d.events, c.events);
        EXPECT_EQ(session.accessToken(), c.token);
        EXPECT_EQ(session.expirationDate(), c.expiry);
        EXPECT_EQ(presented.size(), c.presentedAgain);
    }
}

TEST_F(FacebookSessionTest, RequestWithParamsNeedsAMethod)
{
    Facebook session("1", QRect());
    FBParams none{{"a", "1"}};
    // Without a "method" there is no path to call, so no request is made. The count of 1 further
    // down shows that nothing was sent for it.
    EXPECT_EQ(session.requestWithParams(none, nullptr), nullptr);
    FBParams withMethod{{"method", "users.getInfo"}, {"a", "1"}};
    RecordingRequestDelegate rd;
    ASSERT_NE(session.requestWithParams(withMethod, &rd), nullptr);
    ASSERT_TRUE(waitFor([&] { return rd.done(); }));
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests()[0].path, "/method/users.getInfo");
    // The method has become the end of the path and is not repeated in the query.
    EXPECT_FALSE(hasKey(0, "method"));
}

class FacadeTest : public FacebookSessionTest
{
protected:
    // Takes the facade through a whole login. The facade asks for "/me" by itself as soon as the
    // login succeeds, so the reply is queued first. The wait counts two events, the login and the
    // data, and therefore needs an empty event list at the start.
    void loginAs(const QByteArray &meReply)
    {
        facade.initWithDelegate(&delegate, ZPRFacebook::loginPanelFrame());
        server.enqueue("/me", LoopbackHttpServer::Reply::withStatus(200, meReply));
        facade.login();
        ASSERT_FALSE(presented.isEmpty());
        presented.last().delegate->fbDialogLogin("TOK", FBDialogRules::distantFuture());
        ASSERT_TRUE(waitFor([&] { return delegate.events.size() >= 2; }));
    }
    // Declared before the facade, so it is destroyed after it and the facade never holds a dead
    // listener.
    RecordingFacadeDelegate delegate;
    FacebookFacade facade;
};

TEST_F(FacadeTest, LoginLearnsTheIdThenPostsToThatFeed)
{
    loginAs(R"({"id":"42","name":"N"})");
    // Type 0 belongs to the "/me" request; the post further down reports as type 100.
    EXPECT_EQ(delegate.events, (QStringList{"login", "data 0"}));
    EXPECT_EQ(presented.last().params.text("scope"), "read_stream,publish_stream,offline_access");
    EXPECT_EQ(presented.last().params.text("client_id"), "418205937264051");
    EXPECT_EQ(facade.fbUserId(), "42");
    EXPECT_TRUE(facade.isLogin());
    EXPECT_EQ(server.requests()[0].path, "/me");
    EXPECT_EQ(queryValue(0, "access_token"), "TOK");

    server.enqueue("/42/feed", LoopbackHttpServer::Reply::withStatus(200, R"({"id":"42_9"})"));
    facade.publishStream("Hi");
    ASSERT_TRUE(waitFor([&] { return delegate.events.size() >= 3; }));
    EXPECT_EQ(delegate.events.last(), "data 100");
    const auto post = server.requests()[1];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.path, "/42/feed");
    EXPECT_EQ(queryValue(1, "message"), "Hi");
    EXPECT_EQ(queryValue(1, "access_token"), "TOK");
    // The message is in the query and in the multipart body alike.
    EXPECT_TRUE(post.body.contains("name=\"message\"\r\n\r\nHi\r\n"));
    // The post's reply does not change the id.
    EXPECT_EQ(facade.fbUserId(), "42");
}

TEST_F(FacadeTest, NoPostBeforeTheIdIsKnown)
{
    facade.initWithDelegate(&delegate, ZPRFacebook::loginPanelFrame());
    facade.publishStream("Hi"); // logs in (the panel), sends nothing
    // Nothing is expected to happen, so a fixed pause stands in for an event to wait for.
    QTest::qWait(100);
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(presented.size(), 1);
    EXPECT_TRUE(delegate.events.isEmpty());
}

// Initialising again gives a session without a token but leaves the user id alone. The next post
// therefore opens the panel and, as the id is known, goes out at once without waiting for the
// login, so it carries no access_token.
TEST_F(FacadeTest, ReinitialisingDropsTheTokenButKeepsTheId)
{
    loginAs(R"({"id":42})"); // a number id is kept as its text
    EXPECT_EQ(facade.fbUserId(), "42");
    facade.initWithDelegate(&delegate, ZPRFacebook::loginPanelFrame());
    EXPECT_FALSE(facade.facebook()->isSessionValid());
    facade.publishStream("again");
    EXPECT_EQ(presented.size(), 2); // the panel again
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(server.requests()[1].path, "/42/feed");
    EXPECT_FALSE(hasKey(1, "access_token"));
}

TEST_F(FacadeTest, UserReplyWithoutAnObjectIdClearsTheIdWithoutCrashing)
{
    // The data always comes as a list: an array gives its elements, while an object or a body that
    // is no JSON gives one entry. None of these rows has an id that can be used, since an id that
    // is itself an object does not count.
    const struct
    {
        QByteArray me;
        QList<JsonValue> data;
    } cases[] = {
        {"<html>captive portal</html>", {JsonValue("<html>captive portal</html>")}},
        {R"([{"id":"7"}])", {JsonValue::object({{"id", "7"}})}},
        {R"({"name":"no id"})", {JsonValue::object({{"name", "no id"}})}},
        {R"({"id":{"x":1}})", {JsonValue::object({{"id", JsonValue::object({{"x", 1}})}})}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.me.toStdString());
        // A known id beforehand, so that an empty one afterwards proves it was cleared and not
        // merely never set.
        facade.setFbUserId("old");
        // loginAs() counts events from zero; those of the previous row would end its wait too
        // early.
        delegate = RecordingFacadeDelegate();
        loginAs(c.me);
        EXPECT_EQ(delegate.events, (QStringList{"login", "data 0"}));
        EXPECT_EQ(delegate.lastData, c.data);
        EXPECT_TRUE(facade.fbUserId().isEmpty());
    }
    // Each row has sent its own "/me", so the count is compared with a starting value and not with
    // zero.
    const int before = server.requestCount();
    facade.publishStream("Hi");
    QTest::qWait(100);
    EXPECT_EQ(server.requestCount(), before);
}

TEST_F(FacadeTest, FailuresAndReadsCarryTheLastRequestType)
{
    facade.initWithDelegate(&delegate, ZPRFacebook::loginPanelFrame());
    server.enqueue("/me/movies", LoopbackHttpServer::Reply::withStatus(200, R"({"error_code":190,"error_msg":"x"})"));
    // The facade is passed as the receiver of its own request and hands the outcome on to its
    // delegate, adding the type, here 4.
    facade.getMyMovies(&facade); // logs in first (the panel), without waiting
    EXPECT_EQ(presented.size(), 1);
    ASSERT_TRUE(waitFor([&] { return !delegate.events.isEmpty(); }));
    EXPECT_EQ(delegate.events, QStringList{"error 4 190"});

    delegate.events.clear();
    // The panel opened by the read is still unanswered; cancelling it now reports a cancel of its
    // own.
    presented.last().delegate->fbDialogNotLogin(true);
    EXPECT_EQ(delegate.events, QStringList{"cancel"});
    EXPECT_FALSE(facade.isLogin());
    facade.logoutAndDelegate(&facade);
    // Logging out is reported even though no login ever succeeded.
    EXPECT_EQ(delegate.events, (QStringList{"cancel", "logout"}));
}

} // namespace
