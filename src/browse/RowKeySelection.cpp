/*
 * Remembers the selected row by its id and turns key presses on the list into calls of the hooks.
 * Row numbers are looked up afresh from that id whenever they are needed, so a key still reaches
 * the right row after others were added or removed. The drawn selection does not follow by itself:
 * refresh() has to run after the list changed.
 */
#include "RowKeySelection.h"

#include "Alert.h"
#include "BrowseText.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QPointer>

RowKeySelection::RowKeySelection(QAbstractScrollArea *list, Hooks hooks)
    : QObject(list), m_list(list), m_hooks(std::move(hooks))
{
    list->setFocusPolicy(Qt::StrongFocus);
    list->installEventFilter(this);
}

int RowKeySelection::selectedRow() const
{
    if (!m_selected)
        return -1;
    const int n = m_hooks.rowCount();
    for (int row = 0; row < n; ++row) {
        const std::optional<Row> r = m_hooks.identify(row);
        if (r && r->id == *m_selected)
            return row;
    }
    return -1;
}

void RowKeySelection::select(int row)
{
    const std::optional<Row> r = row >= 0 ? m_hooks.identify(row) : std::nullopt;
    if (r)
        m_selected = r->id;
    else
        m_selected.reset();
    // Called for a failed lookup too: -1 takes the old highlight away together with the forgotten
    // id.
    m_hooks.show(r ? row : -1);
}

void RowKeySelection::clear()
{
    select(-1);
}

void RowKeySelection::refresh()
{
    // When the id is gone, selectedRow() gives -1 and select(-1) forgets it.
    select(selectedRow());
}

void RowKeySelection::askToRemove()
{
    const int row = selectedRow();
    const std::optional<Row> r = row >= 0 ? m_hooks.identify(row) : std::nullopt;
    if (!r)
        return;
    m_hooks.show(row); // in sight while the question is up
    const qint64 id = r->id;
    Alert::confirm(0, localized("Delete_Row_Question").arg(r->name), localized("Delete_Title"), localized("Cancel_Title"),
                   [self = QPointer(this), id](int index) {
                       // The answer is for the row that was named, wherever it is now.
                       if (!self || index != 1 || self->m_selected != id)
                           return;
                       const int now = self->selectedRow();
                       if (now < 0)
                           return;
                       // The row number is taken first, because clear() drops the id that
                       // selectedRow() searches for.
                       self->clear();
                       self->m_hooks.remove(now);
                   });
}

bool RowKeySelection::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_list)
        return false;
    if (event->type() == QEvent::Hide) {
        clear();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // The keypad modifier is not in this mask, so the keypad's Enter still opens a row.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const int n = m_hooks.rowCount();
    const int row = selectedRow();
    switch (key->key()) {
    case Qt::Key_Down:
        // With 5 rows, Down goes from none to 0 and from 3 to 4, then stays at 4. The key is
        // consumed even for an empty list.
        if (n > 0)
            select(row < 0 ? 0 : qMin(row + 1, n - 1));
        return true;
    case Qt::Key_Up:
        if (n > 0)
            select(row < 0 ? n - 1 : qMax(row - 1, 0));
        return true;
    case Qt::Key_Home:
        if (n > 0)
            select(0);
        return true;
    case Qt::Key_End:
        if (n > 0)
            select(n - 1);
        return true;
    case Qt::Key_Escape:
        // With nothing selected, Escape is passed on so that it keeps its usual effect.
        if (row < 0)
            return false;
        clear();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (row >= 0 && m_hooks.open)
            m_hooks.open(row);
        return true;
    case Qt::Key_Delete:
        askToRemove();
        return true;
    case Qt::Key_Backspace:
        return true; // never deletes: it is too easily pressed meaning "back"
    default:
        return false;
    }
}
