/*
 * Shows a panel over a window in which a Weibo post is edited and sent, with an optional picture.
 * The constructor builds the widgets hidden; show() places them and reveals the view, and hide()
 * ends its life by scheduling its deletion. sizeToFitOrientation() is the single place that
 * positions things, run again when the window is resized or the keyboard comes or goes. Sending
 * goes through the engine client, whose answers are passed on to the view's delegate; they do not
 * close the panel themselves.
 */
#include "WBSendView.h"

#include "AppStyle.h"

#include "I18NDriver.h"
#include "Logging.h"
#include "OnScreenKeyboard.h"
#include "ScreenArea.h"
#include "WBPanelGeometry.h"
#include "WBTextCounter.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextEdit>

namespace {

QString L(const char *key)
{
    return I18NDriver::defaultDriver().getString(QString::fromUtf8(key));
}

// The panel's background ("bg.png", "bg_land.png"): drawn, so no picture file is needed.
QPixmap panelBackground(const QSize &size)
{
    QPixmap pm(size);
    // A new pixmap holds undefined pixels; clearing it leaves the area outside the rounded corners
    // transparent.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel offset puts the 1 wide outline on pixel centres, so its straight edges stay
    // sharp.
    path.addRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 9, 9);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, AppStyle::color(AppStyle::Raised));
    g.setColorAt(1, AppStyle::color(AppStyle::Row));
    p.fillPath(path, g);
    // The title bar.
    constexpr qreal barHeight = 47; // below the buttons, above the text in either orientation
    QPainterPath bar;
    bar.addRoundedRect(QRectF(0.5, 0.5, size.width() - 1, barHeight), 9, 9);
    bar.addRect(QRectF(0.5, 20, size.width() - 1, barHeight - 20));
    QLinearGradient gb(0, 0, 0, barHeight);
    gb.setColorAt(0, AppStyle::color(AppStyle::Bar));
    gb.setColorAt(1, AppStyle::color(AppStyle::Bar));
    p.fillPath(bar.simplified(), gb);
    p.setPen(AppStyle::color(AppStyle::Line));
    p.drawLine(QPointF(1, barHeight + 0.5), QPointF(size.width() - 1, barHeight + 0.5));
    p.setPen(QPen(AppStyle::color(AppStyle::Frame), 1));
    p.drawPath(path);
    return pm;
}

// "delete.png" (clear the text) and "close.png" (drop the picture), drawn.
QIcon roundCross(const QColor &fill, const QColor &cross)
{
    // Drawn far larger than the 20 and 22 pixel icons made from it, which leaves detail for dense
    // screens.
    QPixmap pm(60, 60);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppStyle::color(AppStyle::Raised), 4));
    p.setBrush(fill);
    p.drawEllipse(QRectF(8, 8, 44, 44));
    p.setPen(QPen(cross, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(22, 22), QPointF(38, 38));
    p.drawLine(QPointF(38, 22), QPointF(22, 38));
    return QIcon(pm);
}

// "btn.png".
QString buttonStyle(bool enabled)
{
    // The colours for the enabled state are fixed in the text, with no rule for a disabled button.
    // The style therefore has to be set again whenever the state changes, as textViewDidChange()
    // does.
    return QStringLiteral("QPushButton { color: %1; font-size: 13px; font-weight: bold; border: 1px solid %2;"
                          " border-radius: 5px; background: %3; }"
                          "QPushButton:pressed { background: %4; }")
        .arg(enabled ? AppStyle::css(AppStyle::OnAccent) : AppStyle::css(AppStyle::Disabled), AppStyle::css(AppStyle::Frame), enabled ? AppStyle::css(AppStyle::Accent) : AppStyle::css(AppStyle::Pressed), AppStyle::css(AppStyle::AccentPressed));
}

QWidget *windowFor(QWidget *window)
{
    return window ? ScreenArea::of(window) : ScreenArea::ofApp();
}

} // namespace

WBSendView::WBSendView(const QString &appKey, const QString &appSecret, const QString &text, const QImage &image,
                       QWidget *window)
    : m_contentText(text), m_contentImage(image), m_engine(std::make_unique<WBEngineClient>(appKey, appSecret))
{
    // The view is the engine's delegate, so results, failures and authorization problems arrive in
    // the engine methods below.
    m_engine->setDelegate(this);
    m_window = windowFor(window);
    if (m_window)
        setParent(m_window);
    // Qualified because the class's own hide(bool) would notify the delegate and schedule
    // deletion. Hiding explicitly also keeps Qt from showing this child together with its parent.
    QWidget::hide();
    buildViews();
    // The initial text is set before textChanged is connected, so the first count and the state of
    // the send button have to be worked out by hand, once all widgets exist.
    textViewDidChange();
    // With this view as the context object, the connection ends when the view is destroyed.
    connect(&OnScreenKeyboard::instance(), &OnScreenKeyboard::visibleChanged, this, [this](bool visible) {
        if (visible)
            keyboardWillShow();
        else
            keyboardWillHide();
    });
}

// The engine outlives this body for a moment, as members are destroyed after it; without a
// delegate it cannot call back into a half-destroyed view.
WBSendView::~WBSendView()
{
    if (m_engine)
        m_engine->setDelegate(nullptr);
    delete m_emptyTextAlert.data();
}

void WBSendView::buildViews()
{
    m_wholeView = new QWidget(this);
    // The object names serve the style sheet below, which picks out these widgets by name.
    m_wholeView->setObjectName(QStringLiteral("wbSendWhole"));
    m_panelView = new QWidget(m_wholeView);
    m_panelView->setObjectName(QStringLiteral("wbSendPanel"));
    // A window's style sheet must not paint over the backdrop and the panel's own picture.
    setStyleSheet(QStringLiteral("#wbSendWhole, #wbSendPanel, #wbSendPanelImage { background: transparent; }"));
    // Created before its siblings, so it lies beneath them and acts as the panel's background.
    m_panelImageView = new QLabel(m_panelView);
    m_panelImageView->setObjectName(QStringLiteral("wbSendPanelImage"));

    m_closeButton = new QPushButton(L("关闭"), m_panelView);
    m_closeButton->setStyleSheet(buttonStyle(true));
    // Touching a button must not take the focus from the text view; the other buttons of the panel
    // are set the same way.
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    connect(m_closeButton, &QPushButton::clicked, this, [this] { onCloseButtonTouched(); });

    m_titleLabel = new QLabel(L("新浪微博"), m_panelView);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setStyleSheet(QStringLiteral("color: %1; font-size: 19px; background: transparent;").arg(AppStyle::css(AppStyle::Text)));
    auto *shadow = new QGraphicsDropShadowEffect(m_titleLabel);
    shadow->setColor(AppStyle::color(AppStyle::Page));
    shadow->setOffset(0, 1);
    // Without blur the shadow is a crisp copy of the title, one pixel lower.
    shadow->setBlurRadius(0);
    m_titleLabel->setGraphicsEffect(shadow);

    m_sendButton = new QPushButton(L("发送"), m_panelView);
    m_sendButton->setFocusPolicy(Qt::NoFocus);
    connect(m_sendButton, &QPushButton::clicked, this, [this] { onSendButtonTouched(); });

    m_contentTextView = new QTextEdit(m_panelView);
    // Pasted text loses its formatting, so what is shown matches the plain text that is sent.
    m_contentTextView->setAcceptRichText(false);
    m_contentTextView->setFrameShape(QFrame::NoFrame);
    m_contentTextView->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; color: %1; font-size: 16px; }").arg(AppStyle::css(AppStyle::Text)));
    m_contentTextView->setPlainText(m_contentText);
    connect(m_contentTextView, &QTextEdit::textChanged, this, [this] { textViewDidChange(); });

    m_wordCountLabel = new QLabel(m_panelView);
    m_wordCountLabel->setAlignment(Qt::AlignCenter);

    m_clearTextButton = new QPushButton(m_panelView);
    m_clearTextButton->setIcon(roundCross(AppStyle::color(AppStyle::Muted), AppStyle::color(AppStyle::Page)));
    m_clearTextButton->setIconSize(QSize(22, 22));
    m_clearTextButton->setFlat(true);
    m_clearTextButton->setFocusPolicy(Qt::NoFocus);
    m_clearTextButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    connect(m_clearTextButton, &QPushButton::clicked, this, [this] { onClearTextButtonTouched(); });

    // Without a picture neither the thumbnail nor its clear button is made, which is why later
    // methods test for them.
    if (!m_contentImage.isNull()) {
        // The white border lies inside the thumbnail's frame.
        const QSize size = WBPanelGeometry::thumbnailSize(m_contentImage.size());
        m_contentImageView = new QLabel(m_panelView);
        // The picture is scaled to what a 5 pixel border on each side leaves. A 400 x 300 picture
        // has a 120 x 90 thumbnail and is drawn at 110 x 80. The proportions shift slightly, so
        // the scaling has to ignore them to fill the frame.
        m_contentImageView->setPixmap(QPixmap::fromImage(
            m_contentImage.scaled(size - QSize(10, 10), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        m_contentImageView->setStyleSheet(QStringLiteral("QLabel { border: 5px solid %1; background: %1; }").arg(AppStyle::css(AppStyle::White)));
        m_contentImageView->resize(size);
        auto *imageShadow = new QGraphicsDropShadowEffect(m_contentImageView);
        imageShadow->setColor(AppStyle::color(AppStyle::Scrim));
        imageShadow->setOffset(0, 0);
        imageShadow->setBlurRadius(6);
        m_contentImageView->setGraphicsEffect(imageShadow);
        m_clearImageButton = new QPushButton(m_panelView);
        m_clearImageButton->setIcon(roundCross(AppStyle::color(AppStyle::Page), AppStyle::color(AppStyle::Text)));
        m_clearImageButton->setIconSize(QSize(20, 20));
        m_clearImageButton->setFlat(true);
        m_clearImageButton->setFocusPolicy(Qt::NoFocus);
        m_clearImageButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        connect(m_clearImageButton, &QPushButton::clicked, this, [this] { onClearImageButtonTouched(); });
    }
}

// Lays out everything from the current window size and keyboard flag, so it can be repeated at any
// time. Without a window it assumes 320 x 480.
void WBSendView::sizeToFitOrientation()
{
    const QSize windowSize = m_window ? m_window->size() : QSize(320, 480);
    const bool landscape = WBPanelGeometry::isLandscape(windowSize);
    const WBPanelGeometry::Compose g = WBPanelGeometry::compose(landscape, m_isKeyboardShowing);
    setGeometry(0, 0, windowSize.width(), windowSize.height());
    // The view covers the window while the fixed-size layout sits in its middle: a 400 x 600
    // window puts the 320 x 480 area at (40, 60).
    m_wholeView->setGeometry((windowSize.width() - g.whole.width()) / 2, (windowSize.height() - g.whole.height()) / 2,
                             g.whole.width(), g.whole.height());
    m_panelView->setGeometry(g.panel);
    // In portrait the keyboard grows the panel at its top: the content keeps its place on screen.
    const int shift = (!landscape && m_isKeyboardShowing) ? 51 : 0;
    m_panelImageView->setGeometry(0, 0, g.panel.width(), g.panel.height());
    m_panelImageView->setPixmap(panelBackground(g.panel.size()));
    // In portrait with the keyboard up, the panel's top moves from 63 to 12. The close button
    // moves from 13 to 64 inside it, and 63 + 13 equals 12 + 64.
    const auto at = [shift](QRect r) { return r.translated(0, shift); };
    m_closeButton->setGeometry(at(g.closeButton));
    m_titleLabel->setGeometry(at(g.titleLabel));
    m_sendButton->setGeometry(at(g.sendButton));
    m_contentTextView->setGeometry(at(g.textView));
    m_wordCountLabel->setGeometry(at(g.countLabel));
    m_clearTextButton->setGeometry(at(g.clearTextButton));
    if (m_contentImageView) {
        QRect thumb(QPoint(0, 0), m_contentImageView->size());
        thumb.moveCenter(g.thumbnailCentre + QPoint(0, shift));
        m_contentImageView->setGeometry(thumb);
        QRect clear(0, 0, 30, 30);
        clear.moveCenter(thumb.topRight());
        m_clearImageButton->setGeometry(clear);
        // The button is centred on the thumbnail's top right corner and overlaps it, so it has to
        // lie in front.
        m_clearImageButton->raise();
    }
    m_previousOrientation = landscape ? 1 : 0;
}

// The layout is done before the delegate hears that the view will appear, and the focus is set
// before it hears that it did. QWidget::show() is qualified because this method hides it.
void WBSendView::show(bool animated)
{
    (void)animated;
    sizeToFitOrientation();
    // Lets eventFilter() see the window's resize events; hide() takes the filter off again.
    if (m_window)
        m_window->installEventFilter(this);
    if (WBSendViewDelegate *d = m_delegate.get())
        d->sendViewWillAppear(this);
    QWidget::show();
    raise();
    m_backdrop = true;
    update();
    m_contentTextView->setFocus();
    if (WBSendViewDelegate *d = m_delegate.get())
        d->sendViewDidAppear(this);
}

// Works once: m_hidden makes later calls return, so the delegate gets each notice a single time.
// The view cannot be shown again afterwards. It is deleted later because the call may come from
// one of its own buttons or from a delegate callback.
void WBSendView::hide(bool animated)
{
    (void)animated;
    if (m_hidden)
        return;
    m_hidden = true;
    if (WBSendViewDelegate *d = m_delegate.get())
        d->sendViewWillDisappear(this);
    if (m_window)
        m_window->removeEventFilter(this);
    QWidget::hide();
    if (WBSendViewDelegate *d = m_delegate.get())
        d->sendViewDidDisappear(this);
    deleteLater();
}

void WBSendView::onSendButtonTouched()
{
    const QString text = m_contentTextView->toPlainText();
    // Only a completely empty text is turned away here. A text that is too long is held back
    // earlier, by the disabled send button.
    if (text.isEmpty()) {
        // An alert that still exists is opened again instead of stacking a second one.
        if (!m_emptyTextAlert) {
            m_emptyTextAlert = new QMessageBox(QMessageBox::NoIcon, L("新浪微博"), L("请输入微博内容"), QMessageBox::Ok, this);
            m_emptyTextAlert->button(QMessageBox::Ok)->setText(L("确定"));
            m_emptyTextAlert->setAttribute(Qt::WA_DeleteOnClose);
        }
        // open() returns at once, so no nested event loop runs inside the click handler.
        m_emptyTextAlert->open();
        return;
    }
    // The image is null when none was given or the user removed it. The outcome arrives later in
    // the engine methods below.
    m_engine->sendWeiBoWithText(text, m_contentImage);
}

void WBSendView::onClearTextButtonTouched()
{
    m_contentTextView->clear();
    textViewDidChange();
}

// The widgets are hidden and not deleted, since this runs inside the clicked signal of one of
// them. Emptying m_contentImage is what makes the next post go out without a picture.
void WBSendView::onClearImageButtonTouched()
{
    if (m_contentImageView)
        m_contentImageView->hide();
    if (m_clearImageButton)
        m_clearImageButton->hide();
    m_contentImage = QImage();
}

void WBSendView::textViewDidChange()
{
    // Zero left is still allowed: at 0 the button stays enabled, at -1 the count turns to the
    // Danger colour and sending is disabled.
    const int left = WBTextCounter::unitsLeft(m_contentTextView->toPlainText());
    m_wordCountLabel->setText(QString::number(left));
    const bool ok = left >= 0;
    m_wordCountLabel->setStyleSheet(QStringLiteral("color: %1; background: transparent; font-size: 16px;")
                                        .arg(ok ? AppStyle::css(AppStyle::Caption) : AppStyle::css(AppStyle::Danger)));
    m_sendButton->setEnabled(ok);
    m_sendButton->setStyleSheet(buttonStyle(ok));
}

void WBSendView::keyboardWillShow()
{
    // A repeated signal causes no second layout. The flag has to change before
    // sizeToFitOrientation(), which reads it.
    if (m_isKeyboardShowing)
        return;
    m_isKeyboardShowing = true;
    sizeToFitOrientation();
}

void WBSendView::keyboardWillHide()
{
    if (!m_isKeyboardShowing)
        return;
    m_isKeyboardShowing = false;
    sizeToFitOrientation();
}

// The engine argument is ignored, as the view owns just one. The panel stays open, and closing it
// is left to the delegate.
void WBSendView::engineRequestDidSucceedWithResult(WBEngine *, const JsonValue &)
{
    if (WBSendViewDelegate *d = m_delegate.get())
        d->sendViewDidFinishSending(this);
}

// The text and the picture stay in place, so the user can send again after a failure.
void WBSendView::engineRequestDidFailWithError(WBEngine *, const ShareError &error)
{
    qCWarning(lcShare) << "Weibo panel post failed:" << error.code << error.description;
    if (WBSendViewDelegate *d = m_delegate.get())
        d->sendViewDidFailWithError(this, error);
}

// Nothing is retried here; obtaining an authorization is left to the delegate.
void WBSendView::engineNotAuthorized(WBEngine *)
{
    if (WBSendViewDelegate *d = m_delegate.get())
        d->sendViewNotAuthorized(this);
}

void WBSendView::engineAuthorizeExpired(WBEngine *)
{
    if (WBSendViewDelegate *d = m_delegate.get())
        d->sendViewAuthorizeExpired(this);
}

// The event is observed and not consumed: the base class result is returned, so the window still
// handles its own resize.
bool WBSendView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize && !m_hidden)
        sizeToFitOrientation(); // View > Rotate turns the window; the panel follows
    return QWidget::eventFilter(watched, event);
}

void WBSendView::paintEvent(QPaintEvent *)
{
    // Nothing is painted until show() sets the flag; from then on the colour fills the whole view,
    // which is as large as the window.
    if (!m_backdrop)
        return;
    QPainter p(this);
    p.fillRect(rect(), AppStyle::color(AppStyle::Scrim));
}
