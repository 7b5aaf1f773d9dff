#pragma once

#include <QStyledItemDelegate>

// Draws a cell's text by the fitting rule of FittedFont.h: smaller when it would not fit its
// column, down to `smallest` pixels (never under 9), then elided in the middle with its "_n"
// kept, so short names show whole and long ones stay told apart.
class ShrinkToFitDelegate : public QStyledItemDelegate
{
public:
    ShrinkToFitDelegate(int smallest, QObject *parent);

    // The pixel size that `text` is drawn at in a cell `width` wide, starting from `font`.
    static int fittedPixelSize(const QFont &font, const QString &text, int width, int smallest);
    // The font and text a cell of `index` is drawn with (`option` holds its rectangle).
    void fitOption(QStyleOptionViewItem *option, const QModelIndex &index) const { initStyleOption(option, index); }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    int m_smallest;
};
