#pragma once

#include "RowKeySelection.h"

#include <QScrollArea>

#include <functional>
#include <vector>

class ZOVAEngineerTableViewCell;

// The scrolling column of 77-point rows shared by the Projects list and a project's
// record list. Rows are made as the count grows and removed (later, since one of them
// may be handling its own button) as it shrinks.
class ZOVAEngineerRowList : public QScrollArea
{
    Q_OBJECT
public:
    using RowAdded = std::function<void(ZOVAEngineerTableViewCell *cell, int row)>;

    ZOVAEngineerRowList(bool withSwipe, QWidget *parent);

    // Makes exactly `count` rows; `added` wires each new one.
    void setRowCount(int count, const RowAdded &added);
    int rowCount() const { return int(m_cells.size()); }
    ZOVAEngineerTableViewCell *cellAt(int row) const;
    // Draws `row` selected (-1: none) and scrolls it into sight.
    void setSelectedRow(int row);
    // The keyboard's selection over these rows (owned by the list).
    RowKeySelection *selectByKeys(std::function<std::optional<RowKeySelection::Row>(int row)> identify,
                                  std::function<void(int row)> open, std::function<void(int row)> remove);

private:
    bool m_withSwipe;
    QWidget *m_rows;
    std::vector<ZOVAEngineerTableViewCell *> m_cells;
};
