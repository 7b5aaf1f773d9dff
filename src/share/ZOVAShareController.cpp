/*
 * Runs the share composer from loading to closing. viewDidLoad builds the views, then prepares the
 * client that the model's title index selects. Text edits refresh the counter and the Send button,
 * and Send hands the text, for Twitter and Weibo with the screenshot, to that client. A Weibo post
 * raises a waiting overlay; its reply goes through the model to finishPost, which shows the result
 * and starts a timer that ends in closeComposer. Every way of closing passes through detach, which
 * cuts the ties to facade, engine, timer and location service.
 */
#include "ZOVAShareController.h"

#include "Alert.h"
#include "AlertText.h"
#include "AppStyle.h"
#include "I18NDriver.h"
#include "ImageButton.h"
#include "ImageView.h"
#include "LocationService.h"
#include "Logging.h"
#include "ServiceEndpoints.h"
#include "ShareComposerTextView.h"
#include "TQJSON.h"
#include "TwitterService.h"
#include "WeiboApp.h"
#include "ZOVANavigationBar.h"
#include "ZPRFacebook.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString L(const QString &key)
{
    return I18NDriver::defaultDriver().getString(key);
}

// The place button's pin, drawn so that it needs no picture file.
QIcon pinIcon()
{
    // The outline starts at the tip (20, 37) and rises to (8, 15), which is where the arc begins:
    // its box is centred on (20, 15) with radius 12, so 180 degrees is the left edge. The sweep of
    // -180 runs clockwise over the top to (32, 15), and the last curve returns to the tip. The
    // white dot shares the arc's centre.
    QPixmap pm(40, 40);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pin;
    pin.moveTo(20, 37);
    pin.cubicTo(8, 22, 8, 18, 8, 15);
    pin.arcTo(8, 3, 24, 24, 180, -180);
    pin.cubicTo(32, 18, 32, 22, 20, 37);
    p.fillPath(pin, AppStyle::color(AppStyle::Pin));
    p.setBrush(AppStyle::color(AppStyle::White));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(20, 15), 5, 5);
    return QIcon(pm);
}

constexpr int kMargin = 10;
constexpr int kTextTop = ZOVANavigationBar::Height + kMargin;
constexpr int kTextHeight = 130;
constexpr int kCounterHeight = 22;
constexpr int kPlaceHeight = 32;

} // namespace

ZOVAShareController::ZOVAShareController(QWidget *parent)
    : ZOVARootController(QStringLiteral("ZOVAShareController"), parent)
{
}

// detach runs while the members still exist, because it uses the engine, the timers and the
// location service. The overlay is a child of the window and not of this screen, so it has to be
// deleted by hand; the pointer reads null if the window already took it along.
ZOVAShareController::~ZOVAShareController()
{
    detach();
    delete m_waitingView.data();
}

void ZOVAShareController::setScrapImage(const QImage &image)
{
    m_scrapImage = image;
    if (m_scrapImageVIew)
        m_scrapImageVIew->setImage(QPixmap::fromImage(image));
}

// Looked up again at each call, so without an injected facade the one registered at that moment is
// used.
ZPRFacebook *ZOVAShareController::facebook() const
{
    return m_facebook ? m_facebook : ZPRFacebook::sharedController();
}

TwitterService &ZOVAShareController::twitter() const
{
    return m_twitter ? *m_twitter : TwitterService::shared();
}

LocationService &ZOVAShareController::location() const
{
    return m_location ? *m_location : LocationService::sharedService();
}

TimerService &ZOVAShareController::timers() const
{
    return m_timers ? *m_timers : TimerService::qtTimers();
}

void ZOVAShareController::buildViews()
{
    // The buttons capture this and reach the same public actions that other code can call
    // directly.
    m_cancelButton = initLeftButtonItem(L(QStringLiteral("Cancel_Title")), [this] { backToPrevious(); });
    m_sendButton = initRightButtonItem(L(QStringLiteral("SEND_TITLE")), [this] { sendButtonAction(); });

    m_shareTitleButton = new QPushButton(navigationBar());
    m_shareTitleButton->setFlat(true);
    m_shareTitleButton->setFocusPolicy(Qt::NoFocus);
    m_shareTitleButton->setObjectName(QStringLiteral("shareComposerTitle"));

    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("composerCard"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    m_contentHolderTextview = new ShareComposerTextView(m_card);
    m_contentHolderTextview->setObjectName(QStringLiteral("composerText"));
    m_contentHolderTextview->setFrameShape(QFrame::NoFrame);
    m_contentHolderTextview->setAcceptRichText(false);
    m_wordsRemainLabel = new QLabel(m_card);
    m_wordsRemainLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_locationButton = new QPushButton(this);
    m_locationButton->setIcon(pinIcon());
    m_locationButton->setIconSize(QSize(22, 22));
    m_locationButton->setFlat(true);
    m_locationButton->setFocusPolicy(Qt::NoFocus);
    m_locationButton->setObjectName(QStringLiteral("composerPlaceButton"));
    m_locationMessageLabel = new QLabel(this);
    m_locationMessageLabel->setObjectName(QStringLiteral("composerPlace"));

    m_scrapImageVIew = new ImageView(this);
    m_scrapImageVIew->setCentered(false);
    m_scrapImageVIew->setImage(QPixmap::fromImage(m_scrapImage));
    layoutViews();
}

void ZOVAShareController::layoutViews()
{
    // A resize can arrive before buildViews has run. The card stands for all the views here, since
    // they are made together.
    if (!m_card)
        return;
    const int w = width();
    m_shareTitleButton->setGeometry(70, 0, w - 140, ZOVANavigationBar::Height);
    m_card->setGeometry(kMargin, kTextTop, w - 2 * kMargin, kTextHeight + kCounterHeight + 4);
    m_contentHolderTextview->setGeometry(4, 4, m_card->width() - 8, kTextHeight);
    m_wordsRemainLabel->setGeometry(8, kTextHeight + 2, m_card->width() - 16, kCounterHeight);
    // bottom() is the last row inside the card, top + height - 1. The card is 130 + 22 + 4 = 156
    // high, so the place row starts 161 below the card's top and the picture 199 below it.
    const int placeTop = m_card->geometry().bottom() + 6;
    m_locationButton->setGeometry(kMargin - 4, placeTop, kPlaceHeight, kPlaceHeight);
    m_locationMessageLabel->setGeometry(kMargin + kPlaceHeight, placeTop, w - 2 * kMargin - kPlaceHeight,
                                        kPlaceHeight);
    // The screenshot keeps its proportions (320 x 260) in what is left below.
    const int imageTop = placeTop + kPlaceHeight + 6;
    const int maxWidth = w - 2 * kMargin;
    // Clamped at zero, so a window too short for the picture gives it an empty size and not a
    // negative one.
    const int maxHeight = qMax(0, height() - imageTop - kMargin);
    QSize size = m_scrapImage.isNull() ? QSize(320, 260) : m_scrapImage.size();
    // At width 320 the picture may be 300 wide. If the height allows it, 320 x 260 becomes 300 x
    // 243 (243.75 cut to a whole number) and sits at x = 10.
    size.scale(maxWidth, maxHeight, Qt::KeepAspectRatio);
    m_scrapImageVIew->setGeometry((w - size.width()) / 2, imageTop, size.width(), size.height());
}

void ZOVAShareController::resizeEvent(QResizeEvent *event)
{
    ZOVARootController::resizeEvent(event);
    layoutViews();
}

void ZOVAShareController::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.fillRect(rect(), AppStyle::color(AppStyle::Page));
    // Fills one pixel more than the picture on each side. The picture is a child widget painted on
    // top afterwards, so what remains visible is a thin frame.
    if (m_scrapImageVIew && !m_scrapImage.isNull())
        p.fillRect(m_scrapImageVIew->geometry().adjusted(-1, -1, 1, 1), AppStyle::color(AppStyle::Frame));
    ZOVARootController::paintEvent(event);
}

void ZOVAShareController::viewDidLoad()
{
    ZOVARootController::viewDidLoad();
    // The size is settled before the views are built, because buildViews ends by laying them out
    // from it.
    if (width() < 320 || height() < 400)
        resize(320, 568);
    buildViews();

    switch (m_model.titleIndex()) {
    case ShareComposerModel::Weibo:
        m_shareTitleButton->setText(L(m_model.titleKey()));
        m_weiBoEngine = WBEngine::make(QString::fromLatin1(WeiboApp::kAppKey), QString::fromLatin1(WeiboApp::kAppSecret));
        m_weiBoEngine->setRootViewController(this);
        // The delegate is set before logIn, so that a login result has somewhere to go.
        m_weiBoEngine->setDelegate(this);
        m_weiBoEngine->setRedirectURI(ServiceEndpoints().weiboRedirectUri());
        m_weiBoEngine->setIsUserExclusive(false);
        if (!m_weiBoEngine->isLoggedIn())
            m_weiBoEngine->logIn();
        break;
    case ShareComposerModel::Twitter:
        m_shareTitleButton->setText(L(m_model.titleKey()));
        break;
    case ShareComposerModel::Facebook:
        // A new session each time: the login panel comes up even right after the sheet's login.
        m_cancelButton->setEnabled(false);
        m_shareTitleButton->setText(L(m_model.titleKey()));
        facebook()->initWithDelegate(this, ZPRFacebook::loginPanelFrame());
        facebook()->login();
        break;
    default:
        break;
    }

    // The service is resolved here, so one injected after loading would not be connected.
    connect(&location(), &LocationService::didUpdateToLocation, this,
            [this](const QGeoCoordinate &c) { locationManagerDidUpdateToLocation(c); });
    connect(m_locationButton, &QPushButton::clicked, this, [this] { locationButtonAction(); });

    m_contentHolderTextview->setPlaceholder(L(QStringLiteral("Main_Msg_Add_Content")));
    connect(m_contentHolderTextview, &QTextEdit::textChanged, this, [this] { textViewDidChange(); });
    // Run once by hand, because no edit has happened yet and the counter and Send need their state
    // for the starting text.
    textViewDidChange();
}

void ZOVAShareController::textViewDidChange()
{
    const auto counter = ShareComposerModel::counterFor(m_contentHolderTextview->text(), m_sendButton->title());
    m_sendButton->setEnabled(counter.sendEnabled);
    m_wordsRemainLabel->setText(counter.text);
    m_wordsRemainLabel->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(counter.color.name()));
}

void ZOVAShareController::backToPrevious()
{
    closeComposer();
}

void ZOVAShareController::sendButtonAction()
{
    // Without a loaded view there is no text to read, and a composer that has closed must not send
    // a second time.
    if (!isViewLoaded() || m_closed)
        return;
    const QString text = m_contentHolderTextview->text();
    switch (m_model.titleIndex()) {
    case ShareComposerModel::Facebook:
        facebook()->publishStream(text);
        break;
    case ShareComposerModel::Twitter: {
        // Returning here leaves the composer open with its text, so the user can try again once
        // the account is there.
        if (!twitter().canSend()) {
            // Said, with what is missing: a Send that does nothing looks like a post.
            const QStringList missing = twitter().missingItems();
            const QString command = QStringLiteral("zova-keychain set %1 <item>").arg(twitter().keychainService());
            // The two-argument arg() fills both places in one pass, so a "%2" inside an item's
            // name would not be taken for a place.
            const QString message = missing.isEmpty()
                                        ? L(QStringLiteral("Twitter_Not_Available"))
                                        : L(QStringLiteral("Twitter_Account_Missing"))
                                              .arg(missing.join(QStringLiteral(", ")), AlertText::command(command));
            qCInfo(lcShare).noquote() << "tweet not sent: no Twitter account; missing:" << missing.join(QStringLiteral(", "));
            Alert::alert(L(QStringLiteral("TWITTER_SHARE_TITLE")), message, L(QStringLiteral("Ok_Title")));
            return;
        }
        const TwitterRequest request = TwitterRequest::build(m_scrapImage, text);
        // The reply may come after the composer is gone: it touches nothing but the log.
        twitter().post(request, [](int status, const QByteArray &body) {
            TQJSON json;
            ShareError error;
            // A reply that parses is logged as JSON text, any other as its raw bytes read as
            // UTF-8.
            const auto parsed = json.objectWithData(body, true, &error);
            qCDebug(lcShare).noquote() << "tweet reply" << status
                                       << (parsed ? json.stringWithFragment(*parsed, nullptr).value_or(QString())
                                                  : QString::fromUtf8(body));
        });
        closeComposer();
        break;
    }
    case ShareComposerModel::Weibo: {
        // The engine is made in viewDidLoad and just for the Weibo index, so it is null if the
        // index was changed to Weibo after that.
        if (!m_weiBoEngine)
            return;
        if (!m_weiBoEngine->isLoggedIn()) {
            // Said, and the login offered again: a Send that does nothing looks like a post.
            qCInfo(lcShare) << "Weibo post not sent: not logged in";
            Alert::alert(L(QStringLiteral("WEIBO_SHARE_TITLE")), L(QStringLiteral("Weibo_Login_Needed")),
                         L(QStringLiteral("Ok_Title")), [self = QPointer<ZOVAShareController>(this)](int) {
                             if (self && !self->m_closed && self->m_weiBoEngine)
                                 self->m_weiBoEngine->logIn();
                         });
            return;
        }
        QWidget *win = window();
        // Made on first need and parented to the window, so that it can cover the navigation bar
        // too. Both pointers to it are QPointers and turn null when it is deleted.
        if (!m_waitingView) {
            m_waitingView = new QWidget(win);
            m_waitingView->setObjectName(QStringLiteral("composerWaiting"));
            m_waitingView->setAttribute(Qt::WA_StyledBackground);
            auto *layout = new QVBoxLayout(m_waitingView);
            m_waitintViewContentLabel = new QLabel(m_waitingView);
            m_waitintViewContentLabel->setAlignment(Qt::AlignCenter);
            m_waitintViewContentLabel->setMinimumSize(200, 60);
            m_waitintViewContentLabel->setObjectName(QStringLiteral("composerWaitingText"));
            layout->addWidget(m_waitintViewContentLabel, 0, Qt::AlignCenter);
        }
        // Over the whole window: 320 x 568 on the tall screen, 320 x 480 otherwise.
        m_waitingView->setGeometry(0, 0, 320, win && win->height() >= 568 ? 568 : 480);
        // The label stays empty while the post runs; finishPost writes the result into it.
        m_waitintViewContentLabel->setText(QString());
        m_waitingView->show();
        m_waitingView->raise();
        // The model must know of the post before the engine is called, so that a reply given from
        // within the call still counts as this post's.
        m_model.beginPost();
        m_weiBoEngine->sendWeiBoWithText(text, m_scrapImage, m_loc);
        break;
    }
    default:
        break;
    }
}

void ZOVAShareController::locationButtonAction()
{
    // Set before the service starts, so that a position reported at once is not ignored.
    m_awaitingFix = true;
    location().startUpdatingLocation();
}

void ZOVAShareController::locationManagerDidUpdateToLocation(const QGeoCoordinate &coordinate)
{
    // The service may be shared, and its positions can arrive unasked. One press of the place
    // button accepts one position; the flag drops the rest.
    if (!m_awaitingFix)
        return;
    m_awaitingFix = false;
    location().stopUpdatingLocation();
    // Kept for the next Weibo post. Until a position is accepted, a post carries (0, 0).
    m_loc = {coordinate.latitude(), coordinate.longitude()};
    qCDebug(lcShare, "latitude %f, longtitude %f, altitude %f", coordinate.latitude(), coordinate.longitude(),
            coordinate.type() == QGeoCoordinate::Coordinate3D ? coordinate.altitude() : 0.0);
    if (!m_geocoder)
        m_geocoder = new ReverseGeocoder(this);
    // The lookup may answer after the composer is destroyed, so the callback holds a guarded
    // pointer instead of this.
    QPointer<ZOVAShareController> self(this);
    m_geocoder->reverseGeocodeLocation(coordinate, [self](const QList<Placemark> &places, const QString &error) {
        if (!self)
            return;
        for (const Placemark &place : places)
            qCDebug(lcShare).noquote() << "place" << place.formattedAddressLines.value(0);
        // When the model gives no line, the label keeps the text it had.
        if (const auto line = ShareComposerModel::placeLineFor(places, error))
            self->m_locationMessageLabel->setText(*line);
    });
}

// Every Weibo reply callback that concerns a request ends here with the model's verdict. None
// means there is nothing to show, so neither the text nor the timer is touched.
void ZOVAShareController::finishPost(ShareComposerModel::Outcome outcome)
{
    if (outcome == ShareComposerModel::Outcome::None)
        return;
    if (m_waitintViewContentLabel)
        m_waitintViewContentLabel->setText(L(outcome == ShareComposerModel::Outcome::Succeeded
                                                 ? QStringLiteral("SHARE_SEND_SUCCEED")
                                                 : QStringLiteral("SHARE_SEND_FAILED")));
    m_sendOverTimer = timers().singleShot(ShareComposerModel::kResultShownMs, [this] {
        // The timer has fired, so its id is cleared before sendOver, whose way through detach
        // would otherwise cancel a finished timer.
        m_sendOverTimer = 0;
        sendOver();
    });
}

void ZOVAShareController::sendOver()
{
    delete m_waitingView.data();
    closeComposer();
}

// Can run more than once, on closing and again on destruction; a repeat finds the ties already
// cut.
void ZOVAShareController::detach()
{
    ZPRFacebook *fb = facebook();
    // The facade can be shared and may by now serve another delegate, so it is cleared just when
    // it still points here. The cast gives the address of the matching base part, which is what
    // the facade stores.
    if (fb && fb->delegate() == static_cast<ZPRFacebookDelegate *>(this))
        fb->setDelegate(nullptr);
    if (m_weiBoEngine && m_weiBoEngine->delegate() == static_cast<WBEngineDelegate *>(this))
        m_weiBoEngine->setDelegate(nullptr);
    // The timer's callback captures this, so it must not fire once the composer is gone.
    if (m_sendOverTimer)
        timers().cancel(m_sendOverTimer);
    m_sendOverTimer = 0;
    if (!isViewLoaded())
        return;
    // A fix still awaited is no longer wanted; later positions reach nobody here.
    if (m_awaitingFix) {
        m_awaitingFix = false;
        location().stopUpdatingLocation();
    }
    disconnect(&location(), nullptr, this, nullptr);
}

void ZOVAShareController::closeComposer()
{
    if (m_closed)
        return;
    // Set before anything else, so that a listener that closes the composer again from within the
    // signal gets nothing. A directly connected slot must not delete the composer, because
    // dismissScreen still has to run on it.
    m_closed = true;
    detach();
    emit composerClosed();
    dismissScreen(true);
}

void ZOVAShareController::ZPRFaceBookDidLogin(ZPRFacebook *)
{
    qCDebug(lcShare) << "ZPRFaceBookDidLogin";
    m_cancelButton->setEnabled(true);
}

void ZOVAShareController::ZPRFaceBookDidNotLogin(ZPRFacebook *, bool)
{
    qCDebug(lcShare) << "ZPRFaceBookDidNotLogin";
    m_cancelButton->setEnabled(true);
}

void ZOVAShareController::ZPRFaceBookDidLogout(ZPRFacebook *)
{
    qCDebug(lcShare) << "ZPRFaceBookDidLogout";
}

void ZOVAShareController::engineDidLogIn(WBEngine *engine)
{
    const QString uid = ServiceEndpoints().weiboFollowUid();
    // Following is optional: an empty id in the configuration ends the step after a log line.
    if (uid.isEmpty()) {
        qCInfo(lcShare) << "Weibo login: no account to follow is configured";
        return;
    }
    engine->followed(uid);
}

void ZOVAShareController::engineRequestDidFailWithError(WBEngine *, const ShareError &error)
{
    // A reply does not name its request, so the answer to the follow call can arrive here too.
    // Asking isPosting first keeps it from being logged as a failed post.
    if (m_model.isPosting())
        qCWarning(lcShare) << "Weibo post failed:" << error.code << error.description;
    finishPost(m_model.postReply(false));
}

void ZOVAShareController::engineRequestDidSucceedWithResult(WBEngine *, const JsonValue &result)
{
    if (m_model.isPosting()) {
        TQJSON json;
        qCDebug(lcShare).noquote() << "result" << json.stringWithFragment(result, nullptr).value_or(QString());
    }
    finishPost(m_model.postReply(true));
}

// A post the engine refuses without a reply (expired or missing login) must not leave the
// overlay up for ever.
void ZOVAShareController::engineAuthorizeExpired(WBEngine *)
{
    finishPost(m_model.postReply(false));
}

void ZOVAShareController::engineNotAuthorized(WBEngine *)
{
    finishPost(m_model.postReply(false));
}
