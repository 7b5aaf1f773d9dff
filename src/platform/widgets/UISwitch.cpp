#include "UISwitch.h"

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
    p.setPen(QPen(QColor(170, 170, 170), 1));
    p.setBrush(isOn() ? QColor(0, 122, 230) : QColor(238, 238, 238));
    if (!isEnabled())
        p.setOpacity(0.5);
    p.drawRoundedRect(r, radius, radius);
    const QRectF knob(isOn() ? r.right() - r.height() : r.left(), r.top(), r.height(), r.height());
    QRadialGradient g(knob.center(), knob.width() / 2);
    g.setColorAt(0, Qt::white);
    g.setColorAt(1, QColor(215, 215, 215));
    p.setPen(QPen(QColor(150, 150, 150), 1));
    p.setBrush(g);
    p.drawEllipse(knob.adjusted(0.5, 0.5, -0.5, -0.5));
}
