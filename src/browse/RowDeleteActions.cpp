/*
 * Turns a context-menu request on a widget into a menu with one delete entry and hands the chosen
 * row to the remove callback. The row is worked out from the point before the menu opens, so a
 * request that hits no row shows nothing.
 */
#include "RowDeleteActions.h"

#include "BrowseText.h"

#include <QAbstractScrollArea>
#include <QMenu>
#include <QWidget>

namespace {
RowDeleteActions::MenuRunner &menuRunner()
{
    static RowDeleteActions::MenuRunner runner;
    return runner;
}
} // namespace

RowDeleteActions::RowDeleteActions(QWidget *target, RowAt rowAt, Remove remove)
    : QObject(target), m_target(target), m_rowAt(std::move(rowAt)), m_remove(std::move(remove))
{
    target->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(target, &QWidget::customContextMenuRequested, this, &RowDeleteActions::menuAt);
}

RowDeleteActions *RowDeleteActions::forRow(QWidget *row, int index, Remove remove)
{
    return new RowDeleteActions(row, [index](const QPoint &) { return index; }, std::move(remove));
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
    // A scroll area reports the point in its viewport's coordinates, so the viewport has to do the
    // mapping or the menu would open offset.
    const QPoint global = (area ? area->viewport() : m_target)->mapToGlobal(pos);
    QMenu menu(m_target);
    QAction *remove = menu.addAction(localized("Delete_Title"));
    QAction *chosen = menuRunner() ? menuRunner()(menu, global) : menu.exec(global);
    // A dismissed menu returns null, which never equals the added action.
    if (chosen == remove)
        m_remove(row);
}
