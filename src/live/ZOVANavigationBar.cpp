/*
 * Paints the bar and lays out a centred title between two optional side items. The setters store
 * an item and call place(), as does a resize, so an item needs its final size before it is handed
 * over. Painting falls back to a plain colour when the picture is missing.
 */
#include "ZOVANavigationBar.h"

#include "AppStyle.h"

#include "LiveSupport.h"

#include <QLabel>
#include <QPainter>

ZOVANavigationBar::ZOVANavigationBar(QWidget *parent) : QWidget(parent), m_title(new QLabel(this))
{
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppStyle::css(AppStyle::Text)));
    QFont f = m_title->font();
    f.setPixelSize(18);
    f.setBold(true);
    m_title->setFont(f);
    m_background = LiveSupport::image(QStringLiteral("home_tab_up_bg"));
    resize(320, Height);
}

void ZOVANavigationBar::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString ZOVANavigationBar::title() const
{
    return m_title->text();
}

// A replaced item goes through deleteLater(), so a button can be replaced from its own click
// handler. Null empties the side.
void ZOVANavigationBar::setLeftItem(QWidget *item)
{
    if (m_left && m_left != item)
        m_left->deleteLater();
    m_left = item;
    if (item) {
        item->setParent(this);
        item->show();
    }
    place();
}

void ZOVANavigationBar::setRightItem(QWidget *item)
{
    if (m_right && m_right != item)
        m_right->deleteLater();
    m_right = item;
    if (item) {
        item->setParent(this);
        item->show();
    }
    place();
}

// On a 320 x 44 bar a 59 x 31 button gets y = 6 and, on the right, x = 320 - 6 - 59 = 255. The
// title keeps 70 clear on both sides, so it is 180 wide and stays centred.
void ZOVANavigationBar::place()
{
    const int h = height();
    if (m_left)
        m_left->move(6, (h - m_left->height()) / 2);
    if (m_right)
        m_right->move(width() - 6 - m_right->width(), (h - m_right->height()) / 2);
    m_title->setGeometry(70, 0, std::max(0, width() - 140), h);
}

void ZOVANavigationBar::resizeEvent(QResizeEvent *)
{
    place();
}

void ZOVANavigationBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_background.isNull())
        p.drawPixmap(rect(), m_background);
    else
        p.fillRect(rect(), AppStyle::color(AppStyle::Bar));
}
