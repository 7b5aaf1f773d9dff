/*
 * Keeps a column of fixed-height cells in step with a row count, adding and removing at the end
 * only. A cell's index in m_cells is both its row number and its vertical place, so when a middle
 * row's data goes, the remaining cells have to be filled again.
 */
#include "ZOVAEngineerRowList.h"

#include "BrowseStyle.h"
#include "ZOVAEngineerTableViewCell.h"

ZOVAEngineerRowList::ZOVAEngineerRowList(bool withSwipe, QWidget *parent)
    : QScrollArea(parent), m_withSwipe(withSwipe), m_rows(new QWidget)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(AppStyle::resolve(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: @page; }"))
                  + slimScrollBars());
    setWidget(m_rows);
}

ZOVAEngineerTableViewCell *ZOVAEngineerRowList::cellAt(int row) const
{
    return row >= 0 && row < int(m_cells.size()) ? m_cells[row] : nullptr;
}

void ZOVAEngineerRowList::setRowCount(int count, const RowAdded &added)
{
    while (int(m_cells.size()) > count) {
        // The cell leaves m_cells at once, so cellAt no longer returns it while its deletion is
        // pending.
        m_cells.back()->hide();
        m_cells.back()->deleteLater();
        m_cells.pop_back();
    }
    while (int(m_cells.size()) < count) {
        const int row = int(m_cells.size());
        auto *cell = new ZOVAEngineerTableViewCell(m_withSwipe, m_rows);
        cell->move(0, row * ZOVAEngineerTableViewCell::Height);
        // The cell is not in m_cells yet, so `added` must use the pointer it is given; cellAt(row)
        // still returns null here.
        if (added)
            added(cell, row);
        cell->show();
        m_cells.push_back(cell);
    }
    // The scroll range follows this size: 3 rows of 77 make 231.
    m_rows->resize(320, count * ZOVAEngineerTableViewCell::Height);
}

void ZOVAEngineerRowList::setSelectedRow(int row)
{
    for (int r = 0; r < rowCount(); ++r)
        m_cells[r]->setSelected(r == row);
    if (ZOVAEngineerTableViewCell *cell = cellAt(row))
        ensureWidgetVisible(cell, 0, 0);
}

RowKeySelection *ZOVAEngineerRowList::selectByKeys(std::function<std::optional<RowKeySelection::Row>(int row)> identify,
                                                   std::function<void(int row)> open, std::function<void(int row)> remove)
{
    return new RowKeySelection(this, {[this] { return rowCount(); }, std::move(identify),
                                      [this](int row) { setSelectedRow(row); }, std::move(open), std::move(remove)});
}
