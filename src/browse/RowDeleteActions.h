#pragma once

#include <QObject>
#include <QPoint>

#include <functional>

class QAction;
class QMenu;
class QWidget;

// The desktop's ways to delete a list row, beside the swipe and its delete button: the
// row's context menu ("Delete") and the Delete or Backspace key. `rowAt` maps a point of the
// target (the viewport's, for a scroll area) to a row, -1 for none; a key acts on
// `currentRow`. Lives as long as the target.
class RowDeleteActions : public QObject
{
public:
    using RowAt = std::function<int(const QPoint &)>;
    using CurrentRow = std::function<int()>;
    using Remove = std::function<void(int row)>;
    // Runs a context menu and returns the chosen action (tests answer it instead).
    using MenuRunner = std::function<QAction *(QMenu &menu, const QPoint &globalPos)>;

    RowDeleteActions(QWidget *target, RowAt rowAt, CurrentRow currentRow, Remove remove);
    // One widget that is one row.
    static RowDeleteActions *forRow(QWidget *row, int index, Remove remove);

    static void setMenuRunner(MenuRunner runner);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void menuAt(const QPoint &pos);

    QWidget *m_target;
    RowAt m_rowAt;
    CurrentRow m_currentRow;
    Remove m_remove;
};
