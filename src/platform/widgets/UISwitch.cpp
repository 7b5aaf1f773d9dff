/*
 * Draws a checkable button as a pill with a sliding knob. User clicks are forwarded as
 * valueChanged, while setOn changes the same checked state with signals blocked.
 */
#include "UISwitch.h"

#include "AppStyle.h"

#include <QPainter>
#include <QSignalBlocker>

UISwitch::UISwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    resize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this](bool on) { emit valueChanged(on); });
}

void UISwitch::setOn(bool on)
{
    // Silences toggled as well, so code that sets the state cannot trigger its own handlers.
    const QSignalBlocker block(this);
    setChecked(on);
    update();
}

void UISwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = r.height() / 2;
    p.setPen(QPen(AppStyle::color(AppStyle::Frame), 1));
    p.setBrush(isOn() ? AppStyle::color(AppStyle::Accent) : AppStyle::color(AppStyle::Field));
    if (!isEnabled())
        p.setOpacity(0.5);
    p.drawRoundedRect(r, radius, radius);
    // The knob is as wide as the pill is high. At 79 x 27 the inset pill is 77 x 25, so the knob
    // starts at x = 1 when off and 78 - 25 = 53 when on.
    const QRectF knob(isOn() ? r.right() - r.height() : r.left(), r.top(), r.height(), r.height());
    QRadialGradient g(knob.center(), knob.width() / 2);
    g.setColorAt(0, AppStyle::color(AppStyle::White));
    g.setColorAt(1, AppStyle::color(AppStyle::Caption));
    p.setPen(QPen(AppStyle::color(AppStyle::Frame), 1));
    p.setBrush(g);
    p.drawEllipse(knob.adjusted(0.5, 0.5, -0.5, -0.5));
}
