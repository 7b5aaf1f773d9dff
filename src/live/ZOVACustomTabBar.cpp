/*
 * Draws a bar of four tab buttons with a highlight that slides behind the selected one. A press
 * goes from tabBarButtonSelected to tabBarSelected, which swaps the pictures, starts the slide and
 * then tells the delegate. applySelection also keeps the selected button disabled, so pressing it
 * again does nothing.
 */
#include "ZOVACustomTabBar.h"

#include "AppStyle.h"

#include "ImageButton.h"
#include "ImageView.h"
#include "LiveSupport.h"
#include "ZOVACustomTabBarDelegate.h"

#include <QPainter>
#include <QPropertyAnimation>
#include <QRadialGradient>

ZOVACustomTabBar::ZOVACustomTabBar(const QRect &frame, ZOVACustomTabBarDelegate *delegate, QWidget *parent)
    : QWidget(parent), _delegate(delegate)
{
    setGeometry(frame);
    // 2
    tabHistoryNormalImage = LiveSupport::localizedImage(QStringLiteral("Home_Ment_History_Bg"));
    tabHistorySelectedImage = LiveSupport::localizedImage(QStringLiteral("Home_Ment_History_Bg_Down"));
    tabEngineerNormalImage = LiveSupport::localizedImage(QStringLiteral("Home_Ment_Engineer_Bg"));
    tabEngineerSelectedImage = LiveSupport::localizedImage(QStringLiteral("Home_Ment_Engineer_Bg_Down"));
    tabToolNormalImage = LiveSupport::localizedImage(QStringLiteral("Home_Ment_Tool_Bg"));
    tabToolSelectedImage = LiveSupport::localizedImage(QStringLiteral("Home_Ment_Tool_Bg_Down"));
    tabMoreNormalImage = LiveSupport::localizedImage(QStringLiteral("Home_Ment_More_Bg"));
    tabMoreSelectedImage = LiveSupport::localizedImage(QStringLiteral("Home_Ment_More_Bg_Down"));
    // 5-6: background first, then the highlight, then the buttons
    auto *background = new ImageView(LiveSupport::image(QStringLiteral("ZOVA_Tab_Down_Bg")), this);
    background->setGeometry(0, 0, 320, 50);
    // 3
    _moveBgView = new ImageView(highlightPicture(), this);
    _moveBgView->setGeometry(0, 0, 80, 50);
    // highlightCentre gives a centre; taking off half of 80 x 50 yields the top-left corner that
    // move() wants.
    _moveBgView->move(highlightCentre(0) - QPoint(40, 25));
    // 4
    const int selected = (tabIndex >= 0 && tabIndex <= 3) ? tabIndex : 0;
    for (int i = 0; i < 4; ++i) {
        auto *b = new ImageButton(this);
        b->setGeometry(80 * i, 0, 80, 50);
        b->setCursor(Qt::PointingHandCursor);
        // Reacts to the press, not the release, so the tab changes as soon as the button goes
        // down.
        connect(b, &QAbstractButton::pressed, this, [this, b] { tabBarButtonSelected(b); });
        _tab[i] = b;
    }
    applySelection(selected);
}

ImageButton *ZOVACustomTabBar::button(int index) const
{
    return index >= 0 && index < 4 ? _tab[index] : nullptr;
}

QPixmap ZOVACustomTabBar::normalImage(int index) const
{
    // The pictures stand in tab order; index is not checked here and must be 0 to 3.
    const QPixmap *images[] = {&tabHistoryNormalImage, &tabEngineerNormalImage, &tabToolNormalImage,
                               &tabMoreNormalImage};
    return *images[index];
}

QPixmap ZOVACustomTabBar::selectedImage(int index) const
{
    const QPixmap *images[] = {&tabHistorySelectedImage, &tabEngineerSelectedImage, &tabToolSelectedImage,
                               &tabMoreSelectedImage};
    return *images[index];
}

void ZOVACustomTabBar::applySelection(int index)
{
    for (int i = 0; i < 4; ++i) {
        if (i == index) {
            // The picture is set for the Disabled state because the selected button is disabled
            // next; the other buttons get theirs for Normal.
            _tab[i]->setImage(selectedImage(i), ImageButton::Disabled);
            _tab[i]->setEnabled(false);
        } else {
            _tab[i]->setImage(normalImage(i), ImageButton::Normal);
            _tab[i]->setEnabled(true);
        }
    }
}

void ZOVACustomTabBar::tabBarButtonSelected(QAbstractButton *sender)
{
    for (int i = 0; i < 4; ++i) {
        if (_tab[i] == sender) {
            tabBarSelected(i);
            return;
        }
    }
}

void ZOVACustomTabBar::tabBarSelected(int index)
{
    if (index < 0 || index > 3)
        return;
    applySelection(index);
    // Stops a slide still running, so that two do not move the highlight at once;
    // DeleteWhenStopped then disposes of it.
    if (m_animation)
        m_animation->stop();
    auto *a = new QPropertyAnimation(_moveBgView, "pos", this);
    a->setDuration(HighlightMs);
    // No start value is set, so the slide begins where the highlight stands, even midway between
    // tabs after a quick second press.
    a->setEndValue(highlightCentre(index) - QPoint(40, 25));
    m_animation = a;
    a->start(QAbstractAnimation::DeleteWhenStopped);
    // The delegate is told without waiting for the slide to end, and also when code selects the
    // current tab again.
    if (_delegate)
        _delegate->selectedTabBarButtonAtIndex(index);
}

QPixmap ZOVACustomTabBar::highlightPicture()
{
    const qreal ratio = 2.0;
    // This is 160 x 100 device pixels; with the ratio set to 2 before painting starts, the drawing
    // below uses 80 x 50 coordinates.
    QPixmap picture(QSize(80, 50) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient glow(QPointF(40, 30), 42);
    QColor glowColour = AppStyle::color(AppStyle::Glow);
    glowColour.setAlpha(120);
    glow.setColorAt(0.0, glowColour);
    // Reusing the same colour with alpha 0 fades only the opacity, from 120 at the centre to
    // nothing 42 points out.
    glowColour.setAlpha(0);
    glow.setColorAt(1.0, glowColour);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawRoundedRect(QRectF(3, 3, 74, 44), 10, 10);
    p.setBrush(AppStyle::color(AppStyle::Glow));
    p.drawRoundedRect(QRectF(18, 45, 44, 3), 1.5, 1.5);
    return picture;
}

void ZOVACustomTabBar::paintEvent(QPaintEvent *)
{
    // White under everything, as the platform bar draws it; the strip picture covers it.
    QPainter p(this);
    p.fillRect(rect(), AppStyle::color(AppStyle::White));
}
