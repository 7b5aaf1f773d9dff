// The login on the real web engine against the loopback server: the login page redirects to
// the private "fbconnect" address, which must end the dialog with the token and never load or
// leave the app. Run by ctest under xvfb-run; QTWEBENGINE_DISABLE_SANDBOX=1 when root.
#include "FBDialog.h"
#include "EventWait.h"
#include "FBDialogRules.h"
#include "FBLoginDialog.h"
#include "FBRequest.h"
#include "FBWebProfile.h"
#include "Facebook.h"
#include "FacebookFacade.h"
#include "FBDialogDelegate.h"
#include "FBSessionDelegate.h"
#include "PageFailureView.h"
#include "WebPageDeadline.h"

#include "FacebookTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Notes just the reports these tests expect. A failed data request adds no event, so it shows up
// as a wait that runs out.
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
        // Catches the addresses that would leave the app for the browser and answers true as
        // though they had been opened. A test can then tell a page that stayed in the panel from
        // one that was passed on.
        FBDialog::setUrlOpener([this](const QUrl &url) {
            opened << url;
            return true;
        });
        window.resize(480, 640);
        window.show();
        // The web view needs a window that is really on screen to draw and to take clicks, so the
        // tests do not start before it is.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override
    {
        // The opener is static and captures this fixture, so it must not outlive the test.
        FBDialog::setUrlOpener({});
        FacebookServerTest::TearDown();
    }

    QList<QUrl> opened;
    // Parent of the dialogs the tests build. As a member of the derived fixture it is destroyed,
    // with its child dialogs, before the server in the base.
    QWidget window;
};

TEST_F(FacebookWebTest, LoginRedirectEndsTheDialogWithTheTokenAndAsksForMe)
{
    // The token sits in the fragment of the redirect target. The engine has to be stopped at that
    // address and the token read from it, as no page could ever load there.
    server.enqueue(QStringLiteral("/dialog/oauth"),
                   LoopbackHttpServer::Reply::redirectTo("fbconnect://success#access_token=T&expires_in=0", 302));
    server.enqueue(QStringLiteral("/me"), LoopbackHttpServer::Reply::withStatus(200, R"({"id":"42"})"));
    RecordingDelegate delegate;
    FacebookFacade facade;
    facade.initWithDelegate(&delegate, ZPRFacebook::loginPanelFrame());
    facade.login();

    // The two events are the login and the reply to "/me". On a time-out the events so far are
    // printed, which shows how far the login got.
    EXPECT_TRUE(QTest::qWaitFor([&] { return delegate.events.size() >= 2; }, kEventWaitMs)) << delegate.events.join(',').toStdString();
    EXPECT_EQ(delegate.events, (QStringList{QStringLiteral("login"), QStringLiteral("data 0")}));
    EXPECT_EQ(facade.fbUserId(), QStringLiteral("42"));
    EXPECT_EQ(facade.facebook()->accessToken(), QStringLiteral("T"));
    EXPECT_TRUE(facade.facebook()->isSessionValid());
    // The private address must not reach the browser either, where the token would leave the app.
    EXPECT_TRUE(opened.isEmpty()) << opened.value(0).toString().toStdString();

    const QList<LoopbackHttpServer::Request> requests = server.requests();
    // At least two and not exactly two, because an engine may ask for something of its own, such
    // as an icon. For that reason the first and the last request are examined.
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
    // Set as the default reply, so the page comes back whatever query the dialog adds to the
    // address.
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
    // The dialog is not deleted here: closing it makes it delete itself, which the guard below
    // observes.
    auto *dialog = new FBLoginDialog(server.url(QStringLiteral("/dialog/oauth")).toString(), FBParams{{QStringLiteral("a"), QStringLiteral("b")}},
                                     ZPRFacebook::loginPanelFrame(), &delegate, &window);
    // Attached before the dialog is shown, so a page that finishes quickly is not missed.
    QSignalSpy loaded(dialog->webView(), &QWebEngineView::loadFinished);
    dialog->show();
    ASSERT_TRUE(loaded.wait(30000));
    (void)QTest::qWaitFor([&] { return dialog->title() == QStringLiteral("Log in"); }, 5000);
    // The title reaches the dialog separately from the end of loading, hence the short extra wait.
    // Its result is ignored because this comparison reports a wrong title with both texts.
    EXPECT_EQ(dialog->title(), QStringLiteral("Log in"));
    // The expected place is worked out by the same layout rule from the real dialog size and title
    // font, so the check holds on machines with other fonts.
    EXPECT_EQ(dialog->webView()->geometry(), FBDialogRules::layout(dialog->size(), dialog->findChild<QLabel *>(QStringLiteral("FBDialogTitle"))->fontMetrics().height(), QSize(16, 16)).web);
    // Leaves the engine time to paint before the optional screenshot.
    QTest::qWait(300);
    if (const QByteArray dir = qgetenv("ZOVA_SCREENSHOT_DIR"); !dir.isEmpty())
        window.grab().save(QString::fromUtf8(dir) + QStringLiteral("/facebook-login-panel.png"));

    // Turns null when the dialog is destroyed. After the click the plain pointer may dangle, so
    // only the guard is used from there on.
    QPointer<FBDialog> guard(dialog);
    auto *close = dialog->findChild<QAbstractButton *>(QStringLiteral("FBDialogClose"));
    ASSERT_NE(close, nullptr);
    close->click();
    // Checked without a wait: the cancel is reported from within the click, while the dialog
    // itself goes later.
    EXPECT_EQ(delegate.events, QStringList{QStringLiteral("cancel")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, kEventWaitMs));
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
    // A page that never comes is stopped at the load deadline and fails like one that broke.
    WebPageDeadline::setMs(1500);
    // The order matters: the second pass closes the server for good, so the stalled reply has to
    // be tried first.
    for (const bool listens : {true, false}) {
        SCOPED_TRACE(listens ? "the server stalls" : "nothing listens");
        delegate.events.clear();
        // Taken before the server may be closed, so both passes use an address that was once
        // served.
        const QUrl address = server.url(QStringLiteral("/dialog/oauth"));
        if (listens)
            server.enqueue(QStringLiteral("/dialog/oauth"), LoopbackHttpServer::Reply::stall());
        else
            server.close(); // nothing listens there any more
        auto *dialog = new FBLoginDialog(address.toString(), {}, ZPRFacebook::loginPanelFrame(), &delegate, &window);
        QPointer<FBDialog> guard(dialog);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate.events.isEmpty(); }, kEventWaitMs));
        // Exactly one failure, with no cancel yet, since nobody has closed the dialog.
        EXPECT_EQ(delegate.events, QStringList{QStringLiteral("fail")});
        // Long enough for a dialog that was closing itself to be gone, which would make the next
        // check fail.
        QTest::qWait(50);
        ASSERT_FALSE(guard.isNull()); // the dialog stays for the person to read and close
        EXPECT_TRUE(dialog->failureView()->isVisible());
        const QPoint middle = dialog->failureView()->mapTo(&window, dialog->failureView()->rect().center());
        // childAt() gives the topmost widget at a point of the window, so this proves that the web
        // view does not cover the failure message. Being visible alone would not show that.
        EXPECT_EQ(window.childAt(middle), dialog->failureView());
        dialog->findChild<QAbstractButton *>(QStringLiteral("FBDialogClose"))->click();
        // The close button always counts as a cancel, even after a failure has been reported, so a
        // listener has to cope with hearing both for one dialog.
        EXPECT_EQ(delegate.events, (QStringList{QStringLiteral("fail"), QStringLiteral("cancel")}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, kEventWaitMs));
    }
    // The deadline is a static setting; the short one must not stay in force for the tests that
    // follow.
    WebPageDeadline::setMs(0);
}

// The engine calls a page's own later move (location.href=… once the page is up) a clicked link
// too: that one loads in the panel, and only a link the person taps leaves for the browser.
TEST_F(FacebookWebTest, APagesScriptMovesOnInThePanelAndOnlyATappedLinkLeaves)
{
    // The zero margin lets a link of 100vw by 100vh cover the whole view, so a tap in the middle
    // lands on it.
    const auto html = [](const QByteArray &body) {
        LoopbackHttpServer::Reply r = LoopbackHttpServer::Reply::withStatus(200, "<html><body style='margin:0'>" + body + "</body></html>");
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8")));
        return r;
    };
    // The delay of 1.5 seconds lets the first page finish loading, so the move counts as a new
    // navigation and not as part of the first load.
    server.enqueue(QStringLiteral("/dialog/oauth"), html("<script>setTimeout(function () { location.href = '/dialog/next'; }, 1500);</script>"));
    server.enqueue(QStringLiteral("/dialog/next"),
                   html("<a href='/help' style='display:block;width:100vw;height:100vh'>Help</a>"));
    struct LoginDelegate : FBLoginDialogDelegate
    {
        QStringList events;
        void fbDialogLogin(const QString &token, const std::optional<QDateTime> &) override { events << token; }
        void fbDialogNotLogin(bool cancelled) override { events << (cancelled ? QStringLiteral("cancel") : QStringLiteral("fail")); }
    } delegate;
    auto *dialog = new FBLoginDialog(server.url(QStringLiteral("/dialog/oauth")).toString(), {},
                                     ZPRFacebook::loginPanelFrame(), &delegate, &window);
    QPointer<FBDialog> guard(dialog);
    dialog->show();
    // Asks the server's record, which shows what was really fetched, whatever address the view
    // claims to be at.
    const auto reached = [&](const QString &path) {
        const QList<LoopbackHttpServer::Request> requests = server.requests();
        return std::any_of(requests.begin(), requests.end(), [&](const auto &r) { return r.path == path; });
    };
    // Two waits, because the request reaches the server before the view has taken on the new page.
    // A tap in between could still hit the old one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reached(QStringLiteral("/dialog/next")); }, kEventWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return dialog->webView()->url().path() == QStringLiteral("/dialog/next") && !dialog->webView()->page()->isLoading();
    }, kEventWaitMs));
    // Checked before the first tap, so an address found here could have come from the script
    // alone.
    EXPECT_TRUE(opened.isEmpty()) << opened.value(0).toString().toStdString();

    // The web view passes its input to an inner widget, and a synthetic click has to be sent to
    // that one to reach the page.
    QWidget *surface = dialog->webView()->focusProxy();
    ASSERT_NE(surface, nullptr);
    // Loaded is not yet laid out: on a busy machine the first tap may find no link under it
    // yet, so the person taps again until the page leaves.
    for (int tap = 0; opened.isEmpty() && tap < kEventWaitMs / 3000; ++tap) {
        // Each try waits up to 3 seconds, and the number of tries is the usual wait divided by
        // 3000, so the loop as a whole lasts about as long as any other wait. It ends as soon as
        // an address has been caught.
        QTest::mouseClick(surface, Qt::LeftButton, {}, surface->rect().center());
        (void)QTest::qWaitFor([&] { return !opened.isEmpty(); }, 3000);
    }
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_EQ(opened.first().path(), QStringLiteral("/help"));
    // The address was handed over instead of being loaded: the panel never asked the server for
    // it.
    EXPECT_FALSE(reached(QStringLiteral("/help")));
    EXPECT_TRUE(delegate.events.isEmpty()); // neither a login nor a failure
    // The delegate is local to this test while the dialog belongs to the window, so the dialog has
    // to be gone before the delegate is.
    dialog->findChild<QAbstractButton *>(QStringLiteral("FBDialogClose"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, kEventWaitMs));
}

// Every file under `root` whose bytes hold one of `secrets`, as "file: secret".
QStringList filesHolding(const QString &root, const QList<QByteArray> &secrets)
{
    QStringList found;
    // Hidden and system entries are included because engines and caches often use such names. A
    // root that does not exist gives no files and so an empty result.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // A file that cannot be opened is passed over, so the result speaks for the readable ones.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        for (const QByteArray &secret : secrets)
            if (bytes.contains(secret))
                found << it.filePath() + QStringLiteral(": ") + QString::fromLatin1(secret);
    }
    return found;
}

TEST_F(FacebookWebTest, NoTokenOrCookieReachesTheDiskAndLogoutClearsThemAfterARestart)
{
    // Both delegates are declared before the session that reports to them, so they outlive it.
    struct SessionDelegate : FBSessionDelegate
    {
        QStringList events;
        void fbDidLogin() override { events << QStringLiteral("login"); }
        void fbDidNotLogin(bool cancelled) override { events << (cancelled ? QStringLiteral("cancel") : QStringLiteral("fail")); }
        void fbDidLogout() override { events << QStringLiteral("logout"); }
    } session;
    struct DialogDelegate : FBDialogDelegate
    {
        QStringList events;
        void dialogCompleteWithUrl(const QUrl &url) override { events << url.toString(); }
    } dialogs;
    const QString home = qEnvironmentVariable("ZOVA_HOME");
    // With an empty home the path below would begin at the root of the file system, and this test
    // creates and removes folders there.
    ASSERT_FALSE(home.isEmpty());
    const QString stored = home + QStringLiteral("/Library/WebEngine");

    // Each page sets a session and a lasting cookie, then redirects to the private address.
    const auto page = [](const QByteArray &cookie, const QByteArray &location) {
        // The "xs" cookie has no lifetime and ends with the session; "datr" has a Max-Age of
        // 31536000 seconds, which is 365 days, and is the kind an engine would write to disk. Both
        // values contain the step's text, so one search finds either. The cache header lets the
        // reply be stored for an hour, which gives a disk cache its chance to show itself.
        LoopbackHttpServer::Reply r = LoopbackHttpServer::Reply::redirectTo(location, 302);
        r.headers.append(qMakePair(QByteArray("Set-Cookie"), "xs=" + cookie + "; Path=/"));
        r.headers.append(qMakePair(QByteArray("Set-Cookie"), "datr=" + cookie + "LASTING; Path=/; Max-Age=31536000"));
        r.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("max-age=3600")));
        return r;
    };
    // An unusual text, so finding its bytes in a file can hardly be chance.
    const QByteArray token = "TOKEN7c1e94d2";
    struct Step
    {
        const char *name;
        QString path;
        QByteArray cookie;
    };
    // Different cookies for the two pages, so a hit on disk tells which step left it.
    const Step steps[] = {
        {"login", QStringLiteral("/dialog/oauth"), "SESSIONa81f"},
        {"feed dialog", QStringLiteral("/dialog/feed"), "SESSIONb93c"},
    };
    server.enqueue(steps[0].path, page(steps[0].cookie, "fbconnect://success#access_token=" + token + "&expires_in=0"));
    server.enqueue(steps[1].path, page(steps[1].cookie, "fbconnect://success?post_id=1"));

    Facebook facebook(QStringLiteral("418205937264051"), ZPRFacebook::loginPanelFrame());
    // The login has to come first: the second dialog takes the token from this session.
    facebook.authorize(QStringList{QStringLiteral("publish_stream")}, &session);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.events.isEmpty(); }, kEventWaitMs));
    ASSERT_EQ(session.events, QStringList{QStringLiteral("login")});
    ASSERT_EQ(facebook.accessToken(), QString::fromLatin1(token));
    // A dialog that is no login carries the token in its address.
    FBParams params;
    facebook.dialog(QStringLiteral("feed"), params, ZPRFacebook::loginPanelFrame(), &dialogs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.events.isEmpty(); }, kEventWaitMs));
    ASSERT_TRUE(server.requests().last().query.contains({QStringLiteral("access_token"), QString::fromLatin1(token)}));
    // Neither dialog may even create the storage folder.
    EXPECT_FALSE(QDir(stored).exists());
    QTest::qWait(1500); // room for the engine's own writes

    QList<QByteArray> secrets{token};
    for (const Step &step : steps)
        secrets << step.cookie;
    // The profile is made once per process, maybe under another test's home: its own folders
    // are searched too, and it must keep nothing on disk at all.
    QWebEngineProfile *profile = FBWebProfile::instance().profile();
    // Three settings are checked besides the files, because the search can only speak for what has
    // been written by now.
    EXPECT_TRUE(profile->isOffTheRecord());
    EXPECT_NE(profile->httpCacheType(), QWebEngineProfile::DiskHttpCache);
    EXPECT_EQ(profile->persistentCookiesPolicy(), QWebEngineProfile::NoPersistentCookies);
    for (const QString &root : {home, profile->persistentStoragePath(), profile->cachePath()}) {
        // A profile that keeps nothing on disk may have no such folder.
        if (root.isEmpty())
            continue;
        const QStringList found = filesHolding(root, secrets);
        EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
    }
    // Without this the search could pass for the wrong reason: had the cookies never been
    // accepted, none could have been found on disk.
    ASSERT_FALSE(FBWebProfile::instance().cookies().isEmpty()); // they were set, in memory

    // A restart after an earlier version finds its stored login on disk; logout removes it
    // together with the live cookies.
    ASSERT_TRUE(QDir().mkpath(stored + QStringLiteral("/Cache")));
    // A made-up leftover in the storage folder, next to a subfolder, so the logout has to remove a
    // tree and not just an empty directory.
    QFile legacy(stored + QStringLiteral("/Cookies"));
    ASSERT_TRUE(legacy.open(QIODevice::WriteOnly));
    legacy.write("c_user=OLDSESSION4417");
    legacy.close();
    facebook.logout(&session);
    EXPECT_EQ(session.events.last(), QStringLiteral("logout"));
    // The folder is gone when logout() returns, whereas the engine drops its live cookies in its
    // own time; these are therefore waited for.
    EXPECT_FALSE(QDir(stored).exists());
    EXPECT_TRUE(QTest::qWaitFor([] { return FBWebProfile::instance().cookies().isEmpty(); }, kEventWaitMs));
    // The next login page is asked for without any cookie, and clearing the cache holds it
    // up for nothing (the wait is generous: a busy machine makes a new page slowly).
    server.clearRequests();
    // The record of requests has just been emptied, so the search below cannot pick up the first
    // login, which used the same path.
    server.enqueue(steps[0].path, LoopbackHttpServer::Reply::redirectTo("fbconnect://success?error=access_denied", 302));
    // The logout event is still in the list and would end the next wait at once.
    session.events.clear();
    facebook.authorize(std::nullopt, &session);
    // Kept in a variable so that the server is asked for its request count after the wait, when
    // the message is written.
    const bool answered = QTest::qWaitFor([&] { return !session.events.isEmpty(); }, kEventWaitMs);
    ASSERT_TRUE(answered) << server.requests().size() << " requests reached the server";
    // The logout's own request may arrive late; the login page's is the one that counts.
    const auto requests = server.requests();
    const auto login = std::find_if(requests.begin(), requests.end(),
                                    [&](const auto &r) { return r.path == steps[0].path; });
    // Has to stop the test, as the iterator is used on the next line.
    ASSERT_NE(login, requests.end());
    // An absent header reads as empty, so this means that no cookie was sent.
    EXPECT_EQ(login->header("Cookie"), QByteArray());
}

} // namespace

// The order is fixed. Web engine URL schemes have to be registered, and context sharing switched
// on, before the application object exists; done later, they would not take effect. The home is
// made first, ahead of any code that might look for it, and as the first local it is also
// destroyed last, after the application.
int main(int argc, char **argv)
{
    TestHome home;
    FBWebProfile::registerSchemes();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
