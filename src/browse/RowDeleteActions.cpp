#include "RowDeleteActions.h"

#include "BrowseText.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>

namespace {
RowDeleteActions::MenuRunner &menuRunner()
{
    static RowDeleteActions::MenuRunner runner;
    return runner;
}
} // namespace

RowDeleteActions::RowDeleteActions(QWidget *target, RowAt rowAt, CurrentRow currentRow, Remove remove)
    : QObject(target), m_target(target), m_rowAt(std::move(rowAt)), m_currentRow(std::move(currentRow)),
      m_remove(std::move(remove))
{
    // A click gives the row (or list) the focus, so the Delete key reaches it.
    if (target->focusPolicy() == Qt::NoFocus || target->focusPolicy() == Qt::TabFocus)
        target->setFocusPolicy(Qt::StrongFocus);
    target->setContextMenuPolicy(Qt::CustomContextMenu);
    target->installEventFilter(this);
    connect(target, &QWidget::customContextMenuRequested, this, &RowDeleteActions::menuAt);
}

RowDeleteActions *RowDeleteActions::forRow(QWidget *row, int index, Remove remove)
{
    return new RowDeleteActions(
        row, [index](const QPoint &) { return index; }, [index] { return index; }, std::move(remove));
}

void RowDeleteActions::setMenuRunner(MenuRunner runner)
{
    menuRunner() = std::move(runner);
}

void RowDeleteActions::menuAt(const QPoint &pos)
{
    const int row = m_rowAt(pos);
    if (row < 0)
        return;
    auto *area = qobject_cast<QAbstractScrollArea *>(m_target);
    const QPoint global = (area ? area->viewport() : m_target)->mapToGlobal(pos);
    QMenu menu(m_target);
    QAction *remove = menu.addAction(localized("Delete_Title"));
    QAction *chosen = menuRunner() ? menuRunner()(menu, global) : menu.exec(global);
    if (chosen == remove)
        m_remove(row);
}

bool RowDeleteActions::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            const int row = m_currentRow();
            if (row >= 0)
                m_remove(row);
            return true;
        }
    }
    return false;
}
