#include "ShareComposerModel.h"
#include "ShareComposerTextView.h"
#include "TwitterService.h"
#include "ZOVAShareController.h"
#include "ZPRFacebook.h"

#include "AlertText.h"
#include "AppStyle.h"
#include "I18NDriver.h"
#include "ImageButton.h"
#include "LogCapture.h"
#include "ManualTimerService.h"
#include "ScreenHost.h"
#include "TestHome.h"
#include "UserDefaults.h"
#include "WidgetTestSupport.h"

#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct FakeFacebook : ZPRFacebook
{
    // Handed over by the composer on opening and set back to null when it closes, which the
    // Facebook test checks.
    ZPRFacebookDelegate *d = nullptr;
    QRect frame;
    int logins = 0;
    QStringList posts;
    ZPRFacebook *initWithDelegate(ZPRFacebookDelegate *delegate, const QRect &f) override
    {
        d = delegate;
        frame = f;
        return this;
    }
    void login() override { ++logins; }
    void publishStream(const QString &message) override { posts << message; }
    ZPRFacebookDelegate *delegate() const override { return d; }
    void setDelegate(ZPRFacebookDelegate *delegate) override { d = delegate; }
};

// The account flag and the list of missing items are independent, so a test can describe a service
// that cannot send and cannot say why.
struct FakeTwitter : TwitterService
{
    bool account = false;
    QStringList missing;
    QList<TwitterRequest> posted;
    bool canSend() const override { return account; }
    QStringList missingItems() const override { return missing; }
    // Gives a name only while items are missing. With nothing missing it is empty, which goes with
    // the "not available" message in the last test.
    QString keychainService() const override { return missing.isEmpty() ? QString() : QStringLiteral("ZOVA_Twitter"); }
    // Replies with status 200 before returning, so the composer's handler runs inside the send
    // click and the test can check the result on the next line.
    void post(const TwitterRequest &request, ReplyHandler handler) override
    {
        posted << request;
        handler(200, "{\"id\":1}");
    }
};

// Records what the composer asks for but gives no reply of its own. Tests play the service by
// calling the delegate, which lets them delay, repeat or fail a reply.
struct FakeEngine : WBEngine
{
    WBEngineDelegate *d = nullptr;
    // Taken from the fixture's storedLogin on creation; a test sets it later to act out a finished
    // login.
    bool loggedIn = false;
    int logIns = 0;
    QStringList follows;
    struct Post
    {
        QString text;
        QImage image;
        LocationCoordinate2D at;
    };
    QList<Post> posts;
    QString redirect;
    void setRootViewController(QWidget *) override {}
    void setDelegate(WBEngineDelegate *delegate) override { d = delegate; }
    WBEngineDelegate *delegate() const override { return d; }
    void setRedirectURI(const QString &uri) override { redirect = uri; }
    void setIsUserExclusive(bool) override {}
    bool isLoggedIn() const override { return loggedIn; }
    void logIn() override { ++logIns; }
    void sendWeiBoWithText(const QString &text, const QImage &image, LocationCoordinate2D at) override
    {
        posts.append({text, image, at});
    }
    void followed(const QString &uid) override { follows << uid; }
};

struct FakeLocation : LocationService
{
    int starts = 0;
    int stops = 0;
    void startUpdatingLocation() override { ++starts; }
    void stopUpdatingLocation() override { ++stops; }
    // Emits whether or not updates were started, so tests can send fixes that nobody asked for and
    // check that they are ignored.
    void deliver(const QGeoCoordinate &c) { emit didUpdateToLocation(c); }
};

struct FakeGeocoder : ReverseGeocoder
{
    QList<QGeoCoordinate> asked;
    // Holds the latest completion until the test calls it; a new request replaces the one before.
    Completion pending;
    void reverseGeocodeLocation(const QGeoCoordinate &c, Completion completion) override
    {
        asked << c;
        pending = std::move(completion);
    }
};

class ComposerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
        // The account to follow comes from the user defaults, and the first-login test expects
        // exactly this value.
        UserDefaults::standardUserDefaults().setString(QStringLiteral("weibo_follow_uid"), QStringLiteral("1234567"));
        // The composer obtains its engine through this factory and owns it by the unique_ptr. The
        // fixture keeps a plain pointer for looking inside, which is valid only while that engine
        // lives.
        WBEngine::setFactory([this](const QString &key, const QString &secret) -> std::unique_ptr<WBEngine> {
            appKey = key;
            appSecret = secret;
            auto e = std::make_unique<FakeEngine>();
            e->loggedIn = storedLogin;
            engine = e.get();
            return e;
        });
        // The tests look for this 320 by 260 size again in the posted pictures.
        image = QImage(320, 260, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
    }
    void TearDown() override
    {
        // The composer holds pointers to the fixture's fakes, so it must go before they do. The
        // QPointer is null if the test has already deleted it, and deleting null does nothing.
        delete composer.data();
        // The factory captures the fixture and would outlive it.
        WBEngine::setFactory({});
    }

    // A composer wired to the test's fakes.
    ZOVAShareController *makeComposer(int titleIndex)
    {
        auto *c = new ZOVAShareController;
        c->setTwitterService(&twitter);
        c->setLocationService(&location);
        c->setGeocoder(&geocoder);
        c->setTimerService(&timers);
        c->setTitleIndex(titleIndex);
        c->setScrapImage(image);
        return c;
    }
    // Loads the composer without showing it, which is enough for logic tests. Visibility therefore
    // has to be asked relative to the window. An earlier composer must be deleted first, as the
    // pointer is simply overwritten.
    ZOVAShareController *open(int titleIndex)
    {
        composer = makeComposer(titleIndex);
        composer->setFacebook(&facebook);
        composer->resize(320, 568);
        composer->loadViewIfNeeded();
        // Created anew for each composer, so the count starts at zero.
        closed = std::make_unique<QSignalSpy>(composer.data(), &ZOVAShareController::composerClosed);
        return composer;
    }
    // As the app opens it: presented over a phone-sized window with the app's look, the
    // composer built before the host lays it out.
    ZOVAShareController *present(int titleIndex)
    {
        AppStyle::apply(*qApp);
        host = std::make_unique<ScreenHost>();
        host->resize(320, 568);
        host->setRootScreen(new HostedScreen);
        host->show();
        composer = makeComposer(titleIndex);
        host->presentScreen(composer);
        closed = std::make_unique<QSignalSpy>(composer.data(), &ZOVAShareController::composerClosed);
        // Lets pending show and layout events run before a test measures positions.
        QCoreApplication::processEvents();
        return composer;
    }
    // Replaces the whole text instead of adding to it, so the counter is that of the given string
    // alone.
    void type(const QString &text) { composer->contentHolderTextview()->setText(text); }
    // Uses a real click on the button, so a disabled Send would not fire.
    void send() { QTest::mouseClick(composer->sendButton(), Qt::LeftButton); }

    TestHome home;
    FakeFacebook facebook;
    FakeTwitter twitter;
    FakeLocation location;
    FakeGeocoder geocoder;
    // Time stands still until a test advances it, so delays can be checked to the millisecond
    // without waiting.
    ManualTimerService timers;
    // Stays null until a composer asks for an engine, which shows that other networks do not
    // create one.
    FakeEngine *engine = nullptr;
    bool storedLogin = false;
    QString appKey, appSecret;
    QImage image;
    // Turns null when the composer is destroyed, by the test or by its host.
    QPointer<ZOVAShareController> composer;
    std::unique_ptr<QSignalSpy> closed;
    std::unique_ptr<ScreenHost> host;
};

// The counter is 140 minus the text length and may go below zero. At 140 units it shows 0 and Send
// stays on; at 141 it shows -1, Send goes off and the colour changes to Danger. An empty text may
// be sent.
TEST(ShareComposerModel, CounterInBothFormsAtTheLimitAndBeyond)
{
    // One character outside the basic plane, which QString stores as two units. So 139 letters
    // plus this make 141, and 138 make exactly 140.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const struct
    {
        QString text;
        // The Send title itself selects the wording of the counter, so the two must come from the
        // same language.
        const char *sendTitle;
        const char *counter;
        bool sendEnabled;
        bool red;
    } cases[] = {
        {QString(), "Send", "140 Lefted", true, false},
        {QString(140, QLatin1Char('a')), "Send", "0 Lefted", true, false},
        {QString(141, QLatin1Char('a')), "Send", "-1 Lefted", false, true},
        {QString(139, QLatin1Char('a')) + emoji, "Send", "-1 Lefted", false, true}, // the emoji counts 2
        {QString(138, QLatin1Char('a')) + emoji, "Send", "0 Lefted", true, false},
        {QString(), "发送", "还可输入 140 字", true, false},
        {QString(141, QLatin1Char('a')), "发送", "还可输入 -1 字", false, true},
        {QString(), "发送 ", "140 Lefted", true, false}, // only the exact title switches the form
    };
    for (const auto &c : cases) {
        const auto counter = ShareComposerModel::counterFor(c.text, QString::fromUtf8(c.sendTitle));
        EXPECT_EQ(counter.text, QString::fromUtf8(c.counter)) << c.text.size();
        EXPECT_EQ(counter.sendEnabled, c.sendEnabled) << c.text.size();
        EXPECT_EQ(counter.color, AppStyle::color(c.red ? AppStyle::Danger : AppStyle::Caption)) << c.text.size();
    }
}

// The result is the first line of the last placemark that has lines: "B st" wins over "A st", and
// an empty last placemark is skipped. With no placemarks or with an error there is no value, so a
// caller can keep the line it already shows.
TEST(ShareComposerModel, LastPlacemarkWithLinesWinsAndFailuresChangeNothing)
{
    const auto place = [](QStringList lines) { return Placemark{std::move(lines)}; };
    EXPECT_EQ(ShareComposerModel::placeLineFor({place({"A st", "A town"}), place({"B st"})}, {}), QStringLiteral("B st"));
    EXPECT_EQ(ShareComposerModel::placeLineFor({place({"A st"}), place({})}, {}), QStringLiteral("A st"));
    EXPECT_FALSE(ShareComposerModel::placeLineFor({}, {}));
    EXPECT_FALSE(ShareComposerModel::placeLineFor({place({"A st"})}, QStringLiteral("timed out")));
}

TEST_F(ComposerTest, OpensWithTitleCounterAndPlaceholderInEitherLanguage)
{
    open(1);
    EXPECT_EQ(composer->sendButton()->title(), QStringLiteral("Send"));
    EXPECT_EQ(composer->wordsRemainLabel()->text(), QStringLiteral("140 Lefted"));
    EXPECT_EQ(composer->shareTitleButton()->text(), QStringLiteral("Twitter"));
    EXPECT_EQ(composer->contentHolderTextview()->placeholder(), I18NDriver::defaultDriver().getString("Main_Msg_Add_Content"));
    type(QString(141, QLatin1Char('x')));
    EXPECT_FALSE(composer->sendButton()->isEnabled());
    EXPECT_EQ(composer->wordsRemainLabel()->text(), QStringLiteral("-1 Lefted"));
    // Going back from 141 to 140 units must switch Send on again, not just off at the limit.
    type(QString(140, QLatin1Char('x')));
    EXPECT_TRUE(composer->sendButton()->isEnabled());
    // The open composer has to be removed before the next one, since open() would lose the pointer
    // to it.
    delete composer.data();

    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("zh-Hans"));
    open(1);
    EXPECT_EQ(composer->wordsRemainLabel()->text(), QStringLiteral("还可输入 140 字"));
}

TEST_F(ComposerTest, SendIsOnScreenAndTypedTextIsReadableInBothLanguages)
{
    // Needed for the click at the end, because Send without an account posts nothing and does not
    // close.
    twitter.account = true;
    for (const char *language : {"en", "zh-Hans"}) {
        SCOPED_TRACE(language);
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        present(ShareComposerModel::Twitter);
        ASSERT_EQ(composer->size(), QSize(320, 568));

        ImageButton *send = composer->sendButton();
        const QRect sendRect(send->mapTo(composer, QPoint(0, 0)), send->size());
        EXPECT_TRUE(send->isVisible());
        EXPECT_TRUE(composer->rect().contains(sendRect)) << sendRect.x() << "," << sendRect.y();
        EXPECT_EQ(send->title(), I18NDriver::defaultDriver().getString(QStringLiteral("SEND_TITLE")));

        // The glyphs of the typed text against the empty part of the text view.
        type(QStringLiteral("MMMM 3.300 V MMMM"));
        ShareComposerTextView *text = composer->contentHolderTextview();
        // The colours are taken from a rendered picture, so style sheets and palette have had
        // their effect.
        const QImage shot = composer->grab().toImage();
        keepShot(composer->window(), QStringLiteral("composer-%1").arg(QString::fromLatin1(language).left(2)));
        const QPoint textAt = text->mapTo(composer, QPoint(0, 0));
        // A point 6 pixels in from the bottom right corner of the text view, where the single
        // short line does not reach.
        const QColor background = shot.pixelColor(textAt + QPoint(text->width() - 6, text->height() - 6));
        // Covers the left half of the view for one line of text plus a small margin. The strongest
        // contrast in it is used because glyph edges are blended with the background.
        const QRect firstLine(textAt + QPoint(2, 2), QSize(text->width() / 2, text->fontMetrics().height() + 8));
        EXPECT_GE(strongestContrast(shot, firstLine, background), 4.5) << background.name().toStdString();
        // The counter and the place line are read too.
        EXPECT_GE(contrastRatio(ShareComposerModel::counterFor({}, send->title()).color, background), 4.5);

        // Send works where it is drawn.
        QWidget *window = composer->window();
        // The topmost child at the button's centre must be the button itself, otherwise something
        // lies over it and would take the click.
        EXPECT_EQ(window->childAt(send->mapTo(window, send->rect().center())), send);
        QTest::mouseClick(send, Qt::LeftButton);
        // The fake replies within the click, so both the post and the closing are already done
        // here.
        EXPECT_EQ(twitter.posted.size(), 1);
        EXPECT_EQ(closed->count(), 1);
        twitter.posted.clear();
        // Takes the window down before the next language presents a new composer.
        host.reset();
    }
}

// Makes the protected paste handler callable, so a paste can be tested without the clipboard.
struct PasteableTextView : ShareComposerTextView
{
    using ShareComposerTextView::insertFromMimeData;
};

// Return and Enter end editing and insert nothing. A paste of just "\n" is treated the same way,
// giving the third signal, while "c\nd\n" goes in whole, including its last newline.
TEST(ShareComposerTextView, ReturnEndsEditingAndOnlyALoneNewlinePasteIsRefused)
{
    PasteableTextView view;
    view.show();
    view.setFocus();
    QSignalSpy ended(&view, &ShareComposerTextView::editingEnded);
    QTest::keyClicks(&view, QStringLiteral("ab"));
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClick(&view, Qt::Key_Enter);
    EXPECT_EQ(view.text(), QStringLiteral("ab"));
    EXPECT_EQ(ended.count(), 2);
    QMimeData lone;
    lone.setText(QStringLiteral("\n"));
    view.insertFromMimeData(&lone);
    EXPECT_EQ(view.text(), QStringLiteral("ab"));
    EXPECT_EQ(ended.count(), 3);
    QMimeData lines;
    lines.setText(QStringLiteral("c\nd\n"));
    view.insertFromMimeData(&lines);
    EXPECT_EQ(view.text(), QStringLiteral("abc\nd\n"));
}

TEST_F(ComposerTest, FacebookLogsInAgainWithCancelHeldAndPostsEachSend)
{
    open(0);
    // The cast selects the composer's delegate base, so that both sides of the comparison have the
    // same pointer type.
    EXPECT_EQ(facebook.d, static_cast<ZPRFacebookDelegate *>(composer.data()));
    EXPECT_EQ(facebook.frame, QRect(0, 50, 320, 400));
    EXPECT_EQ(facebook.logins, 1);
    // Cancel stays off while the login is unanswered; the failed login below is enough to switch
    // it on again.
    EXPECT_FALSE(composer->cancelButton()->isEnabled());
    facebook.d->ZPRFaceBookDidNotLogin(&facebook, false);
    EXPECT_TRUE(composer->cancelButton()->isEnabled());
    type(QStringLiteral("reading 3.3 V"));
    send();
    // Unlike the other two networks, Facebook does not close after a send, so a second click posts
    // the same text again.
    send();
    EXPECT_EQ(facebook.posts, (QStringList{"reading 3.3 V", "reading 3.3 V"}));
    EXPECT_EQ(closed->count(), 0);
    QTest::mouseClick(composer->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(closed->count(), 1);
    EXPECT_EQ(facebook.d, nullptr); // detached: later callbacks reach nobody
}

TEST_F(ComposerTest, TwitterSendIsInertWithoutAnAccountAndOtherwiseHandsOverAndCloses)
{
    open(1);
    type(QStringLiteral("hello ✓"));
    // With no account the click posts nothing and leaves the composer and its text as they are;
    // the later send relies on that text.
    send();
    EXPECT_TRUE(twitter.posted.isEmpty());
    EXPECT_EQ(closed->count(), 0);
    twitter.account = true;
    // Set after the composer was opened, so the address has to be read at the time of sending. The
    // request path is appended to it.
    UserDefaults::standardUserDefaults().setString(QStringLiteral("twitter_url"), QStringLiteral("http://127.0.0.1:9"));
    send();
    ASSERT_EQ(twitter.posted.size(), 1);
    const TwitterRequest &r = twitter.posted.first();
    EXPECT_EQ(r.method, QStringLiteral("POST"));
    EXPECT_EQ(r.url, QUrl(QStringLiteral("http://127.0.0.1:9/1/statuses/update_with_media.json")));
    ASSERT_EQ(r.fields.size(), 2);
    // The picture comes first and the text second; the body check below confirms that this order
    // survives encoding.
    EXPECT_EQ(r.fields[0].name, QStringLiteral("media[]"));
    EXPECT_EQ(r.fields[0].type, QStringLiteral("multipart/form-data"));
    // Decoding the bytes as PNG proves that the field holds a real picture of the right size.
    EXPECT_EQ(QImage::fromData(r.fields[0].data, "PNG").size(), QSize(320, 260));
    EXPECT_EQ(r.fields[1].name, QStringLiteral("status"));
    EXPECT_EQ(r.fields[1].data, QStringLiteral("hello ✓").toUtf8());
    const QByteArray body = r.multipartBody("XyZ");
    EXPECT_LT(body.indexOf("name=\"media[]\""), body.indexOf("name=\"status\""));
    // A multipart body ends with the boundary between two pairs of dashes; without the final pair
    // a server would wait for more parts.
    EXPECT_TRUE(body.endsWith("--XyZ--\r\n"));
    EXPECT_EQ(closed->count(), 1);
}

TEST_F(ComposerTest, WeiboWithAStoredLoginPostsAndClosesOneSecondAfterTheResult)
{
    // Has to be set before open(), because the factory copies it into the engine as the composer
    // loads.
    storedLogin = true;
    open(2);
    ASSERT_TRUE(engine);
    EXPECT_EQ(appKey, QStringLiteral("3085127469"));
    EXPECT_EQ(appSecret, QStringLiteral("7cc85fe71926d1ca0ead2e42bc2229be"));
    EXPECT_EQ(engine->logIns, 0);
    // Following belongs to a fresh login, so a stored one triggers neither a login nor a follow.
    EXPECT_TRUE(engine->follows.isEmpty());
    EXPECT_FALSE(composer->waitingView());
    type(QStringLiteral("post"));
    send();
    ASSERT_EQ(engine->posts.size(), 1);
    EXPECT_EQ(engine->posts[0].text, QStringLiteral("post"));
    EXPECT_EQ(engine->posts[0].image.size(), QSize(320, 260));
    EXPECT_EQ(engine->posts[0].at.latitude, 0.0); // no fix yet: (0, 0)
    EXPECT_EQ(engine->posts[0].at.longitude, 0.0);
    ASSERT_TRUE(composer->waitingView());
    // The composer is not on screen in this test, so plain isVisible() would be false even for an
    // overlay that is switched on.
    EXPECT_TRUE(composer->waitingView()->isVisibleTo(composer->window()));
    EXPECT_EQ(composer->waitingView()->geometry(), QRect(0, 0, 320, 568));
    // The overlay goes up at once with an empty label; the text arrives with the result.
    EXPECT_TRUE(composer->waitintViewContentLabel()->text().isEmpty());
    engine->d->engineRequestDidSucceedWithResult(engine, JsonValue::object({{"id", 9}}));
    EXPECT_EQ(composer->waitintViewContentLabel()->text(), I18NDriver::defaultDriver().getString("SHARE_SEND_SUCCEED"));
    // Stops one millisecond short of the 1000 ms delay, so the next step of 1 shows that the
    // closing happens at exactly one second.
    timers.advance(999);
    EXPECT_EQ(closed->count(), 0);
    timers.advance(1);
    EXPECT_EQ(closed->count(), 1);
    EXPECT_FALSE(composer->waitingView());
    // Closing detaches the composer from the engine, so a late reply has no one to reach.
    EXPECT_EQ(engine->d, nullptr);
}

TEST_F(ComposerTest, WeiboFirstLoginFollowsAndTheFollowReplyChangesNothing)
{
    open(2);
    EXPECT_EQ(engine->logIns, 1);
    send(); // no login yet: inert
    EXPECT_TRUE(engine->posts.isEmpty());
    EXPECT_FALSE(composer->waitingView());
    // The flag goes up before the callback, as a real engine would already be logged in when it
    // says so; the later send needs it too.
    engine->loggedIn = true;
    engine->d->engineDidLogIn(engine);
    EXPECT_EQ(engine->follows, QStringList{"1234567"});
    // Replies to the follow and to a post arrive through the same callbacks. The composer must
    // tell them apart by whether a post is under way, or it would close after the follow.
    engine->d->engineRequestDidSucceedWithResult(engine, JsonValue::object({})); // the follow's reply
    engine->d->engineRequestDidFailWithError(engine, ShareError{});
    // Well beyond the one-second closing delay, so a timer started by mistake would have shown
    // itself.
    timers.advance(5000);
    EXPECT_EQ(closed->count(), 0);
    EXPECT_FALSE(composer->waitingView());
    send();
    ASSERT_EQ(engine->posts.size(), 1);
    engine->d->engineRequestDidFailWithError(engine, ShareError{QStringLiteral("WeiBoSDKErrorDomain"), 100, {}, nullptr});
    EXPECT_EQ(composer->waitintViewContentLabel()->text(), I18NDriver::defaultDriver().getString("SHARE_SEND_FAILED"));
    // A failed post closes the composer just as a successful one does, only with a different
    // message.
    timers.advance(1000);
    EXPECT_EQ(closed->count(), 1);
}

// An expired or missing authorization gives no request result, so the composer has to treat the
// refusal itself as the end of the post. Otherwise the waiting overlay would stay up for good.
TEST_F(ComposerTest, WeiboRefusalWithoutAReplyStillEndsThePost)
{
    for (bool expired : {true, false}) {
        storedLogin = true;
        open(2);
        // Outside a post, a refusal changes nothing.
        engine->d->engineAuthorizeExpired(engine);
        timers.advance(2000);
        EXPECT_EQ(closed->count(), 0);
        send();
        if (expired)
            engine->d->engineAuthorizeExpired(engine);
        else
            engine->d->engineNotAuthorized(engine);
        // Both kinds of refusal show the same failure text as a failed request.
        EXPECT_EQ(composer->waitintViewContentLabel()->text(), I18NDriver::defaultDriver().getString("SHARE_SEND_FAILED"));
        timers.advance(1000);
        EXPECT_EQ(closed->count(), 1) << expired;
        EXPECT_FALSE(composer->waitingView());
        // The engine belongs to the composer, so each pass starts with a new pair.
        delete composer.data();
    }
}

TEST_F(ComposerTest, AComposerGoneBeforeItsTimerLeavesNothingBehind)
{
    storedLogin = true;
    open(2);
    send();
    engine->d->engineRequestDidSucceedWithResult(engine, JsonValue());
    // Watches the overlay without owning it, to show that it is destroyed along with the composer.
    QPointer<QWidget> overlay = composer->waitingView();
    delete composer.data();
    timers.advance(1000); // the cancelled timer must not run on a destroyed screen
    EXPECT_TRUE(overlay.isNull());
}

// A click on the location button accepts a single fix: the first one stops the updates and is
// looked up, and later ones are ignored until the next click.
TEST_F(ComposerTest, PlaceLineFromTheFirstFixAndTheLastPlacemark)
{
    storedLogin = true;
    open(2);
    location.deliver(QGeoCoordinate(1, 1)); // not asked for: ignored
    EXPECT_TRUE(geocoder.asked.isEmpty());
    QTest::mouseClick(composer->locationButton(), Qt::LeftButton);
    EXPECT_EQ(location.starts, 1);
    location.deliver(QGeoCoordinate(48.5, 9.25));
    location.deliver(QGeoCoordinate(10, 10)); // after the first fix: ignored
    EXPECT_EQ(location.stops, 1);
    ASSERT_EQ(geocoder.asked.size(), 1);
    EXPECT_EQ(composer->loc().latitude, 48.5);
    // Two placemarks come back, and the first line of the last one is shown.
    geocoder.pending({Placemark{{"Hauptstr. 1", "Town"}}, Placemark{{"Marktplatz 2"}}}, {});
    EXPECT_EQ(composer->locationMessageLabel()->text(), QStringLiteral("Marktplatz 2"));
    QTest::mouseClick(composer->locationButton(), Qt::LeftButton);
    location.deliver(QGeoCoordinate(48.6, 9.3));
    // A failed lookup keeps the old place line, yet the new coordinates stay in force: the post
    // below carries 48.6 and 9.3, not the first fix.
    geocoder.pending({}, QStringLiteral("no answer"));
    EXPECT_EQ(composer->locationMessageLabel()->text(), QStringLiteral("Marktplatz 2"));
    send();
    ASSERT_EQ(engine->posts.size(), 1);
    EXPECT_EQ(engine->posts[0].at.latitude, 48.6);
    EXPECT_EQ(engine->posts[0].at.longitude, 9.3);
}

// Closing must end a running location request, and a fix that still arrives afterwards must not
// start a lookup.
TEST_F(ComposerTest, ClosingWhileAFixIsAwaitedStopsTheUpdates)
{
    open(1);
    QTest::mouseClick(composer->locationButton(), Qt::LeftButton);
    QTest::mouseClick(composer->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(closed->count(), 1);
    EXPECT_EQ(location.stops, 1);
    location.deliver(QGeoCoordinate(1, 2));
    EXPECT_TRUE(geocoder.asked.isEmpty());
}

// An index outside the known networks leaves the title empty, and Send neither posts nor closes.
// The null engine shows that the factory was not called.
TEST_F(ComposerTest, AnUnknownNetworkSetsNothingUp)
{
    open(7);
    type(QStringLiteral("x"));
    send();
    EXPECT_EQ(closed->count(), 0);
    EXPECT_EQ(engine, nullptr);
    EXPECT_EQ(facebook.logins, 0);
    EXPECT_TRUE(composer->shareTitleButton()->text().isEmpty());
}

} // namespace

// Send without a Twitter account says so, naming what is missing and how to add it, in
// both languages; nothing is posted and the composer stays with its text.
TEST_F(ComposerTest, TwitterSendWithoutAnAccountSaysWhatIsMissing)
{
    struct Case
    {
        QStringList missing;
        // Key of the message to expect; its text is taken from the tables of the current language,
        // so the test checks the choice of message and not its wording.
        const char *messageKey;
    };
    const Case cases[] = {
        {{"consumer_key", "consumer_secret", "token", "token_secret"}, "Twitter_Account_Missing"},
        {{"token_secret"}, "Twitter_Account_Missing"},
        {{}, "Twitter_Not_Available"},   // a service that cannot say
    };
    for (const char *language : {"en", "zh-Hans"}) {
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(language) + " " + c.missing.join(' ').toStdString());
            twitter.missing = c.missing;
            // Created per case, so exactly one alert must come from this send.
            AlertRecorder alerts;
            open(ShareComposerModel::Twitter);
            type(QStringLiteral("hello"));
            send();
            EXPECT_TRUE(twitter.posted.isEmpty());
            EXPECT_EQ(closed->count(), 0);
            EXPECT_EQ(composer->contentHolderTextview()->text(), QStringLiteral("hello"));
            ASSERT_EQ(alerts.requests.size(), 1);
            const QString message = AlertText::plain(alerts.requests[0].message);
            const QString text = I18NDriver::defaultDriver().getString(QString::fromLatin1(c.messageKey));
            if (c.missing.isEmpty()) {
                EXPECT_EQ(message, text);
            } else {
                // The text has two placeholders: the missing items joined by commas, such as
                // "consumer_key, consumer_secret", and the command that adds one. The account name
                // in the command matches what the fake service returns.
                EXPECT_EQ(message, text.arg(c.missing.join(QStringLiteral(", ")),
                                            QStringLiteral("zova-keychain set ZOVA_Twitter <item>")));
            }
            // Removes the composer before the next case opens its own.
            delete composer.data();
        }
    }
    // The language driver is shared by the whole test program, so it is put back to English for
    // whatever runs next.
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}
