#pragma once

#include "UIPlaceHolderTextView.h"

// The composer's text view: Return (or a paste of one newline) ends editing instead of
// adding a line; longer pastes keep their line breaks.
class ShareComposerTextView : public UIPlaceHolderTextView
{
    Q_OBJECT
public:
    using UIPlaceHolderTextView::UIPlaceHolderTextView;

signals:
    void editingEnded();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    void endEditing();
};
