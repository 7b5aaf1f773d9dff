/*
 * Builds a page with a back button and one borderless text box holding the localized statement.
 * The height chosen at construction is applied when the view loads, and the navigation bar follows
 * each resize.
 */
#include "CopyAndStatementViewController.h"

#include "I18NDriver.h"
#include "PageBackground.h"
#include "ZOVANavigationBar.h"
#include "DarkLook.h"

#include <QTextBrowser>

CopyAndStatementViewController::CopyAndStatementViewController(bool tall, QWidget *parent)
    : ZOVARootController(QStringLiteral("CopyAndStatementViewController"), parent), m_tall(tall)
{
}

void CopyAndStatementViewController::viewDidLoad()
{
    fillPageBackground(this);
    I18NDriver &driver = I18NDriver::defaultDriver();
    initLeftButtonItem(driver.getString(QStringLiteral("Back_Title")), [this] { popViewController(); });
    m_contentTextView = new QTextBrowser(this);
    m_contentTextView->setFrameShape(QFrame::NoFrame);
    // A click on a link must not make the browser load it and replace the statement.
    m_contentTextView->setOpenLinks(false);
    // Plain text, so any markup characters in the string are shown as they stand.
    m_contentTextView->setPlainText(driver.getString(QStringLiteral("Copy_Right_Content")));
    m_contentTextView->setStyleSheet(QStringLiteral("QTextBrowser { background: %1; color: %2; font-size: 14px; }").arg(DarkLook::Page, DarkLook::Text));
    // (20, 44, 280, 440) on the tall screen; the short one keeps the same margins.
    m_contentTextView->setGeometry(20, 44, 280, m_tall ? 440 : 352);
}

void CopyAndStatementViewController::resizeEvent(QResizeEvent *event)
{
    ZOVARootController::resizeEvent(event);
    // Set after the base handler, so this full-width geometry is the one that stays.
    navigationBar()->setGeometry(0, 0, width(), ZOVANavigationBar::Height);
}
