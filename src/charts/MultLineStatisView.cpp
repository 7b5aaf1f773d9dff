/*
 * Places a MultiScrollView at a fixed frame and paints the value scale beside it. Colour changes
 * and refreshes are forwarded to that child, while the labels come from the bounds kept at
 * construction.
 */
#include "MultLineStatisView.h"

#include "AppStyle.h"
#include "MultiScrollView.h"

#include <QPainter>

MultLineStatisView::MultLineStatisView(const QRect &frame, const MultiLineSeries &series, const QStringList &colors,
                                       const QStringList &images, double max, double min, double xTime,
                                       QWidget *parent)
    : QWidget(parent)
    , m_maxCorValue(max)
    , m_minCorValue(min)
{
    setGeometry(frame);
    // Parented to this widget, which therefore deletes it.
    m_multiScrollView = new MultiScrollView(kChartFrame, series, colors, images, max, min, xTime, this);
}

void MultLineStatisView::setLineColorArrayAndLineImageArray(const QStringList &colors, const QStringList &images)
{
    m_multiScrollView->setLineColorArrayAndLineImageArray(colors, images);
}

void MultLineStatisView::graphicsRefresh()
{
    m_multiScrollView->graphicsRefresh();
}

void MultLineStatisView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QFont font = p.font();
    font.setPixelSize(5);
    font.setBold(true);
    p.setFont(font);
    p.setPen(AppStyle::color(AppStyle::Ink));
    // Spacing follows the child's height, not this widget's, so the labels keep to the scale of
    // the chart beside them.
    for (const MultiLineGeometry::Label &label :
         MultiLineGeometry::valueLabels(m_multiScrollView->height(), bounds()))
        p.drawText(label.rect, Qt::AlignCenter, label.text);
}
