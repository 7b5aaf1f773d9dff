/*
 * Wraps the scrolling chart in a fixed frame and acts as its delegate, so a request climbs from
 * the line view through the scroll view to this class and then to the screen's delegate. Settings
 * take the same path downwards. With no delegate set, each request is answered with null or
 * nullopt.
 */
#include "ZOVAStatisticsView.h"

#include "AppStyle.h"
#include "StatisticsScrollView.h"

#include <QScrollArea>

ZOVAStatisticsView::ZOVAStatisticsView(const QRect &frame, double max, double min, double xTime, bool needCircle,
                                       QWidget *parent)
    : QWidget(parent)
{
    setGeometry(frame);
    // Gestures are always switched on here; only the circles are left to the caller.
    m_scroll = new StatisticsScrollView(kChartFrame, max, min, xTime, needCircle, true, this);
    // Set after construction, so anything the chart asks for while it is being built gets an empty
    // answer.
    m_scroll->setDelegate(this);
    m_scroll->setPointCanClickable(false);
    // A plain widget paints its palette's window colour only with this flag on; without it the
    // colour set below would not fill the chart's background.
    m_scroll->setAutoFillBackground(true);
    QPalette pal = m_scroll->palette();
    pal.setColor(QPalette::Window, AppStyle::color(AppStyle::ChartPage));  // dark grey under the white grid
    m_scroll->setPalette(pal);
}

void ZOVAStatisticsView::setIsNewArray(bool on)
{
    m_scroll->setIsNewArray(on);
}

void ZOVAStatisticsView::setCircleName(const QString &name)
{
    m_scroll->setLineViewCircleImageName(name);
}

void ZOVAStatisticsView::confirmViewWidth()
{
    m_scroll->confirmViewWidth();
}

void ZOVAStatisticsView::setNeedCircleNeedXCoordinateNeedYCoordinate(bool needCircle, bool needX, bool needY)
{
    m_scroll->setNeedCircleNeedXCoordinateNeedYCoordinate(needCircle, needX, needY);
}

std::optional<ZOVAHistoryDetailModel> ZOVAStatisticsView::statisticsScrollViewGetValueAtIndex(StatisticsScrollView *,
                                                                                             int index)
{
    return m_delegate ? m_delegate->statisticsViewGetValueAtIndex(this, index) : std::nullopt;
}

QWidget *ZOVAStatisticsView::statisticsScrollViewTouchViewTag(StatisticsScrollView *, QPointF touch, int tag)
{
    return m_delegate ? m_delegate->statisticsViewTouchViewTag(this, touch, tag) : nullptr;
}

const std::vector<ZOVAHistoryDetailModel> *ZOVAStatisticsView::getDotArray(StatisticsScrollView *)
{
    return m_delegate ? m_delegate->getDotArray(this) : nullptr;
}
