#include "WBTextCounter.h"

int WBTextCounter::textLength(const QString &text)
{
    // Counted in halves so that the rounding up stays exact.
    qint64 halves = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool wide = u >= 0x0800 && !(u >= 0xD800 && u <= 0xDFFF);
        halves += wide ? 2 : 1;
    }
    return int((halves + 1) / 2);
}
