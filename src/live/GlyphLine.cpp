#include "GlyphLine.h"

#include <QRect>

namespace {
// Two premultiplied pixels added channel by channel, each at most 255.
quint32 plus(quint32 d, quint32 s)
{
    // Red and blue, then alpha and green, in 16-bit lanes: a lane's ninth bit is its carry.
    quint32 rb = (d & 0x00ff00ffu) + (s & 0x00ff00ffu);
    quint32 ag = ((d >> 8) & 0x00ff00ffu) + ((s >> 8) & 0x00ff00ffu);
    rb |= ((rb >> 8) & 0x00010001u) * 0xffu;
    ag |= ((ag >> 8) & 0x00010001u) * 0xffu;
    return (rb & 0x00ff00ffu) | ((ag & 0x00ff00ffu) << 8);
}
} // namespace

void GlyphLine::add(QImage &line, const QImage &glyph, QPoint at)
{
    if (line.format() != QImage::Format_ARGB32_Premultiplied || glyph.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    const QRect area = QRect(at, glyph.size()) & line.rect();
    if (area.isEmpty())
        return;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto *dst = reinterpret_cast<quint32 *>(line.scanLine(y)) + area.left();
        const auto *src = reinterpret_cast<const quint32 *>(glyph.constScanLine(y - at.y())) + (area.left() - at.x());
        for (int x = 0; x < area.width(); ++x) {
            // Most pixels are either glyph's alone.
            if (src[x] == 0)
                continue;
            dst[x] = dst[x] == 0 ? src[x] : plus(dst[x], src[x]);
        }
    }
}
