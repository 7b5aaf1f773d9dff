#include "ZOVATipContentController.h"

#include "I18NDriver.h"
#include "PageBackground.h"
#include "TipsModel.h"
#include "ZOVANavigationBar.h"
#include "DarkLook.h"

#include <QEvent>
#include <QLabel>
#include <QListWidget>

ZOVATipContentController::ZOVATipContentController(QWidget *parent)
    : ZOVARootController(QStringLiteral("ZOVATipContentController"), parent)
{
}

void ZOVATipContentController::viewDidLoad()
{
    fillPageBackground(this);
    I18NDriver &driver = I18NDriver::defaultDriver();
    initLeftButtonItem(driver.getString(QStringLiteral("Back_Title")), [this] { popViewController(); });
    m_tableSourceArray = TipsModel::lines(m_cellIndex, driver.getCurrentLanguage());

    m_contentTableView = new QListWidget(this);
    m_contentTableView->setFrameShape(QFrame::NoFrame);
    m_contentTableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_contentTableView->setFocusPolicy(Qt::NoFocus);
    m_contentTableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_contentTableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_contentTableView->setStyleSheet(QStringLiteral("QListWidget { background: %1; }").arg(DarkLook::Page));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(15);
    for (const QString &line : std::as_const(m_tableSourceArray)) {
        auto *item = new QListWidgetItem(m_contentTableView);
        item->setSizeHint(QSize(300, 100));
        auto *label = new QLabel(line);
        label->setFont(font);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Half the gap above and below each paragraph: every two are the same distance apart.
        label->setContentsMargins(15, ParagraphGap / 2, 15, ParagraphGap / 2);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(DarkLook::Text));
        m_contentTableView->setItemWidget(item, label);
    }
    // Rows are fitted to the width they get, which is known only once the list is laid out
    // (and changes when its scroll bar comes or goes).
    m_contentTableView->viewport()->installEventFilter(this);
    fitRows();
}

bool ZOVATipContentController::eventFilter(QObject *watched, QEvent *event)
{
    if (m_contentTableView && watched == m_contentTableView->viewport() && event->type() == QEvent::Resize)
        fitRows();
    return ZOVARootController::eventFilter(watched, event);
}

void ZOVATipContentController::fitRows()
{
    // A row is as high as its whole text, with the same gap whatever its length.
    const int width = m_contentTableView->viewport()->width();
    for (int row = 0; row < m_contentTableView->count(); ++row) {
        QListWidgetItem *item = m_contentTableView->item(row);
        const auto *label = static_cast<QLabel *>(m_contentTableView->itemWidget(item));
        item->setSizeHint(QSize(width, label->heightForWidth(width)));
    }
}

void ZOVATipContentController::resizeEvent(QResizeEvent *event)
{
    ZOVARootController::resizeEvent(event);
    navigationBar()->setGeometry(0, 0, width(), ZOVANavigationBar::Height);
    if (m_contentTableView)
        m_contentTableView->setGeometry(0, ZOVANavigationBar::Height, width(), height() - ZOVANavigationBar::Height);
}
