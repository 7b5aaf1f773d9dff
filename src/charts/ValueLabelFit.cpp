/*
 * Finds the pixel size at which the widest label fits the room, by stepping the font down one
 * pixel at a time. The cached and the fresh variant share that loop and differ only in how a label
 * is measured. The cached one also remembers the last label list, so asking again with the same
 * font and labels measures nothing.
 */
#include "ValueLabelFit.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace {

// Labels wider than the room are set smaller; measured by `widthOf(font, label)`.
template<typename Width>
int fit(const QFont &base, const QStringList &labels, Width widthOf)
{
    QFont font = base;
    const auto widest = [&labels, &widthOf](const QFont &f) {
        double w = 0;
        for (const QString &label : labels)
            w = std::max(w, widthOf(f, label));
        return w;
    };
    // If the widest label takes 50 at 12 px, 45 at 11 and 41 at 10, the result is 10. At the
    // smallest size the loop stops even if a label is still too wide. A base font set in points
    // has a pixel size of -1, which is returned unchanged.
    while (font.pixelSize() > ValueLabelFit::kSmallest && widest(font) > ValueLabelFit::kRoom)
        font.setPixelSize(font.pixelSize() - 1);
    return font.pixelSize();
}

} // namespace

int ValueLabelFit::freshPixelSize(const QFont &base, const QStringList &labels)
{
    return fit(base, labels, [](const QFont &f, const QString &label) { return QFontMetricsF(f).horizontalAdvance(label); });
}

int ValueLabelFit::pixelSize(const QFont &base, const QStringList &labels)
{
    // The kept widths are keyed by size and label only, so they must be dropped when the base font
    // changes. The limit is tested before measuring, so one call may still grow the table past it.
    if (base != m_base || m_widths.size() > 4096) {
        m_widths.clear();
        m_base = base;
        m_lastSize = 0;
    }
    if (m_lastSize > 0 && labels == m_lastLabels)
        return m_lastSize;
    m_lastSize = fit(base, labels, [this](const QFont &f, const QString &label) { return width(f, label); });
    m_lastLabels = labels;
    return m_lastSize;
}

double ValueLabelFit::width(const QFont &font, const QString &label)
{
    const QPair<int, QString> key(font.pixelSize(), label);
    auto kept = m_widths.constFind(key);
    if (kept == m_widths.constEnd())
        kept = m_widths.insert(key, QFontMetricsF(font).horizontalAdvance(label));
    return *kept;
}

void ValueLabelFit::prepare(const QFont &base, double dpr)
{
    // Once a process for each font and ratio: what it loads stays in the font and glyph caches.
    static QList<QPair<QFont, double>> prepared;
    if (prepared.contains(qMakePair(base, dpr)))
        return;
    prepared.append(qMakePair(base, dpr));
    const QString numbers = QStringLiteral("-0123456789.,eE+");
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = base;
    // The image is thrown away; measuring and drawing are done for what they leave in the caches.
    for (int size = base.pixelSize(); size >= kSmallest && size > 0; --size) {
        font.setPixelSize(size);
        QFontMetricsF(font).horizontalAdvance(numbers);
        p.setFont(font);
        p.drawText(QRectF(0, 0, 120, 16), Qt::AlignLeft | Qt::AlignTop, numbers);
    }
}
