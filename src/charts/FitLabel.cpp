#include "FitLabel.h"

#include "FittedFont.h"

namespace {
constexpr qsizetype FittedTexts = 256;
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
    // with no resize event) can ask for another fit, and that is looked up, not measured.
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
    if (m_shrink && width() > 0 && !m_fullText.isEmpty()) {
        const Fitted fitted = fittedFor(m_fullText);
        f.setPixelSize(fitted.pixelSize);
        shown = fitted.shown;
    }
    if (f != font())
        setFont(f);
    if (shown != text())
        QLabel::setText(shown);
}

FitLabel::Fitted FitLabel::fittedFor(const QString &text)
{
    QFont base = font();
    base.setPixelSize(m_basePixelSize);
    const int room = contentsRect().width();
    if (base != m_fittedFont)
        m_advances.clear();
    if (room != m_fittedWidth || base != m_fittedFont || m_fitted.size() >= FittedTexts) {
        m_fitted.clear();
        m_fittedWidth = room;
        m_fittedFont = base;
    }
    if (const auto known = m_fitted.constFind(text); known != m_fitted.constEnd())
        return *known;
    // Most texts fit whole at the base size: measured once for that, not again by each rule.
    Fitted fitted;
    if (m_basePixelSize >= SmallestTextPixelSize
        && (fitsSurely(base, text, room) || QFontMetricsF(base).horizontalAdvance(text) <= room)) {
        fitted = Fitted{m_basePixelSize, text};
    } else {
        const QFont f = fittedFont(base, text, m_basePixelSize, SmallestTextPixelSize, room);
        fitted = Fitted{f.pixelSize(), fittedText(f, text, room)};
    }
    m_fitted.insert(text, fitted);
    return fitted;
}

bool FitLabel::fitsSurely(const QFont &base, const QString &text, int room)
{
    // A new reading's name ("Name_n") is new each time, and laying it out to measure it cost
    // more than the rest of its way. The sum of its letters' own widths, with room to spare
    // for any pair the font spaces wider, is known without that. Only simple letters are
    // summed: others join, combine or vanish when laid out.
    const qreal spare = 0.125 * base.pixelSize();
    qreal width = 0;
    for (const QChar c : text) {
        if (c.unicode() >= 0x250 || c.unicode() == 0xad || c.category() == QChar::Other_Control)
            return false;
        auto known = m_advances.constFind(c.unicode());
        if (known == m_advances.constEnd())
            known = m_advances.insert(c.unicode(), QFontMetricsF(base).horizontalAdvance(c));
        width += *known + spare;
        if (width > room)
            return false;
    }
    return true;
}
