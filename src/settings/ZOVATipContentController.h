/*
 * Declares a screen for the text lines of one tip topic, picked by a row index; the lines and the
 * list widget that shows them can be read from outside.
 */
#pragma once

#include "ZOVARootController.h"

class QListWidget;

// The lines of one tip topic, each row as high as its whole text, paragraphs evenly apart.
class ZOVATipContentController : public ZOVARootController
{
    Q_OBJECT
public:
    static constexpr int ParagraphGap = 16;

    explicit ZOVATipContentController(QWidget *parent = nullptr);

    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) override { return orientation == 1; }

    int cellIndex() const { return m_cellIndex; }
    // Only stores the number and refreshes nothing, so the list screen sets it before pushing this
    // one.
    void setCellIndex(int index) { m_cellIndex = index; }
    QStringList tableSourceArray() const { return m_tableSourceArray; }
    QListWidget *contentTableView() const { return m_contentTableView; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitRows();

    int m_cellIndex = 0;
    QStringList m_tableSourceArray;
    QListWidget *m_contentTableView = nullptr;
};
