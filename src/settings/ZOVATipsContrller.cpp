/*
 * Shows the tip topics as a list of translated titles and opens a content screen for the row that
 * is clicked. viewDidLoad collects the titles and builds one row widget for each, and the click
 * handler turns the item into its row number for didSelectRow. That number is all the content
 * screen learns about the topic, so the order of TipsModel::titleKeys() decides what opens.
 */
#include "ZOVATipsContrller.h"

#include "I18NDriver.h"
#include "PageBackground.h"
#include "TipsModel.h"
#include "ZOVANavigationBar.h"
#include "ZOVATipContentController.h"
#include "DarkLook.h"

#include <QLabel>
#include <QListWidget>

namespace {
QString tr18(const QString &key)
{
    return I18NDriver::defaultDriver().getString(key);
}
} // namespace

ZOVATipsContrller::ZOVATipsContrller(QWidget *parent) : ZOVARootController(QStringLiteral("ZOVATipsContrller"), parent)
{
}

void ZOVATipsContrller::viewDidLoad()
{
    fillPageBackground(this);
    for (const QString &key : TipsModel::titleKeys())
        m_titleArray << tr18(key);
    initLeftButtonItem(tr18(QStringLiteral("Back_Title")), [this] { popViewController(); });

    m_tipsTableView = new QListWidget(this);
    m_tipsTableView->setFrameShape(QFrame::NoFrame);
    m_tipsTableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tipsTableView->setFocusPolicy(Qt::NoFocus);
    m_tipsTableView->setStyleSheet(QStringLiteral(
        "QListWidget { background: %1; } QListWidget::item { border-bottom: 1px solid %2; color: %3; }"
        "QListWidget::item:selected, QListWidget::item:pressed { background: %4; color: %3; }")
        .arg(DarkLook::Row, DarkLook::Line, DarkLook::Text, DarkLook::Pressed));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(15);
    for (const QString &title : std::as_const(m_titleArray)) {
        auto *item = new QListWidgetItem(m_tipsTableView);
        // An item widget does not set the height of its row, so the hint does; its 50 matches the
        // label heights below.
        item->setSizeHint(QSize(320, 50));
        auto *cell = new QWidget;
        auto *label = new QLabel(title, cell);
        label->setFont(font);
        // The item colour in the list's style sheet does not reach a label inside a row widget, so
        // it is set again here.
        label->setStyleSheet(QStringLiteral("color: %1;").arg(DarkLook::Text));
        label->setGeometry(15, 0, 270, 50);
        auto *disclosure = new QLabel(QStringLiteral("›"), cell);
        disclosure->setGeometry(292, 0, 20, 50);
        disclosure->setStyleSheet(QStringLiteral("color: %1; font-size: 24px;").arg(DarkLook::Muted));
        // Lets clicks on the labels fall through, so that they reach the list and raise
        // itemClicked.
        for (QLabel *l : {label, disclosure})
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_tipsTableView->setItemWidget(item, cell);
    }
    connect(m_tipsTableView, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { didSelectRow(m_tipsTableView->row(item)); });
}

void ZOVATipsContrller::didSelectRow(int row)
{
    auto *content = new ZOVATipContentController;
    content->setTitle(tr18(QStringLiteral("Tips_Title")));
    content->setCellIndex(row);
    pushScreen(content, true);
    // Without this the row would still be highlighted on return; the check covers a call before
    // viewDidLoad.
    if (m_tipsTableView)
        m_tipsTableView->clearSelection();
}

void ZOVATipsContrller::resizeEvent(QResizeEvent *event)
{
    ZOVARootController::resizeEvent(event);
    navigationBar()->setGeometry(0, 0, width(), ZOVANavigationBar::Height);
    // A resize can arrive before viewDidLoad has made the list.
    if (m_tipsTableView)
        m_tipsTableView->setGeometry(0, ZOVANavigationBar::Height, width(), height() - ZOVANavigationBar::Height);
}
