#include "ShrinkToFitDelegate.h"

#include <QFontMetrics>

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
    QFont f = font;
    int size = f.pixelSize() > 0 ? f.pixelSize() : qRound(f.pointSizeF() * 4 / 3);
    f.setPixelSize(size);
    while (size > smallest && QFontMetrics(f).horizontalAdvance(text) > width - kPadding)
        f.setPixelSize(--size);
    return size;
}

void ShrinkToFitDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->text.isEmpty())
        return;
    option->font.setPixelSize(fittedPixelSize(option->font, option->text, option->rect.width(), m_smallest));
    option->fontMetrics = QFontMetrics(option->font);
}
