#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QString>

#include <algorithm>

// The one rule for text that may not fit its room: drawn smaller, down to `smallest` but
// never under SmallestTextPixelSize, and past that elided in the middle, keeping a trailing
// "_n" whole (it tells the readings of one recording apart).
constexpr int SmallestTextPixelSize = 9;

// `font` at the largest pixel size from `largest` down to `smallest` (at least
// SmallestTextPixelSize) at which `text` is no wider than `width`.
inline QFont fittedFont(QFont font, const QString &text, int largest, int smallest, int width)
{
    smallest = std::max(smallest, SmallestTextPixelSize);
    int size = std::max(largest, smallest);
    font.setPixelSize(size);
    while (size > smallest && QFontMetricsF(font).horizontalAdvance(text) > width)
        font.setPixelSize(--size);
    return font;
}

// `text` as it fits `width` in `font`: whole, or elided in the middle with its "_n" kept.
inline QString fittedText(const QFont &font, const QString &text, int width)
{
    const QFontMetricsF metrics(font);
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    static const QRegularExpression numbered(QStringLiteral("^(.+)(_\\d+)$"));
    const QRegularExpressionMatch m = numbered.match(text);
    if (m.hasMatch()) {
        const QString suffix = m.captured(2);
        const qreal room = width - metrics.horizontalAdvance(suffix);
        if (room > metrics.horizontalAdvance(QChar(0x2026)))
            return metrics.elidedText(m.captured(1), Qt::ElideMiddle, room) + suffix;
    }
    return metrics.elidedText(text, Qt::ElideMiddle, width);
}
