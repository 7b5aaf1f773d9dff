/*
 * Runs one web page in a panel over a window and turns its navigations into delegate reports.
 * show() starts the load and builds the panel; from then on the page asks shouldStartLoad() before
 * each navigation, and the verdict either loads it, reports an end, or sends the address outside.
 * Endings pass through the virtual dialogDidSucceed() and dialogDidCancel() to
 * dismissWithSuccess() and dismiss(), while failures go through loadDidFail() to
 * dismissWithError(), which leaves the panel up. The load timer and the engine's load reports race
 * to settle a load, and m_loadFailed lets just the first failure through. Once m_dismissed is set,
 * no further navigation is accepted.
 */
#include "FBDialog.h"

#include "AppStyle.h"

#include "FBDialogPage.h"
#include "FBDialogRules.h"
#include "FBInputWatch.h"
#include "FBSpinner.h"
#include "FBWebProfile.h"
#include "I18NDriver.h"
#include "Logging.h"
#include "PageFailureView.h"
#include "WebPageDeadline.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>

using namespace FBDialogRules;

namespace {
const QColor kBorderGray = AppStyle::color(AppStyle::WebGrey, 204);
const QColor kFacebookBlue = AppStyle::color(AppStyle::ServiceBar);
const QColor kBorderBlue = AppStyle::color(AppStyle::ServiceEdge);
const QColor kBorderBlack = AppStyle::color(AppStyle::WebGrey);

// Shared by all dialogs in the process; while it is empty, links go to QDesktopServices.
FBDialog::UrlOpener g_opener;

// The header icon: a white "f" on the service's blue, drawn rather than shipped.
QPixmap iconImage()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline pen is off for the filled square and must be set again before the letter, or
    // drawText() would paint nothing.
    p.setPen(Qt::NoPen);
    p.setBrush(kBorderBlue);
    p.drawRoundedRect(QRectF(0, 0, 16, 16), 2, 2);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(14);
    p.setFont(f);
    p.setPen(AppStyle::color(AppStyle::White));
    p.drawText(QRectF(3, 2, 13, 14), Qt::AlignRight | Qt::AlignBottom, QStringLiteral("f"));
    return pm;
}

// The close image: a light cross on a darker disc.
QPixmap closeImage()
{
    // Drawn at 20 by 20 to match the button's icon size, so it is not scaled; the disc keeps one
    // pixel free on each side for its smoothed edge.
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kBorderBlue);
    p.drawEllipse(QRectF(1, 1, 18, 18));
    p.setPen(QPen(AppStyle::color(AppStyle::Caption), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(6.5, 6.5), QPointF(13.5, 13.5));
    p.drawLine(QPointF(13.5, 6.5), QPointF(6.5, 13.5));
    return pm;
}
} // namespace

void FBDialog::setUrlOpener(UrlOpener opener)
{
    g_opener = std::move(opener);
}

// Builds the whole widget tree but starts no load and shows nothing. The dialog begins without a
// parent, with the target window merely remembered, because show() may still have to pick one.
FBDialog::FBDialog(const QString &serverUrl, const FBParams &params, const QRect &frame, FBDialogDelegate *delegate,
                   QWidget *window)
    : QWidget(nullptr)
    , m_delegate(delegate)
    , m_params(params)
    , m_serverURL(serverUrl)
    , m_frame(frame)
    , m_window(window)
{
    // Leaves the corners outside the rounded frame that paintEvent() fills see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("FBDialog"));

    m_iconView = new QLabel(this);
    m_iconView->setPixmap(iconImage());

    m_closeButton = new QToolButton(this);
    m_closeButton->setObjectName(QStringLiteral("FBDialogClose"));
    m_closeButton->setAutoRaise(true);
    m_closeButton->setIcon(QIcon(closeImage()));
    m_closeButton->setIconSize(QSize(20, 20));
    m_closeButton->setCursor(Qt::PointingHandCursor);
    m_closeButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // The button takes the same path as a cancel redirect, with an empty address in place of the
    // redirect's.
    connect(m_closeButton, &QToolButton::clicked, this, &FBDialog::cancel);

    m_titleLabel = new QLabel(QString::fromLatin1(kDefaultTitle), this);
    m_titleLabel->setObjectName(QStringLiteral("FBDialogTitle"));
    QFont titleFont = m_titleLabel->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(14);
    m_titleLabel->setFont(titleFont);
    m_titleLabel->setStyleSheet(AppStyle::resolve(QStringLiteral("color: @white; background: transparent;")));
    // The title can come from the page, so any markup in it is shown as characters and not
    // rendered.
    m_titleLabel->setTextFormat(Qt::PlainText);

    m_webView = new QWebEngineView(this);
    // The dialog is the page's parent, and setPage() leaves that ownership alone, which is why the
    // destructor deletes the page itself.
    m_page = new FBDialogPage(FBWebProfile::instance().profile(), this);
    m_webView->setPage(m_page);
    m_input = new FBInputWatch(m_webView);
    connect(m_page, &QWebEnginePage::loadingChanged, this, &FBDialog::loadingChanged);
    connect(m_page, &QWebEnginePage::titleChanged, this, [this](const QString &t) {
        // The page's own title replaces the default; the engine's stand-in (the address) does not.
        if (!t.isEmpty() && !m_page->url().toString().contains(t))
            setTitle(t);
    });

    m_spinner = new FBSpinner(this);

    m_failureView = new PageFailureView(I18NDriver::defaultDriver().getString(QStringLiteral("Login_Page_Failed")), this);

    m_loadTimer = new QTimer(this);
    m_loadTimer->setSingleShot(true);
    connect(m_loadTimer, &QTimer::timeout, this, [this] {
        // Set before Stop, because stopping makes the engine report the load's end, and
        // loadingChanged() would otherwise tell the same failure a second time.
        m_loadFailed = true;
        qCWarning(lcShare) << "Facebook dialog: no page within" << WebPageDeadline::ms() << "ms";
        m_page->triggerAction(QWebEnginePage::Stop);
        m_spinner->stopAnimating();
        showFailure();
        loadDidFail(ShareError{QStringLiteral("WebEngineErrorDomain"), -7, QStringLiteral("timed out"), nullptr});
    });
    setGeometry(frame);
}

// The background is a child of the window, not of the dialog, so it needs removing here when the
// dialog is destroyed without dismiss(). If the window went first, the QPointer is already null.
FBDialog::~FBDialog()
{
    if (m_background)
        m_background->deleteLater();
    // The page must go before the profile it belongs to, and before its view.
    m_webView->setPage(nullptr);
    delete m_page;
}

QString FBDialog::title() const
{
    return m_titleLabel->text();
}

void FBDialog::setTitle(const QString &title)
{
    m_titleLabel->setText(title);
    m_titleLabel->setToolTip(title);
}

void FBDialog::load()
{
    loadURL(m_serverURL, m_params);
}

// Starts a fresh attempt: the old failure text is hidden and m_loadFailed reset, so this load can
// report its own failure. m_loadingURL must be set before load(), since decide() compares each
// navigation with it to recognise the page's own address.
void FBDialog::loadURL(const QString &url, const FBParams &params)
{
    m_loadingURL = generateURL(url, params);
    m_failureView->hide();
    m_loadFailed = false;
    m_loadTimer->start(WebPageDeadline::ms());
    m_page->load(m_loadingURL);
}

void FBDialog::show()
{
    load();
    if (!m_window)
        m_window = QApplication::activeWindow();
    // With no active window, the first visible top-level widget other than this dialog serves; if
    // none is found, m_window stays null and the dialog becomes a window of its own.
    if (!m_window && !QApplication::topLevelWidgets().isEmpty()) {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->isWindow() && w != this) {
                m_window = w;
                break;
            }
        }
    }
    if (m_window) {
        m_background = new QWidget(m_window);
        m_background->setObjectName(QStringLiteral("FBDialogBackground"));
        m_background->setAttribute(Qt::WA_StyledBackground);
        m_background->setStyleSheet(QStringLiteral("#FBDialogBackground { background: %1; }").arg(AppStyle::css(AppStyle::ScrimLight)));
        m_background->setGeometry(m_window->rect());
        m_background->show();
        // Reparenting hides a widget and moves it to the parent's origin, so the geometry has to
        // be set afterwards and QWidget::show() called at the end. The dialog also comes after the
        // background among the window's children and so lies above it.
        setParent(m_window);
        // The panel keeps its frame's size but stays inside the window, centred across it.
        QRect r = m_frame;
        // A 320 wide panel in an 800 wide window starts at 240; one wider than the window starts
        // at 0.
        r.moveLeft(std::max(0, (m_window->width() - r.width()) / 2));
        // In a window 600 high, a panel 480 high that asks for top 200 is moved up to 120. The
        // inner max keeps the upper bound from going below 0, which std::clamp requires when the
        // panel is taller than the window.
        r.moveTop(std::clamp(r.top(), 0, std::max(0, m_window->height() - r.height())));
        setGeometry(r);
    } else {
        setWindowFlag(Qt::FramelessWindowHint);
        resize(m_frame.size());
    }
    // Needs the final size, so it follows both branches above.
    layoutPanel();
    m_spinner->startAnimating();
    QWidget::show();
    raise();
}

// Hands the current size and the title font's height to FBDialogRules::layout() and applies the
// rectangles. The failure view is placed again only if it is showing, and the spinner is centred
// on the web area and raised so that the web view does not cover it.
void FBDialog::layoutPanel()
{
    const int fitted = m_titleLabel->fontMetrics().height();
    const Layout l = FBDialogRules::layout(size(), fitted, m_iconView->sizeHint());
    m_titleLabel->setGeometry(l.title);
    m_iconView->setGeometry(l.icon);
    m_closeButton->setGeometry(l.close);
    m_webView->setGeometry(l.web);
    if (m_failureView->isVisible())
        m_failureView->showOver(m_webView);
    const QSize s = m_spinner->sizeHint();
    m_spinner->setGeometry(QRect(l.web.center() - QPoint(s.width() / 2, s.height() / 2), s));
    m_spinner->raise();
}

// Paints the frame behind the child widgets. It takes the header and web heights from the widgets
// that layoutPanel() placed, so the lines follow the layout.
void FBDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).translated(-0.5, -0.5);
    QPainterPath rounded;
    rounded.addRoundedRect(r.adjusted(0.5, 0.5, 0, 0), 10, 10);
    p.fillPath(rounded, kBorderGray);

    // Straight one-pixel lines stay sharp without smoothing.
    p.setRenderHint(QPainter::Antialiasing, false);
    const int header = m_titleLabel->height();
    const QRect headerRect(kBorderWidth, kBorderWidth, width() - kBorderWidth * 2, header);
    p.fillRect(headerRect, kFacebookBlue);
    p.setPen(kBorderBlue);
    // A one-pixel pen draws one pixel past a rectangle's width and height, hence the -1 that keeps
    // the line inside the filled header.
    p.drawRect(headerRect.adjusted(0, 0, -1, -1));
    p.setPen(kBorderBlack);
    // The web view sits one pixel in from the sides, so this outline shows to its left and right;
    // the extra pixel of height puts the bottom line just below the view.
    p.drawRect(QRect(kBorderWidth, kBorderWidth + header, width() - kBorderWidth * 2, m_webView->height() + 1)
                   .adjusted(0, 0, -1, -1));
}

bool FBDialog::shouldStartLoad(const QUrl &url, bool linkClicked)
{
    // Deletion is deferred, so the page can still ask after the dialog has ended; without this
    // test a late redirect would be reported as a second ending.
    if (m_dismissed)
        return false;
    const bool gesture = isUserGesture(m_input->msSinceInput());
    const Navigation n = decide(url, linkClicked, gesture, m_loadingURL);
    // The press is used up after it has been judged. A second clicked link 200 ms later, with no
    // new press, then counts as the script's and loads in the panel.
    if (linkClicked && gesture)
        m_input->forget();
    qCDebug(lcShare) << "Facebook dialog navigation" << url.scheme() << url.host() << url.path() << "->" << n.kind;
    switch (n.kind) {
    case Navigation::Load:
        return true;
    case Navigation::Success:
        // This may dismiss the dialog, but deleteLater() keeps the object in place until control
        // is back in the event loop, so the return still runs on a live dialog.
        dialogDidSucceed(url);
        return false;
    case Navigation::Cancel:
        dialogDidCancel(url);
        return false;
    case Navigation::Error:
        dismissWithError(n.error);
        return false;
    case Navigation::OpenExternally: {
        // Without a delegate the link goes out; with one, a false answer drops the navigation
        // altogether, and it does not load in the panel either.
        FBDialogDelegate *d = m_delegate.get();
        if (d && !d->dialogShouldOpenURLInExternalBrowser(this, url))
            return false;
        if (g_opener)
            g_opener(url);
        else
            QDesktopServices::openUrl(url);
        return false;
    }
    }
    return false;
}

// Success and failure both end the wait, by stopping the deadline and the spinner. Other states,
// such as a load starting, change nothing here.
void FBDialog::loadingChanged(const QWebEngineLoadingInfo &info)
{
    qCDebug(lcShare) << "Facebook dialog load" << info.status() << info.errorCode() << info.url().path();
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
        m_loadTimer->stop();
        m_spinner->stopAnimating();
        return;
    }
    // A load stopped or aborted by the next navigation (our own refusals included) is no failure.
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus || info.errorCode() == -3 || m_loadFailed)
        return;
    m_loadFailed = true;
    m_loadTimer->stop();
    m_spinner->stopAnimating();
    // The text goes up before the report, since a delegate may react to the report by closing the
    // dialog.
    showFailure();
    qCWarning(lcShare) << "Facebook dialog: the page did not load:" << info.errorCode() << info.errorString();
    loadDidFail(ShareError{QStringLiteral("WebEngineErrorDomain"), info.errorCode(), info.errorString(), nullptr});
}

void FBDialog::showFailure()
{
    m_failureView->showOver(m_webView);
}

void FBDialog::loadDidFail(const ShareError &error)
{
    dismissWithError(error);
}

// Hands over the address first, then the completion, then closes. The delegate is fetched anew for
// each report, so one that is gone after the first is not called for the second.
void FBDialog::dialogDidSucceed(const QUrl &url)
{
    if (FBDialogDelegate *d = m_delegate.get())
        d->dialogCompleteWithUrl(url);
    dismissWithSuccess(true);
}

void FBDialog::dialogDidCancel(const QUrl &url)
{
    if (FBDialogDelegate *d = m_delegate.get())
        d->dialogDidNotCompleteWithUrl(url);
    dismissWithSuccess(false);
}

void FBDialog::cancel()
{
    dialogDidCancel(QUrl());
}

void FBDialog::dismissWithSuccess(bool success)
{
    if (FBDialogDelegate *d = m_delegate.get()) {
        if (success)
            d->dialogDidComplete(this);
        else
            d->dialogDidNotComplete(this);
    }
    dismiss();
}

void FBDialog::dismissWithError(const ShareError &error)
{
    // The dialog stays until the person closes it.
    if (FBDialogDelegate *d = m_delegate.get())
        d->dialogDidFailWithError(this, error);
}

// Ends the dialog once; a repeated call, for example from a delegate closing it during a report,
// returns at once. The flag is set before anything else, so whatever the following steps trigger
// already sees a dismissed dialog.
void FBDialog::dismiss()
{
    if (m_dismissed)
        return;
    m_dismissed = true;
    // A deadline that fired between here and the deferred deletion would report a failure for a
    // dialog already closed.
    m_loadTimer->stop();
    m_loadingURL.clear();
    hide();
    if (m_background)
        m_background->deleteLater();
    deleteLater();
}
