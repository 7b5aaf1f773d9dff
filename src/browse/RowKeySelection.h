#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QAbstractScrollArea;

// The keyboard's way through a list: Up/Down (and Home/End) select a row, which the list
// draws selected; Return opens it, Escape lets it go, and Delete asks "Delete <name>?"
// before removing it. A key never acts on a row nobody selected: the selection starts
// empty, ends when the list is hidden (a row was opened, another tab shown) and follows
// its row when the list reloads. Backspace deletes nothing. Lives as long as the list.
class RowKeySelection : public QObject
{
    Q_OBJECT
public:
    struct Row
    {
        qint64 id = 0;
        QString name;
    };
    struct Hooks
    {
        std::function<int()> rowCount;
        std::function<std::optional<Row>(int row)> identify;
        std::function<void(int row)> show; // draws `row` selected (-1: none) and scrolls to it
        std::function<void(int row)> open;
        std::function<void(int row)> remove;
    };

    RowKeySelection(QAbstractScrollArea *list, Hooks hooks);

    // The selected row, -1 for none.
    int selectedRow() const;
    void select(int row);
    void clear();
    // Finds the selected row again after the list changed (drops it when it is gone).
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void askToRemove();

    QAbstractScrollArea *m_list;
    Hooks m_hooks;
    std::optional<qint64> m_selected;
};
