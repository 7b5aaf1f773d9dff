#pragma once

#include <QStyledItemDelegate>

// Draws a cell's text in a smaller font when it would not fit its column, down to
// `smallest` pixels, so short names show whole instead of as "Pump …".
class ShrinkToFitDelegate : public QStyledItemDelegate
{
public:
    ShrinkToFitDelegate(int smallest, QObject *parent);

    // The pixel size that `text` is drawn at in a cell `width` wide, starting from `font`.
    static int fittedPixelSize(const QFont &font, const QString &text, int width, int smallest);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    int m_smallest;
};
