/*
 * Shows a frameless modal dialog that takes a user name and a password and hands them to a
 * delegate. The constructor places everything at fixed coordinates. Both buttons, Return in the
 * password field and reject() lead to dismissWithClickedButtonIndex(), which decides whether the
 * dialog closes. The delegate hears of a log-in before the dialog closes; a cancel shows only in
 * the dialog's Rejected result.
 */
#include "WBLogInAlertView.h"

#include "AppStyle.h"

#include "I18NDriver.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {

// The Chinese text is itself the lookup key, so editing a literal passed here changes which entry
// is looked up.
QString L(const char *key)
{
    return I18NDriver::defaultDriver().getString(QString::fromUtf8(key));
}

QLineEdit *makeField(QWidget *parent, const QRect &frame)
{
    auto *field = new QLineEdit(parent);
    field->setGeometry(frame);
    field->setClearButtonEnabled(true);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                                        " border-radius: 6px; padding: 0 6px; font-size: 15px; }")
                             .arg(AppStyle::css(AppStyle::Field), AppStyle::css(AppStyle::Text), AppStyle::css(AppStyle::Frame)));
    return field;
}

QLabel *makeLabel(QWidget *parent, const QString &text, const QRect &frame)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(frame);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; font-size: 16px;").arg(AppStyle::css(AppStyle::Text)));
    return label;
}

// The two buttons fill these bounds: 12 + 125 + 11 + 125 + 12 = 285 across, and 160 + 40 leaves 12
// below them in a height of 212.
constexpr int kWidth = 285;
constexpr int kButtonTop = 160;
constexpr int kHeight = 212;

} // namespace

WBLogInAlertView::WBLogInAlertView(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    // Keeps the corners outside the rounded shape of paintEvent() see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    setFixedSize(kWidth, kHeight);
    setWindowTitle(QString());

    makeLabel(this, L("用户名"), QRect(20, 10, 90, 22));
    m_userIDTextField = makeField(this, QRect(20, 40, 245, 30));
    m_userIDTextField->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    makeLabel(this, L("密码"), QRect(20, 80, 90, 22));
    m_passwordTextField = makeField(this, QRect(20, 110, 245, 30));
    m_passwordTextField->setEchoMode(QLineEdit::Password);
    m_passwordTextField->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhHiddenText);

    const QString buttonStyle = QStringLiteral(
        "QPushButton { color: %1; font-size: 16px; border: 1px solid %2; border-radius: 7px; background: %3; }"
        "QPushButton:pressed { background: %4; }").arg(AppStyle::css(AppStyle::Text), AppStyle::css(AppStyle::Frame), AppStyle::css(AppStyle::Pressed), AppStyle::css(AppStyle::Page));
    m_cancelButton = new QPushButton(L("取消"), this);
    m_cancelButton->setGeometry(12, kButtonTop, 125, 40);
    m_cancelButton->setStyleSheet(buttonStyle);
    // QDialog would otherwise let Return click an auto-default button, on top of what the
    // returnPressed connections below do.
    m_cancelButton->setAutoDefault(false);
    m_logInButton = new QPushButton(L("登录"), this);
    m_logInButton->setGeometry(148, kButtonTop, 125, 40);
    m_logInButton->setStyleSheet(buttonStyle + QStringLiteral("QPushButton { font-weight: bold; }"));
    m_logInButton->setAutoDefault(false);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { dismissWithClickedButtonIndex(0, true); });
    connect(m_logInButton, &QPushButton::clicked, this, [this] { dismissWithClickedButtonIndex(1, true); });
    // Return in either field acts as "登录".
    connect(m_userIDTextField, &QLineEdit::returnPressed, this, [this] { m_passwordTextField->setFocus(); });
    connect(m_passwordTextField, &QLineEdit::returnPressed, this, [this] { dismissWithClickedButtonIndex(1, true); });
    m_userIDTextField->setFocus();
}

WBLogInAlertView::~WBLogInAlertView()
{
    m_delegate = nullptr;
}

// Gives null for an index other than 0 and 1.
QPushButton *WBLogInAlertView::buttonAtIndex(int index) const
{
    return index == 0 ? m_cancelButton : index == 1 ? m_logInButton : nullptr;
}

void WBLogInAlertView::dismissWithClickedButtonIndex(int index, bool animated)
{
    (void)animated;
    if (index == 1) {
        const QString user = m_userIDTextField->text();
        const QString password = m_passwordTextField->text();
        // An empty field leaves the dialog open without a message. The text is not trimmed, so a
        // single space counts as filled in.
        if (user.isEmpty() || password.isEmpty())
            return;
        if (WBLogInAlertViewDelegate *d = m_delegate.get())
            d->logInAlertViewLogInWithUserID(this, user, password);
        done(QDialog::Accepted);
        return;
    }
    // Every index but 1 cancels. done() is called directly because reject() is overridden to come
    // back here and would recurse without end.
    done(QDialog::Rejected);
}

void WBLogInAlertView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The 2 wide pen is centred on the path, so an inset of 1 keeps the whole outline inside the
    // widget.
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, AppStyle::color(AppStyle::Raised));
    g.setColorAt(1, AppStyle::color(AppStyle::Row));
    p.fillPath(path, g);
    p.setPen(QPen(AppStyle::color(AppStyle::Frame), 2));
    p.drawPath(path);
}
