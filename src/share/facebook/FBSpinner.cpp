/*
 * Draws a ring of twelve fading spokes and turns it one spoke every 80 ms, a full turn in 960 ms;
 * starting also shows the widget and stopping also hides it.
 */
#include "FBSpinner.h"

#include "AppStyle.h"

#include <QPainter>

FBSpinner::FBSpinner(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
}

void FBSpinner::startAnimating()
{
    m_timer.start();
    QWidget::show();
}

void FBSpinner::stopAnimating()
{
    m_timer.stop();
    hide();
}

void FBSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    const qreal r = std::min(width(), height()) / 2.0;
    for (int i = 0; i < 12; ++i) {
        QColor c = AppStyle::color(AppStyle::WebGrey); // white would vanish on the blank page behind it
        // The fade follows the step: at m_step 3, spoke 2 is opaque and spoke 3 the faintest at
        // 0.15. Adding 12 keeps the remainder from going negative.
        c.setAlphaF(0.15 + 0.85 * ((i + 12 - m_step) % 12) / 11.0);
        p.setPen(QPen(c, r / 5.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -r * 0.45), QPointF(0, -r * 0.9));
        p.rotate(30);
    }
}
