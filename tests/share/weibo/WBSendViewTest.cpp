/*
 * Checks the send panel together with its helpers: the text counter, the code taken from a page
 * address, the panel frames and the login alert. The first three are pure functions compared by
 * value, while the panel lives in a real window and is worked by typing, clicks and resizing. A
 * stored login and a loopback server let a click on the send button go all the way to an HTTP
 * request. What the panel does returns as delegate events, at once for showing, closing and
 * refusals, but later for a post, which therefore has to be waited for.
 */
#include "AppStyle.h"
#include "WBAuthorizeWebView.h"
#include "WBLogInAlertView.h"
#include "WBPanelGeometry.h"
#include "WBSendView.h"
#include "WBTextCounter.h"
#include "WeiboTestSupport.h"

#include "I18NDriver.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

// Characters of one or two UTF-8 bytes weigh one half, those from U+0800 on weigh one, and the sum
// is rounded up: "abc" weighs 1.5 and counts as 2. Past 140 the units left turn negative: 281
// letters weigh 140.5, count as 141 and leave -1.
TEST(WBTextCounter, WeighsWideCharactersOneAndTheRestOneHalf)
{
    const struct
    {
        QString text;
        int length;
    } cases[] = {
        {QString(), 0},
        {QStringLiteral("a"), 1},
        {QStringLiteral("abc"), 2},
        {QString(280, QLatin1Char('a')), 140},
        {QString(281, QLatin1Char('a')), 141},
        {QString(140, QChar(0x5FAE)), 140},
        {QString(141, QChar(0x5FAE)), 141},
        {QStringLiteral("\u00e9\u00e9"), 1},        // two-byte characters weigh one half
        {QStringLiteral("\u0800"), 1},              // the first three-byte character
        {QStringLiteral("\U0001F600"), 1},          // two surrogate halves
        {QStringLiteral("\U0001F600a"), 2},
        {QStringLiteral("\uFFFF\uE000"), 2},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(WBTextCounter::textLength(c.text), c.length) << c.text.toStdString();
        EXPECT_EQ(WBTextCounter::unitsLeft(c.text), 140 - c.length);
    }
}

TEST(WBAuthorizeWebView, TheCodeIsTakenFromTheFirstCodeParameter)
{
    // The address is searched as plain text and not split into its parts, so a code behind "#" is
    // found too. The value ends at "&" or "#".
    const struct
    {
        QString address;
        // No value means that "code=" doesn't occur, while an empty string means that it occurs
        // with nothing behind it. The two must stay apart, since the first is simply a page
        // without an answer yet.
        std::optional<QString> code;
    } cases[] = {
        {QStringLiteral("https://h/oauth2/authorize?client_id=1"), std::nullopt},
        {QStringLiteral("http://cb/?code=abc"), QStringLiteral("abc")},
        {QStringLiteral("http://cb/?code=abc&state=1"), QStringLiteral("abc")},
        {QStringLiteral("http://cb/?code=abc#_"), QStringLiteral("abc")},
        {QStringLiteral("http://cb/?x=1#frag&code=q"), QStringLiteral("q")},
        {QStringLiteral("http://cb/?code=21330"), QStringLiteral("21330")},
        {QStringLiteral("http://cb/?code="), QString()},
        {QStringLiteral("http://cb/?error_code=7&code=z"), QStringLiteral("7")}, // the first "code=", as the page has it
    };
    for (const auto &c : cases)
        EXPECT_EQ(WBAuthorizeWebView::authorizeCodeFromURL(c.address), c.code) << c.address.toStdString();
}

TEST(WBPanelGeometry, FramesFollowTheOrientation)
{
    EXPECT_EQ(WBPanelGeometry::authorize(false).webView, QRect(0, 0, 280, 420));
    EXPECT_EQ(WBPanelGeometry::authorize(true).panel, QRect(10, 30, 460, 280));
    EXPECT_EQ(WBPanelGeometry::compose(false, false).panel, QRect(16, 63, 288, 335));
    EXPECT_EQ(WBPanelGeometry::compose(false, true).panel, QRect(16, 12, 288, 437));
    EXPECT_EQ(WBPanelGeometry::compose(true, true).textView, QRect(13, 50, 422, 60));
    // Compares centres and not frames, so the label may differ in size as long as it sits in the
    // middle of that area.
    EXPECT_EQ(WBPanelGeometry::compose(false, false).titleLabel.center(), QRect(74, 12, 140, 30).center());
    // The wide picture is brought to a width of 120: 260 * 120 / 320 = 97.5, rounded to 98. The
    // tall one below is brought to a height of 80: 100 * 80 / 200 = 40.
    EXPECT_EQ(WBPanelGeometry::thumbnailSize(QSize(320, 260)), QSize(120, 98));
    EXPECT_EQ(WBPanelGeometry::thumbnailSize(QSize(100, 200)), QSize(40, 80));
    // A default QSize is invalid, with -1 for both sides, and has to come back unchanged instead
    // of being scaled.
    EXPECT_EQ(WBPanelGeometry::thumbnailSize(QSize()), QSize());
}

namespace {

// Keeps the order of the callbacks as words, which is what the tests compare. The error itself is
// not kept, just the fact that one came.
struct RecordingSendDelegate : WBSendViewDelegate
{
    QStringList events;
    void sendViewWillAppear(WBSendView *) override { events << QStringLiteral("willAppear"); }
    void sendViewDidAppear(WBSendView *) override { events << QStringLiteral("didAppear"); }
    void sendViewWillDisappear(WBSendView *) override { events << QStringLiteral("willDisappear"); }
    void sendViewDidDisappear(WBSendView *) override { events << QStringLiteral("didDisappear"); }
    void sendViewDidFinishSending(WBSendView *) override { events << QStringLiteral("sent"); }
    void sendViewDidFailWithError(WBSendView *, const ShareError &) override { events << QStringLiteral("failed"); }
    void sendViewNotAuthorized(WBSendView *) override { events << QStringLiteral("notAuthorized"); }
    void sendViewAuthorizeExpired(WBSendView *) override { events << QStringLiteral("expired"); }
};

class WBSendViewTest : public WeiboServiceFixture
{
protected:
    void SetUp() override
    {
        WeiboServiceFixture::SetUp();
        // The language belongs to a shared driver and outlasts a test, so it is set here each
        // time. The labels and alerts are compared with their Chinese texts.
        I18NDriver::defaultDriver().changeLanguage(QStringLiteral("zh-Hans"));
        const QString service = QStringLiteral("WB_3085127469_WeiBoServiceName");
        keychain->add(service, QStringLiteral("WeiBoUserID"), service, "42");
        keychain->add(service, QStringLiteral("WeiBoAccessToken"), service, "TOKEN");
        // The panel gets no test clock here, so the expiry lies far ahead to keep the login valid.
        keychain->add(service, QStringLiteral("WeiBoExpireTime"), service, "4000000000.000000");
        // The expected portrait frames belong to this size: a panel 288 wide leaves 16 on each
        // side of 320. The window is really shown, because a child of a hidden window does not
        // count as visible.
        window.resize(320, 480);
        window.show();
        picture = QImage(320, 260, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        server.setDefaultReply(LoopbackHttpServer::Reply::withStatus(200, "{\"id\":1}"));
    }
    // The delegate is set before show(), or the appear events would be lost. The window is the
    // parent and owns the panel, so callers don't delete it.
    WBSendView *open(const QString &text, const QImage &image)
    {
        view = new WBSendView(QStringLiteral("3085127469"), QStringLiteral("7c41e9d05b2a8f36e1d4c70b93a5f862"), text,
                              image, &window);
        view->setDelegate(&delegate);
        view->show(false);
        return view;
    }
    void type(const QString &text) { view->contentTextView()->setPlainText(text); }

    QWidget window;
    QImage picture;
    // Turns null when the panel is deleted, which is how the test of the close button sees that it
    // is gone.
    QPointer<WBSendView> view;
    RecordingSendDelegate delegate;
};

} // namespace

TEST_F(WBSendViewTest, TheCountDecidesWhetherSendWorks)
{
    open(QString(), picture);
    EXPECT_EQ(delegate.events, (QStringList{QStringLiteral("willAppear"), QStringLiteral("didAppear")}));
    EXPECT_EQ(view->geometry(), window.rect());
    EXPECT_EQ(view->panelView()->geometry(), QRect(16, 63, 288, 335));
    EXPECT_EQ(view->wordCountLabel()->text(), QStringLiteral("140"));
    EXPECT_EQ(view->titleLabel()->text(), QStringLiteral("新浪微博"));
    EXPECT_EQ(view->sendButton()->text(), QStringLiteral("发送"));
    // 280 letters at one half use up the 140 units exactly, and 0 left may still be sent. One more
    // letter gives -1, which disables the button.
    type(QString(280, QLatin1Char('a')));
    EXPECT_EQ(view->wordCountLabel()->text(), QStringLiteral("0"));
    EXPECT_TRUE(view->sendButton()->isEnabled());
    type(QString(281, QLatin1Char('a')));
    EXPECT_EQ(view->wordCountLabel()->text(), QStringLiteral("-1"));
    EXPECT_TRUE(view->wordCountLabel()->styleSheet().contains(AppStyle::css(AppStyle::Danger)));
    EXPECT_FALSE(view->sendButton()->isEnabled());
    QTest::mouseClick(view->clearTextButton(), Qt::LeftButton);
    EXPECT_TRUE(view->contentTextView()->toPlainText().isEmpty());
    EXPECT_EQ(view->wordCountLabel()->text(), QStringLiteral("140"));
    // An empty text leaves the button enabled, since the count only guards the upper limit. The
    // click itself deals with the empty text, as the next test shows.
    EXPECT_TRUE(view->sendButton()->isEnabled());
}

TEST_F(WBSendViewTest, AnEmptyTextIsNotSentAndAClearedPictureStaysBehind)
{
    open(QString(), picture);
    QTest::mouseClick(view->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(view->emptyTextAlert());
    EXPECT_EQ(view->emptyTextAlert()->text(), QStringLiteral("请输入微博内容"));
    EXPECT_EQ(view->emptyTextAlert()->windowTitle(), QStringLiteral("新浪微博"));
    // A request sent by mistake would arrive a little later, so the count is read after a pause.
    settle(100);
    EXPECT_EQ(server.requestCount(), 0);
    view->emptyTextAlert()->close();

    ASSERT_TRUE(view->contentImageView());
    EXPECT_EQ(view->contentImageView()->size(), QSize(120, 98)); // the white border lies inside
    // The button sits on the corner of the picture: its centre is the picture's top right point.
    EXPECT_EQ(view->clearImageButton()->geometry().center(), view->contentImageView()->geometry().topRight());
    QTest::mouseClick(view->clearImageButton(), Qt::LeftButton);
    EXPECT_TRUE(view->contentImage().isNull());
    type(QStringLiteral("text only"));
    QTest::mouseClick(view->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return delegate.events.contains(QStringLiteral("sent")); }));
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests()[0].path, QStringLiteral("/2/statuses/update.json"));
    // The panel passes no position, so the body has neither lat nor long. With the picture
    // cleared, the post goes to the plain update address.
    EXPECT_EQ(server.requests()[0].body, QByteArray("status=text%20only&access_token=TOKEN"));
    EXPECT_TRUE(view->isVisible()); // the delegate decides when the panel goes

    QTest::mouseClick(view->closeButton(), Qt::LeftButton);
    // The last two events are there as soon as the click returns, but the panel itself may be
    // deleted later, hence the wait for the null pointer below.
    EXPECT_EQ(delegate.events.mid(delegate.events.size() - 2),
              (QStringList{QStringLiteral("willDisappear"), QStringLiteral("didDisappear")}));
    ASSERT_TRUE(waitFor([&] { return view.isNull(); }));
}

TEST_F(WBSendViewTest, ThePanelFollowsRotationAndTheKeyboard)
{
    open(QStringLiteral("start"), picture);
    const QRect portrait = view->panelView()->geometry();
    // Called by hand, as no keyboard appears on a test machine. The panel moves up from 63 to 12
    // and grows from 335 to 437.
    view->keyboardWillShow();
    EXPECT_EQ(view->panelView()->geometry(), QRect(16, 12, 288, 437));
    view->keyboardWillShow(); // already up: nothing changes
    EXPECT_EQ(view->panelView()->geometry(), QRect(16, 12, 288, 437));
    view->keyboardWillHide();
    EXPECT_EQ(view->panelView()->geometry(), portrait);

    window.resize(480, 320); // View > Rotate
    // Lets pending resize and layout events run before the frames are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(view->geometry(), QRect(0, 0, 480, 320));
    EXPECT_EQ(view->panelView()->geometry(), QRect(16, 10, 448, 280));
    EXPECT_EQ(view->contentTextView()->geometry(), QRect(13, 50, 422, 110));
    view->keyboardWillShow();
    // In landscape the keyboard takes its room from the text field, which shrinks from 110 to 60.
    // The picture stays centred across the panel: 448 / 2 = 224.
    EXPECT_EQ(view->contentTextView()->geometry(), QRect(13, 50, 422, 60));
    EXPECT_EQ(view->contentImageView()->geometry().center(), QPoint(224, 155));
}

// For a look by eye: ZOVA_TEST_SHOTS=<dir> keeps pictures of the panel (both orientations)
// and of the alert.
TEST_F(WBSendViewTest, Pictures)
{
    const QString shots = qEnvironmentVariable("ZOVA_TEST_SHOTS");
    if (shots.isEmpty())
        GTEST_SKIP() << "ZOVA_TEST_SHOTS not set";
    window.resize(320, 568);
    window.setStyleSheet(QStringLiteral("background: #dfe3e8;"));
    open(QStringLiteral("测试 a post with a picture"), picture);
    // Gives the panel time to lay itself out and paint before the window is grabbed.
    settle(200);
    window.grab().save(QDir(shots).filePath(QStringLiteral("weibo-send-portrait.png")));
    window.resize(568, 320);
    settle(200);
    window.grab().save(QDir(shots).filePath(QStringLiteral("weibo-send-landscape.png")));
    // On the stack although it has a parent: it is destroyed before the window and leaves the
    // parent's list of children, so it isn't deleted twice.
    WBLogInAlertView alert(&window);
    alert.userIDTextField()->setText(QStringLiteral("me@example.org"));
    alert.open();
    settle(200);
    alert.grab().save(QDir(shots).filePath(QStringLiteral("weibo-login-alert.png")));
}

TEST_F(WBSendViewTest, EngineRefusalsReachTheDelegate)
{
    // Removed before the panel is opened, so its engine starts without a token. The user id and
    // expiry are still there, yet they don't make a login.
    keychain->remove(QStringLiteral("WB_3085127469_WeiBoServiceName"), QStringLiteral("WeiBoAccessToken"));
    open(QStringLiteral("x"), QImage());
    QTest::mouseClick(view->sendButton(), Qt::LeftButton);
    // Read without a wait, because the refusal is reported within the click and needs no network.
    EXPECT_EQ(delegate.events.last(), QStringLiteral("notAuthorized"));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(WBLogInAlertView, CloseOnlyWithBothFieldsOnLogIn)
{
    struct Recorder : WBLogInAlertViewDelegate
    {
        QStringList got;
        void logInAlertViewLogInWithUserID(WBLogInAlertView *, const QString &u, const QString &p) override
        {
            got << u << p;
        }
    };
    const struct
    {
        QString user;
        QString password;
        // Index 1 is the "Log in" button. Index 0 closes the alert whatever the fields hold and
        // reports nothing, even when both are filled in.
        int button;
        bool staysOpen;
        bool reported;
    } cases[] = {
        {QStringLiteral("me@example.org"), QString(), 1, true, false},
        {QString(), QStringLiteral("pw"), 1, true, false},
        {QStringLiteral("me@example.org"), QStringLiteral("pw"), 1, false, true},
        {QStringLiteral("me@example.org"), QStringLiteral("pw"), 0, false, false},
        {QString(), QString(), 0, false, false},
    };
    // The button text is compared in English, and the shared driver may still be set to Chinese by
    // an earlier test.
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
    for (const auto &c : cases) {
        // Declared before the alert, so it outlives the alert that points to it.
        Recorder recorder;
        WBLogInAlertView alert;
        alert.setDelegate(&recorder);
        alert.open();
        EXPECT_EQ(alert.buttonAtIndex(1)->text(), QStringLiteral("Log in"));
        EXPECT_EQ(alert.passwordTextField()->echoMode(), QLineEdit::Password);
        alert.userIDTextField()->setText(c.user);
        alert.passwordTextField()->setText(c.password);
        QTest::mouseClick(alert.buttonAtIndex(c.button), Qt::LeftButton);
        EXPECT_EQ(alert.isVisible(), c.staysOpen) << c.user.toStdString() << "/" << c.button;
        // The list holds user and password in this order, so it also shows that the report came
        // once and with the two values not swapped.
        EXPECT_EQ(recorder.got, c.reported ? (QStringList{c.user, c.password}) : QStringList());
    }
}
