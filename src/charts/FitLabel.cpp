#include "FitLabel.h"

#include "FittedFont.h"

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
    m_fullText = text;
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
    QString shown = m_fullText;
    if (m_shrink && width() > 0) {
        const int room = contentsRect().width();
        f = fittedFont(f, m_fullText, m_basePixelSize, SmallestTextPixelSize, room);
        shown = fittedText(f, m_fullText, room);
    }
    if (f != font())
        setFont(f);
    if (shown != text())
        QLabel::setText(shown);
}
