#pragma once

#include <QColor>
#include <QWidget>

// The plain page colour behind the More tab's screens.
inline void fillPageBackground(QWidget *page, const QColor &colour = QColor(236, 238, 241))
{
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, colour);
    page->setPalette(pal);
}
