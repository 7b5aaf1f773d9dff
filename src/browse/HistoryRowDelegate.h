#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>

class HistoryListState;

// Paints a History row (320 x 77) from its background picture, which tells normal,
// revealed, compare-unselected and compare-selected apart, with the record type, name,
// count and date in the normal or the compare layout.
class HistoryRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int RowHeight = 77;

    HistoryRowDelegate(const HistoryListState *state, QObject *parent = nullptr);

    // The delete button of a row, in row coordinates.
    static QRect deleteRect(bool compareLayout);
    // The name label, in row coordinates, and the size its text is drawn at to fit it.
    static QRect nameRect(bool compareLayout);
    static QFont nameFont(const QFont &base, const QString &name, bool compareLayout);
    // The reading count beside the name, in row coordinates.
    static QRect countRect(bool compareLayout);
    // The background picture name of a row.
    QString backgroundFor(int row, int32_t id) const;
    // The row under a press (its highlighted look); -1 for none.
    void setPressedRow(int row) { m_pressedRow = row; }
    // The row the keyboard selected (framed in the accent colour); -1 for none.
    void setSelectedRow(int row) { m_selectedRow = row; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    const HistoryListState *m_state;
    int m_pressedRow = -1;
    int m_selectedRow = -1;
};
