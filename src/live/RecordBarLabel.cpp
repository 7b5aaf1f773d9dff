#include "RecordBarLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

// Characters whose glyph and place do not depend on the characters after them: Latin without
// marks, CJK ideographs and their punctuation, full-width forms.
bool standsAlone(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x20 && u < 0x7F && u != u'&') || (u >= 0xA0 && u < 0x250 && u != 0xAD) || (u >= 0x3000 && u < 0x3040)
        || (u >= 0x4E00 && u < 0xA000) || (u >= 0xFF01 && u < 0xFF5F);
}

bool allStandAlone(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), standsAlone);
}

} // namespace

void RecordBarLabel::setText(const QString &text)
{
    const QString before = QLabel::text();
    if (text == before)
        return;
    const QRect area = changedArea(before, text);
    // QLabel repaints all of it; where less changed, only that part is asked for.
    const bool quiet = area != contentsRect() && updatesEnabled() && isVisible();
    if (quiet)
        setAttribute(Qt::WA_UpdatesDisabled, true);
    QLabel::setText(text);
    if (quiet) {
        setAttribute(Qt::WA_UpdatesDisabled, false);
        update(area);
    }
    m_lastRepaint = area;
}

void RecordBarLabel::paintEvent(QPaintEvent *event)
{
    const QString shown = text();
    // Anything beyond one plain line in a bare label is QLabel's own to draw.
    if (frameShape() != QFrame::NoFrame || margin() != 0 || indent() > 0 || wordWrap() || buddy()
        || textFormat() == Qt::RichText || (textFormat() == Qt::AutoText && Qt::mightBeRichText(shown))
        || textInteractionFlags() & ~Qt::LinksAccessibleByMouse || !pixmap().isNull() || movie()) {
        QLabel::paintEvent(event);
        return;
    }
    if (shown.isEmpty())
        return;
    QPainter painter(this);
    const Qt::LayoutDirection direction = shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    const int flags = int(QStyle::visualAlignment(direction, alignment()))
        | (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
    style()->drawItemText(&painter, contentsRect(), flags, palette(), isEnabled(), shown, foregroundRole());
}

QRect RecordBarLabel::changedArea(const QString &before, const QString &after)
{
    const QRect whole = contentsRect();
    if (!(alignment() & Qt::AlignLeft) || layoutDirection() != Qt::LeftToRight || margin() != 0 || indent() > 0
        || textFormat() == Qt::RichText || (textFormat() == Qt::AutoText && Qt::mightBeRichText(after))
        || !allStandAlone(before) || !allStandAlone(after))
        return whole;
    const auto differ = std::mismatch(before.cbegin(), before.cend(), after.cbegin(), after.cend());
    // The character before the first change may kern with it, and a ligature joins up to
    // three letters: those are drawn again too.
    qsizetype kept = std::max<qsizetype>(0, (differ.first - before.cbegin()) - 1);
    for (int joined = 0; joined < 2 && kept > 0 && after.at(kept - 1).isLetter() && after.at(kept).isLetter(); ++joined)
        --kept;
    if (kept == 0)
        return whole;
    const qreal advance = advanceOf(after.left(kept));
    const int left = int(std::floor(advance - m_reach));
    if (left <= 0)
        return whole;
    return QRect(whole.left() + left, whole.top(), whole.width() - left, whole.height());
}

qreal RecordBarLabel::advanceOf(const QString &head)
{
    if (!m_measured || font() != m_headFont) {
        m_measured = true;
        m_headFont = font();
        m_head.clear();
        // A glyph's ink may reach left of its place by its bearing; a pixel more for rounding.
        m_reach = std::max<qreal>(0, -QFontMetricsF(m_headFont).minLeftBearing()) + 1;
    }
    if (head != m_head || m_head.isNull()) {
        m_head = head;
        m_headAdvance = QFontMetricsF(m_headFont).horizontalAdvance(head);
    }
    return m_headAdvance;
}
