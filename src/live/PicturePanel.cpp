/*
 * Paints the panel from a kept picture of its styled face; change and resize events go to the
 * picture first, which may drop it, and the next paint draws it again.
 */
#include "PicturePanel.h"

#include <QPainter>
#include <QResizeEvent>
#include <QStyleOption>

void PicturePanel::paintEvent(QPaintEvent *)
{
    // Asked per pixel ratio, which can differ between screens.
    if (!m_picture.holds(devicePixelRatioF())) {
        m_picture.draw(*this, [this](QPixmap &picture) {
            QPainter painter(&picture);
            QStyleOption option;
            option.initFrom(this);
            style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
        });
    }
    m_picture.paintOn(this);
}

void PicturePanel::changeEvent(QEvent *event)
{
    m_picture.forgetOn(event);
    QWidget::changeEvent(event);
}

void PicturePanel::resizeEvent(QResizeEvent *event)
{
    m_picture.forgetOn(event);
    QWidget::resizeEvent(event);
}
