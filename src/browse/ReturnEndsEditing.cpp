/*
 * Filters a field's key presses so that Return or the keypad's Enter takes the focus away and then
 * emits editingEnded; other events pass through.
 */
#include "ReturnEndsEditing.h"

#include <QKeyEvent>
#include <QWidget>

void ReturnEndsEditing::install(QWidget *field)
{
    field->installEventFilter(new ReturnEndsEditing(field));
}

bool ReturnEndsEditing::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    if (auto *w = qobject_cast<QWidget *>(watched))
        w->clearFocus();
    emit editingEnded();
    // Consumes the key, so the field itself never handles it.
    return true;
}
