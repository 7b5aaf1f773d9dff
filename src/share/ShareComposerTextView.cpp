/*
 * Catches a lone newline, typed or pasted, before the base text view inserts it and ends editing
 * instead.
 */
#include "ShareComposerTextView.h"

#include "ShareComposerModel.h"

#include <QKeyEvent>
#include <QMimeData>

void ShareComposerTextView::endEditing()
{
    // Focus is given up before the signal, so slots connected directly run after clearFocus.
    clearFocus();
    emit editingEnded();
}

void ShareComposerTextView::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !ShareComposerModel::acceptsReplacement(QStringLiteral("\n"))) {
        endEditing();
        return;
    }
    UIPlaceHolderTextView::keyPressEvent(event);
}

void ShareComposerTextView::insertFromMimeData(const QMimeData *source)
{
    // The whole pasted text is compared, so "a\nb" goes on to the base class unchanged.
    if (source && source->hasText() && !ShareComposerModel::acceptsReplacement(source->text())) {
        endEditing();
        return;
    }
    UIPlaceHolderTextView::insertFromMimeData(source);
}
