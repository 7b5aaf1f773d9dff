#include "GlyphLine.h"

#include <QRect>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
    // Rows are stepped through by hand: asking the picture for each row costs more than adding it.
    const qsizetype dstStride = line.bytesPerLine() / 4, srcStride = glyph.bytesPerLine() / 4;
    quint32 *dstRow = reinterpret_cast<quint32 *>(line.bits()) + area.top() * dstStride + area.left();
    const quint32 *srcRow = reinterpret_cast<const quint32 *>(glyph.constBits()) + (area.top() - at.y()) * srcStride
                            + (area.left() - at.x());
    for (int row = 0; row < area.height(); ++row, dstRow += dstStride, srcRow += srcStride) {
        quint32 *dst = dstRow;
        const quint32 *src = srcRow;
        int x = 0;
#ifdef __SSE2__
        // Four pixels at once: a saturating add of bytes is the same sum.
        for (; x + 4 <= area.width(); x += 4) {
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst + x));
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + x));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + x), _mm_adds_epu8(d, s));
        }
#endif
        for (; x < area.width(); ++x)
            dst[x] = plus(dst[x], src[x]);
    }
}
