/*
 * Adjusts each cell's style option before it is painted, first shrinking the font to the column
 * and then shortening the text if needed.
 */
#include "ShrinkToFitDelegate.h"

#include "FittedFont.h"

namespace {
// The item's own padding and margins take a few pixels of the column.
constexpr int kPadding = 6;
} // namespace

ShrinkToFitDelegate::ShrinkToFitDelegate(int smallest, QObject *parent)
    : QStyledItemDelegate(parent), m_smallest(smallest)
{
}

int ShrinkToFitDelegate::fittedPixelSize(const QFont &font, const QString &text, int width, int smallest)
{
    // pixelSize() is -1 for a font set in points, so points are converted at 4/3: 9 pt becomes 12
    // px.
    const int size = font.pixelSize() > 0 ? font.pixelSize() : qRound(font.pointSizeF() * 4 / 3);
    return fittedFont(font, text, size, smallest, width - kPadding).pixelSize();
}

void ShrinkToFitDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->text.isEmpty())
        return;
    option->font.setPixelSize(fittedPixelSize(option->font, option->text, option->rect.width(), m_smallest));
    // The base class filled the metrics for the unshrunk font.
    option->fontMetrics = QFontMetrics(option->font);
    option->text = fittedText(option->font, option->text, option->rect.width() - kPadding);
    // The text is already shortened, so the style must not elide it again.
    option->textElideMode = Qt::ElideNone;
}
