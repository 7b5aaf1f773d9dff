#include "PageFailureView.h"

#include "AppStyle.h"

PageFailureView::PageFailureView(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setObjectName(QStringLiteral("pageFailure"));
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setMargin(20);
    // In the app's own dark look: a failure is the app speaking, not the service's page.
    setStyleSheet(QStringLiteral("#pageFailure { color: %1; background: %2; font-size: 15px; }")
                      .arg(AppStyle::css(AppStyle::Text), AppStyle::css(AppStyle::Page)));
    hide();
}

void PageFailureView::showOver(const QWidget *page)
{
    setGeometry(page->geometry());
    show();
    raise();
}
