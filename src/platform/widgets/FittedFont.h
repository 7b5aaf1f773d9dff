#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QString>

// `font` at the largest pixel size from `largest` down to `smallest` at which `text` is no
// wider than `width`: long names are drawn smaller rather than cut.
inline QFont fittedFont(QFont font, const QString &text, int largest, int smallest, int width)
{
    int size = largest;
    font.setPixelSize(size);
    while (size > smallest && QFontMetrics(font).horizontalAdvance(text) > width)
        font.setPixelSize(--size);
    return font;
}
