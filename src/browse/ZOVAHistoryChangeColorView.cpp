/*
 * Places the parts of one compare legend row at fixed positions inside the given frame. Name,
 * date, button picture and click handling are left to the owner, which reaches the child widgets
 * through the accessors.
 */
#include "ZOVAHistoryChangeColorView.h"

#include "AppStyle.h"
#include "ImageButton.h"
#include "LiveSupport.h"

#include <QLabel>

ZOVAHistoryChangeColorView::ZOVAHistoryChangeColorView(const QRect &frame, int index, QWidget *parent)
    : QWidget(parent), m_index(index)
{
    setGeometry(frame);
    setObjectName(QStringLiteral("legendRow%1").arg(index));
    m_bgView = new QLabel(this);
    m_bgView->setGeometry(17, 0, 287, 25);
    m_bgView->setScaledContents(true);
    m_bgView->setPixmap(LiveSupport::image(QStringLiteral("History_Contrast_Bg")));
    m_nameLabel = new QLabel(this);
    m_nameLabel->setGeometry(39, 2, 175, 21);
    m_nameLabel->setStyleSheet(AppStyle::resolve(QStringLiteral("color: @text; background: transparent;")));
    m_dateLabel = new QLabel(this);
    m_dateLabel->setGeometry(221, 2, 79, 21);
    QFont f = m_dateLabel->font();
    f.setPixelSize(10);
    m_dateLabel->setFont(f);
    m_dateLabel->setStyleSheet(AppStyle::resolve(QStringLiteral("color: @caption; background: transparent;")));
    // Made last, so it stacks above the background picture, which starts at x 17 and so runs under
    // the button's 16 to 31.
    m_colorButton = new ImageButton(this);
    m_colorButton->setGeometry(16, 5, 15, 15);
}
