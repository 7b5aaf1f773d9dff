/*
 * Turns the press, release and cancel signals of one button into a single iconButtonClick, either
 * a tap or a hold. A press starts a timer; whichever comes first, the timer or the release,
 * decides the kind, and m_isLongPress carries that decision to the release. Receivers must not
 * delete the icon directly, since its handlers still run after the signal; deleteLater is the way
 * to remove it.
 */
#include "ZOVAToolIconView.h"

#include "AppStyle.h"
#include "FittedFont.h"
#include "ImageButton.h"
#include "UIImageVSExtensions.h"

#include <QEvent>
#include <QLabel>

namespace {
QPixmap image(const char *name)
{
    return QPixmap::fromImage(UIImageVSExtensions::imageNamed(QString::fromLatin1(name), QStringLiteral("png")));
}
} // namespace

ZOVAToolIconView::ZOVAToolIconView(TimerService &timers, QWidget *parent)
    : QWidget(parent)
    , m_timers(timers)
{
    setGeometry(0, 0, 80, 106);
    m_iconButton = new ImageButton(this);
    m_iconButton->setGeometry(0, 10, 75, 89);
    m_iconButton->setBackgroundImage(image("Tool_Button_Bg1"), ImageButton::Normal);
    m_iconButton->setBackgroundImage(image("Tool_Button_Bg2"), ImageButton::Highlighted);
    m_iconButton->setBackgroundImage(image("Tool_Button_Bg2"), ImageButton::Selected);

    m_iconNameLabel = new QLabel(this);
    m_iconNameLabel->setGeometry(2, 75, 70, 21);
    QFont nameFont = m_iconNameLabel->font();
    nameFont.setPixelSize(16);
    nameFont.setBold(true);
    m_iconNameLabel->setFont(nameFont);
    m_iconNameLabel->setAlignment(Qt::AlignCenter);

    m_iconFlagLabel = new QLabel(this);
    m_iconFlagLabel->setGeometry(7, 17, 60, 60);
    QFont flagFont = m_iconFlagLabel->font();
    flagFont.setPixelSize(FlagPixelSize);
    m_iconFlagLabel->setFont(flagFont);
    m_iconFlagLabel->setAlignment(Qt::AlignCenter);

    // Both labels cover parts of the button, so presses on them have to fall through to it.
    for (QLabel *label : {m_iconNameLabel, m_iconFlagLabel})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Sets the first colours directly, because the filter acts only when the enabled state
    // changes.
    showEnabled(true);
    m_iconButton->installEventFilter(this);

    // Created last, so it lies above the icon button and gets the taps where the two overlap.
    m_delButton = new ImageButton(this);
    // Over the icon's corner and inside the view: the view clips what sticks out.
    m_delButton->setGeometry(50, 0, 30, 30);
    m_delButton->setBackgroundImage(image("Tool_Button_Delete"));

    connect(m_iconButton, &QAbstractButton::pressed, this, &ZOVAToolIconView::iconButtonDownAction);
    connect(m_iconButton, &QAbstractButton::clicked, this, &ZOVAToolIconView::iconButtonAction);
    // A touch that ends outside, or is cut off, is no tap and must not turn into a hold later.
    connect(m_iconButton, &ImageButton::touchUpOutside, this, [this] {
        cancelLongPress();
        m_isLongPress = false;
    });
    connect(m_delButton, &QAbstractButton::clicked, this, [this] { emit delButtonClick(this); });
}

ZOVAToolIconView::~ZOVAToolIconView()
{
    // The timer's callback uses this object, so it must not fire after the icon is gone.
    cancelLongPress();
}

void ZOVAToolIconView::setFlagText(const QString &unit)
{
    // Inside the tile's inner edge, a few pixels clear of it on each side.
    const int room = m_iconFlagLabel->width() - 4;
    m_iconFlagLabel->setFont(fittedFont(m_iconFlagLabel->font(), unit, FlagPixelSize, 16, room));
    m_iconFlagLabel->setText(unit);
}

bool ZOVAToolIconView::eventFilter(QObject *watched, QEvent *event)
{
    // Qt sends this event after the state has changed, so isEnabled already gives the new value.
    if (watched == m_iconButton && event->type() == QEvent::EnabledChange)
        showEnabled(m_iconButton->isEnabled());
    return QWidget::eventFilter(watched, event);
}

void ZOVAToolIconView::showEnabled(bool enabled)
{
    const QString style = QStringLiteral("color: %1; background: transparent;")
                              .arg(AppStyle::css(enabled ? AppStyle::Text : AppStyle::Disabled));
    for (QLabel *label : {m_iconNameLabel, m_iconFlagLabel})
        label->setStyleSheet(style);
}

// An id of 0 means that no timer is running, which makes repeated calls harmless.
void ZOVAToolIconView::cancelLongPress()
{
    if (m_pending)
        m_timers.cancel(m_pending);
    m_pending = 0;
}

void ZOVAToolIconView::iconButtonDownAction()
{
    cancelLongPress();
    m_isLongPress = false;
    m_pending = m_timers.singleShot(LongPressMsec, [this] {
        // The timer has fired, so its id is dropped before the signal goes out and is not
        // cancelled afterwards.
        m_pending = 0;
        iconLongPressAction();
    });
}

void ZOVAToolIconView::iconLongPressAction()
{
    m_isLongPress = true;
    emit iconButtonClick(this, true);
}

void ZOVAToolIconView::iconButtonAction()
{
    // After a hold the button still reports a click on release; the flag swallows it and is then
    // reset for the next press.
    if (!m_isLongPress) {
        cancelLongPress();
        emit iconButtonClick(this, false);
    }
    m_isLongPress = false;
}
