#include "WBAuthorizeWebView.h"

#include "AppStyle.h"

#include "I18NDriver.h"
#include "Logging.h"
#include "PageFailureView.h"
#include "ScreenArea.h"
#include "WBPanelGeometry.h"
#include "WebPageDeadline.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

// Hands every address the page is about to load to the panel first.
class WBAuthorizePage : public QWebEnginePage
{
public:
    WBAuthorizePage(QWebEngineProfile *profile, WBAuthorizeWebView *panel) : QWebEnginePage(profile, panel), m_panel(panel)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        (void)type;
        (void)isMainFrame;
        return m_panel->shouldStartLoad(url);
    }

private:
    WBAuthorizeWebView *m_panel;
};

WBAuthorizeWebView::WBAuthorizeWebView(QWidget *root)
{
    QWidget *anchor = root ? ScreenArea::of(root) : ScreenArea::ofApp();
    m_window = anchor;
    if (anchor) {
        setParent(anchor);
        anchor->installEventFilter(this);
    }
    setAttribute(Qt::WA_DeleteOnClose);
    QWidget::hide();

    m_wholeView = new QWidget(this);
    m_panelView = new QWidget(m_wholeView);
    m_panelView->setObjectName(QStringLiteral("wbAuthorizePanel"));
    m_panelView->setAttribute(Qt::WA_StyledBackground);
    m_panelView->setStyleSheet(QStringLiteral("#wbAuthorizePanel { background: %1; border-radius: 10px; }").arg(AppStyle::css(AppStyle::Scrim)));
    m_containerView = new QWidget(m_panelView);
    m_containerView->setObjectName(QStringLiteral("wbAuthorizeContainer"));
    m_containerView->setAttribute(Qt::WA_StyledBackground);
    // The sign-in page is the service's own light page.
    m_containerView->setStyleSheet(QStringLiteral("#wbAuthorizeContainer { background: %1; border: 1px solid %2; }")
                                       .arg(AppStyle::css(AppStyle::White), AppStyle::css(AppStyle::Frame)));

    // No disk cache and no stored cookies: nothing of the login outlives the panel.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_webView = new QWebEngineView(m_containerView);
    m_webView->setPage(new WBAuthorizePage(m_profile, this));
    m_webView->setGeometry(0, 0, 280, 390);
    connect(m_webView, &QWebEngineView::loadStarted, this, [this] { setLoading(true); });
    connect(m_webView, &QWebEngineView::loadFinished, this, [this](bool ok) {
        setLoading(false);
        // The redirect with the code may fail to load: the panel is done with it by then.
        if (!ok && !m_codeHandled) {
            qCWarning(lcShare) << "Weibo authorize page failed to load";
            showFailure();
        }
    });

    m_failureView = new PageFailureView(I18NDriver::defaultDriver().getString(QStringLiteral("Login_Page_Failed")), m_containerView);

    m_indicatorView = new QProgressBar(m_wholeView);
    m_indicatorView->setRange(0, 0);
    m_indicatorView->setTextVisible(false);
    m_indicatorView->setFixedSize(60, 8);
    m_indicatorView->hide();

    m_toolbar = new QWidget(m_wholeView);
    m_toolbar->setObjectName(QStringLiteral("wbAuthorizeToolbar"));
    m_toolbar->setAttribute(Qt::WA_StyledBackground);
    m_toolbar->setStyleSheet(QStringLiteral("#wbAuthorizeToolbar { background: %1; }").arg(AppStyle::css(AppStyle::Bar)));
    m_cancelButton = new QPushButton(I18NDriver::defaultDriver().getString(QStringLiteral("Cancel_Title")), m_toolbar);
    m_cancelButton->setObjectName(QStringLiteral("wbAuthorizeCancel"));
    m_cancelButton->setStyleSheet(QStringLiteral(
        "QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 5px;"
        " font-size: 13px; font-weight: bold; padding: 0 10px; }"
        "QPushButton:pressed { background: %4; }").arg(AppStyle::css(AppStyle::Text), AppStyle::css(AppStyle::Raised), AppStyle::css(AppStyle::Frame), AppStyle::css(AppStyle::Pressed)));
    m_cancelButton->setGeometry(6, 7, 70, 30);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancel(); });

    m_loadTimer.setSingleShot(true);
    connect(&m_loadTimer, &QTimer::timeout, this, [this] {
        qCWarning(lcShare) << "Weibo authorize page: no page within" << WebPageDeadline::ms() << "ms";
        m_webView->stop();
        setLoading(false);
        showFailure();
    });
}

WBAuthorizeWebView::~WBAuthorizeWebView()
{
    // The page must go before its profile.
    QWebEnginePage *page = m_webView->page();
    delete m_webView;
    m_webView = nullptr;
    delete page;
}

std::optional<QString> WBAuthorizeWebView::authorizeCodeFromURL(const QString &address)
{
    static const QLatin1String marker("code=");
    const qsizetype at = address.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    const qsizetype start = at + marker.size();
    qsizetype end = address.size();
    for (QChar stop : {QLatin1Char('&'), QLatin1Char('#')}) {
        const qsizetype i = address.indexOf(stop, start);
        if (i >= 0 && i < end)
            end = i;
    }
    return address.mid(start, end - start);
}

bool WBAuthorizeWebView::shouldStartLoad(const QUrl &url)
{
    if (m_codeHandled)
        return true;
    const auto code = authorizeCodeFromURL(url.toString(QUrl::FullyEncoded));
    if (!code)
        return true;
    m_codeHandled = true;
    // Told on the next turn: the delegate hides this panel, which must not happen inside the
    // page's own navigation callback.
    QPointer<WBAuthorizeWebView> self(this);
    const QString value = *code;
    QTimer::singleShot(0, this, [self, value] {
        if (!self)
            return;
        if (WBAuthorizeWebViewDelegate *d = self->m_delegate.get())
            d->authorizeWebViewDidReceiveAuthorizeCode(self, value);
    });
    return true;
}

void WBAuthorizeWebView::loadRequestWithURL(const QUrl &url)
{
    m_loadTimer.start(WebPageDeadline::ms());
    m_webView->load(url);
}

void WBAuthorizeWebView::setLoading(bool loading)
{
    m_loading = loading;
    m_indicatorView->setVisible(loading);
    if (loading)
        m_indicatorView->raise();
    else
        m_loadTimer.stop();
}

void WBAuthorizeWebView::showFailure()
{
    m_failureView->showOver(m_webView);
}

void WBAuthorizeWebView::sizeToFitOrientation()
{
    const QSize windowSize = m_window ? m_window->size() : QSize(320, 480);
    const bool landscape = WBPanelGeometry::isLandscape(windowSize);
    const WBPanelGeometry::Authorize g = WBPanelGeometry::authorize(landscape);
    setGeometry(0, 0, windowSize.width(), windowSize.height());
    // The whole panel keeps its frame at the top of the window, its toolbar over the screen's
    // own bar; a taller window shows the dimmed screen below it.
    m_wholeView->setGeometry((windowSize.width() - g.whole.width()) / 2, 0, g.whole.width(), g.whole.height());
    m_panelView->setGeometry(g.panel);
    m_containerView->setGeometry(g.container);
    m_webView->setGeometry(g.webView);
    if (m_failureView->isVisible())
        m_failureView->showOver(m_webView);
    m_toolbar->setGeometry(g.toolbar.x(), g.toolbar.y(), g.whole.width(), g.toolbar.height());
    m_indicatorView->move(g.indicatorCentre - QPoint(m_indicatorView->width() / 2, m_indicatorView->height() / 2));
    m_toolbar->raise();
    m_previousOrientation = landscape ? 1 : 0;
}

void WBAuthorizeWebView::show(bool animated)
{
    (void)animated;
    sizeToFitOrientation();
    QWidget::show();
    raise();
    m_webView->setFocus();
    // A screen being presented is raised after it asked for the login (its stack shows it
    // once it is loaded): the panel goes back on top once that is done.
    QTimer::singleShot(0, this, [this] {
        if (!m_hidden)
            raise();
    });
}

void WBAuthorizeWebView::hide(bool animated)
{
    (void)animated;
    if (m_hidden)
        return;
    m_hidden = true;
    if (m_window)
        m_window->removeEventFilter(this);
    m_loadTimer.stop();
    QWidget::hide();
    deleteLater();
}

void WBAuthorizeWebView::cancel()
{
    hide(true);
    if (WBAuthorizeWebViewDelegate *d = m_delegate.get())
        d->cancelLogin();
}

bool WBAuthorizeWebView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize && !m_hidden) {
        // The window turned (View > Rotate) or changed size: the panel follows it.
        sizeToFitOrientation();
    }
    return QWidget::eventFilter(watched, event);
}

void WBAuthorizeWebView::paintEvent(QPaintEvent *)
{
    // The window behind stays visible but dimmed, as under any modal panel.
    QPainter p(this);
    p.fillRect(rect(), AppStyle::color(AppStyle::ScrimLight));
}
