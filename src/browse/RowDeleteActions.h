#pragma once

#include <QObject>
#include <QPoint>

#include <functional>

class QAction;
class QMenu;
class QWidget;

// The desktop's way to delete a list row beside the swipe and its delete button: the row's
// context menu ("Delete"). `rowAt` maps a point of the target (the viewport's, for a scroll
// area) to a row, -1 for none. Keys are RowKeySelection's. Lives as long as the target.
class RowDeleteActions : public QObject
{
public:
    using RowAt = std::function<int(const QPoint &)>;
    using Remove = std::function<void(int row)>;
    // Runs a context menu and returns the chosen action (tests answer it instead).
    using MenuRunner = std::function<QAction *(QMenu &menu, const QPoint &globalPos)>;

    RowDeleteActions(QWidget *target, RowAt rowAt, Remove remove);
    // One widget that is one row.
    static RowDeleteActions *forRow(QWidget *row, int index, Remove remove);

    static void setMenuRunner(MenuRunner runner);

private:
    void menuAt(const QPoint &pos);

    QWidget *m_target;
    RowAt m_rowAt;
    Remove m_remove;
};
