#include "FitLabel.h"

#include <QFontMetricsF>

namespace {
constexpr int kMinPixelSize = 6;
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
    QFont f = font();
    f.setPixelSize(m_basePixelSize);
    if (m_shrink && width() > 0) {
        while (f.pixelSize() > kMinPixelSize && QFontMetricsF(f).horizontalAdvance(text()) > width())
            f.setPixelSize(f.pixelSize() - 1);
    }
    if (f != font())
        setFont(f);
}
