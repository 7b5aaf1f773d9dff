/*
 * Covers a screen's whole window with a scrim and a turning arc until removed. showOver reparents
 * the overlay to the top-level window, tracks its size through an event filter and starts the
 * timer that drives repainting; remove stops both and hides the overlay, which stays a child of
 * the window.
 */
#include "BusyOverlay.h"

#include "AppStyle.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

BusyOverlay::BusyOverlay(QWidget *screen) : QWidget(screen), m_screen(screen), m_spin(new QTimer(this))
{
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    hide();
    // Once moved onto the window it no longer goes with the screen by itself.
    connect(screen, &QObject::destroyed, this, &QObject::deleteLater);
    m_spin->setInterval(80);
    connect(m_spin, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 80 ms make one turn in 960 ms.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

BusyOverlay::~BusyOverlay() = default;

void BusyOverlay::showOver()
{
    QWidget *cover = m_screen ? m_screen->window() : nullptr;
    if (!cover)
        return;
    // setParent hides the widget and changes its coordinate origin, so the geometry and show()
    // must follow it.
    if (parentWidget() != cover)
        setParent(cover);
    // Calling this again for the same window does not register the filter twice.
    cover->installEventFilter(this);
    setGeometry(cover->rect());
    raise();
    show();
    setFocus();
    m_spin->start();
}

void BusyOverlay::remove()
{
    m_spin->stop();
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    hide();
}

bool BusyOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return false;
}

void BusyOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppStyle::color(AppStyle::ScrimLight));
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(width() / 2.0 - 40, height() / 2.0 - 40, 80, 80);
    p.setPen(Qt::NoPen);
    p.setBrush(AppStyle::color(AppStyle::Page, 220));
    p.drawRoundedRect(box, 12, 12);
    QPen pen(AppStyle::color(AppStyle::Accent), 4, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    // Qt counts arcs in sixteenths of a degree, with negative angles clockwise.
    p.drawArc(box.adjusted(22, 22, -22, -22), -m_angle * 16, 270 * 16);
}
