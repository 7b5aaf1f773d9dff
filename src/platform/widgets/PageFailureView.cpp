#include "PageFailureView.h"

#include "AppStyle.h"

PageFailureView::PageFailureView(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setObjectName(QStringLiteral("pageFailure"));
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setMargin(20);
    setStyleSheet(QStringLiteral("#pageFailure { color: %1; background: %2; font-size: 15px; }")
                      .arg(AppStyle::css(AppStyle::OnPaper), AppStyle::css(AppStyle::White)));
    hide();
}

void PageFailureView::showOver(const QWidget *page)
{
    setGeometry(page->geometry());
    show();
    raise();
}
