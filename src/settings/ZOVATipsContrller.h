/*
 * Declares the list screen of tips. The titles and the list widget exist once viewDidLoad has run,
 * the widget pointer being null before; a click or a direct didSelectRow call opens a topic.
 */
#pragma once

#include "ZOVARootController.h"

class QListWidget;

// The tips list: four topics, each pushing its tip content.
class ZOVATipsContrller : public ZOVARootController
{
    Q_OBJECT
public:
    explicit ZOVATipsContrller(QWidget *parent = nullptr);

    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) override { return orientation == 1; }

    QStringList titleArray() const { return m_titleArray; }
    QListWidget *tipsTableView() const { return m_tipsTableView; }
    void didSelectRow(int row);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QStringList m_titleArray;
    QListWidget *m_tipsTableView = nullptr;
};
