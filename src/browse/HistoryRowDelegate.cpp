/*
 * Draws a list row straight from model roles and the shared list state, with no widget per row.
 * The static rectangles and the name font take only the layout flag, so code outside painting can
 * ask for the same geometry. The view's state decides the layout and, through backgroundFor, the
 * picture. The pressed and selected rows are plain numbers that the setters store without asking
 * for a repaint, so the caller has to update the view.
 */
#include "HistoryRowDelegate.h"

#include "AppStyle.h"
#include "FittedFont.h"
#include "HistoryListModel.h"
#include "HistoryListState.h"
#include "LiveSupport.h"

#include <QPainter>

// The state is kept as a bare pointer and used without a check, so it must not be null and must
// outlive the delegate.
HistoryRowDelegate::HistoryRowDelegate(const HistoryListState *state, QObject *parent)
    : QStyledItemDelegate(parent), m_state(state)
{
}

QRect HistoryRowDelegate::deleteRect(bool compareLayout)
{
    return compareLayout ? QRect(289, 17, 44, 42) : QRect(272, 17, 44, 42);
}

QRect HistoryRowDelegate::nameRect(bool compareLayout)
{
    return QRect(compareLayout ? 72 : 55, 11, 145, 24);
}

QRect HistoryRowDelegate::countRect(bool compareLayout)
{
    // QRect::right() is the last pixel inside: in the normal layout 55 + 145 - 1 = 199, so the
    // count covers 204 to 256 and ends before the delete button at 272.
    return QRect(nameRect(compareLayout).right() + 5, 14, 53, 18);
}

QFont HistoryRowDelegate::nameFont(const QFont &base, const QString &name, bool compareLayout)
{
    return fittedFont(base, name, 20, 13, nameRect(compareLayout).width());
}

QString HistoryRowDelegate::backgroundFor(int row, int32_t id) const
{
    // The order of the tests is the precedence: a revealed row keeps its picture even while
    // pressed. The reveal state numbers rows from 100, so row 3 is asked for as 103.
    if (m_state->reveal().isRevealed(row + 100))
        return QStringLiteral("History_Record_Bg2");
    // The pressed look is held back in compare mode and while a delete cell is out.
    if (row == m_pressedRow && !m_state->isCompareStatus() && !m_state->reveal().isDelCellStatus())
        return QStringLiteral("History_Record_Bg11");
    if (m_state->isCompareStatus())
        return m_state->isSelected(id) ? QStringLiteral("History_Record_Bg4") : QStringLiteral("History_Record_Bg3");
    return QStringLiteral("History_Record_Bg1");
}

QSize HistoryRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return {320, RowHeight};
}

void HistoryRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect r = option.rect;
    const int32_t id = index.data(HistoryListModel::IdRole).toInt();
    const QPixmap bg = LiveSupport::image(backgroundFor(index.row(), id));
    p->save();
    // From here all coordinates are relative to the row, as the static rectangles are; the save
    // and restore around the drawing keep the shift, pens and fonts from leaking into the next
    // row.
    p->translate(r.topLeft());
    if (!bg.isNull())
        p->drawPixmap(QRect(0, 0, 320, RowHeight), bg);
    else
        p->fillRect(QRect(0, 0, 320, RowHeight), AppStyle::color(AppStyle::Raised));

    // The same 17 pixels separate the two layouts in deleteRect and nameRect (72 - 55), so the
    // three have to change together.
    const int dx = m_state->isCompareStatus() ? 17 : 0;
    const QColor text = AppStyle::color(AppStyle::Text);

    // The record type shrinks to fit its 34-point button. The name takes the room up to the
    // delete button, with the count after it: an 8-character name fits whole.
    const QString type = index.data(HistoryListModel::TypeRole).toString();
    const QRect typeRect(14 + dx, 6, 34, 64);
    p->setFont(fittedFont(option.font, type, 16, 8, typeRect.width() - 2));
    p->setPen(text);
    p->drawText(typeRect, Qt::AlignCenter, type);

    const QString name = index.data(HistoryListModel::NameRole).toString();
    const QRect nameRect = HistoryRowDelegate::nameRect(m_state->isCompareStatus());
    const QFont nameFont = HistoryRowDelegate::nameFont(option.font, name, m_state->isCompareStatus());
    p->setFont(nameFont);
    p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, fittedText(nameFont, name, nameRect.width()));

    // A count of any size shows whole: "(1000000)" is drawn smaller, not cut.
    const QString count = index.data(HistoryListModel::CountRole).toString();
    const QRect countRect = HistoryRowDelegate::countRect(m_state->isCompareStatus());
    p->setFont(fittedFont(option.font, count, 14, 9, countRect.width()));
    p->drawText(countRect, Qt::AlignCenter, fittedText(p->font(), count, countRect.width()));
    QFont smallFont = option.font;
    smallFont.setPixelSize(14);
    p->setFont(smallFont);
    // A recording that waits for the store says so where a stored one shows its date.
    const bool waiting = index.data(HistoryListModel::WaitingRole).toBool();
    p->setPen(AppStyle::color(waiting ? AppStyle::Accent : AppStyle::Caption));
    p->drawText(QRect(55 + dx, 41, 213, 18), Qt::AlignLeft | Qt::AlignVCenter,
                index.data(HistoryListModel::DateRole).toString());
    if (index.row() == m_selectedRow) {
        p->setPen(QPen(AppStyle::color(AppStyle::Accent), 3));
        p->setBrush(Qt::NoBrush);
        // A 3 pixel pen reaches 1.5 to each side of its line, so the inset puts the frame's outer
        // edge exactly on the row's, from 0 to 1.5 + 317 + 1.5 = 320.
        p->drawRect(QRectF(1.5, 1.5, 317, RowHeight - 3));
    }
    p->restore();
}
