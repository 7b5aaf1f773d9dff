/*
 * Declares a page that shows one fixed text, with a flag for the screen height.
 */
#pragma once

#include "ZOVARootController.h"

class QTextBrowser;

// The legal statement, read-only.
class CopyAndStatementViewController : public ZOVARootController
{
    Q_OBJECT
public:
    explicit CopyAndStatementViewController(bool tall = true, QWidget *parent = nullptr);

    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) override { return orientation == 1; }
    QTextBrowser *contentTextView() const { return m_contentTextView; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_tall;
    // Null until viewDidLoad() has run, and so is what contentTextView() returns; owned by this
    // widget as its parent.
    QTextBrowser *m_contentTextView = nullptr;
};
