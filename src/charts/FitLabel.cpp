#include "FitLabel.h"

#include <QFontMetricsF>

#include <algorithm>

namespace {
constexpr int kMinPixelSize = 6;
constexpr qsizetype kFittedTexts = 256;
}

FitLabel::FitLabel(int pixelSize, bool shrinkToFit, QWidget *parent)
    : QLabel(parent), m_basePixelSize(pixelSize), m_shrink(shrinkToFit)
{
    QFont f = font();
    f.setPixelSize(pixelSize);
    setFont(f);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void FitLabel::setText(const QString &text)
{
    // The same text again keeps its layout; only a width changed meanwhile (while hidden,
    // with no resize event) can ask for another size, and that is looked up, not measured.
    if (text == QLabel::text()) {
        fit();
        return;
    }
    QLabel::setText(text);
    fit();
}

int FitLabel::currentPixelSize() const
{
    return font().pixelSize();
}

void FitLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}

void FitLabel::fit()
{
    const int size = m_shrink && width() > 0 && !text().isEmpty() ? fittedPixelSize(text()) : m_basePixelSize;
    if (font().pixelSize() == size)
        return;
    QFont f = font();
    f.setPixelSize(size);
    setFont(f);
}

int FitLabel::fittedPixelSize(const QString &text)
{
    QFont f = font();
    f.setPixelSize(m_basePixelSize);
    if (width() != m_fittedWidth || f != m_fittedFont || m_fitted.size() >= kFittedTexts) {
        m_fitted.clear();
        m_fittedWidth = width();
        m_fittedFont = f;
    }
    if (const auto known = m_fitted.constFind(text); known != m_fitted.constEnd())
        return *known;
    const auto advance = [&](int pixelSize) {
        f.setPixelSize(pixelSize);
        return QFontMetricsF(f).horizontalAdvance(text);
    };
    int size = m_basePixelSize;
    if (const qreal full = advance(size); full > width()) {
        // Widths grow about in step with the size: start from that guess, then settle on the
        // largest size that fits, a step or two away.
        size = std::clamp(int(size * width() / full), kMinPixelSize, m_basePixelSize);
        while (size > kMinPixelSize && advance(size) > width())
            --size;
        while (size < m_basePixelSize && advance(size + 1) <= width())
            ++size;
    }
    m_fitted.insert(text, size);
    return size;
}
