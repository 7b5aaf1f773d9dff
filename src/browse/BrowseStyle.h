#pragma once

#include "AppStyle.h"

#include <QString>

// Thin phone-like scroll bars for the browse screens' lists and panes.
inline QString slimScrollBars()
{
    return QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 4px; margin: 0; }"
        "QScrollBar::handle:vertical { background: %1; border-radius: 2px; min-height: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line, QScrollBar::add-page, QScrollBar::sub-page "
        "{ height: 0; background: none; }").arg(AppStyle::css(AppStyle::Frame));
}
