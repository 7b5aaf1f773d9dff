#pragma once

#include "DarkLook.h"

#include <QColor>
#include <QWidget>

// The plain page colour behind the More tab's screens.
inline void fillPageBackground(QWidget *page, const QColor &colour = DarkLook::colour(DarkLook::Page))
{
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, colour);
    page->setPalette(pal);
}
