/*
 * Nests a line view in a content widget inside a scroll area, and passes calls between that line
 * view and the outer delegate. Settings go down to the line view; requests for readings and marker
 * taps come up from it and go on to the delegate with this view as the sender. A width reported by
 * the line view returns through setScrollViewSize, which resizes the content and then scrolls it.
 */
#include "StatisticsScrollView.h"

#include "StatisticsLineView.h"

#include <QScrollArea>
#include <QScrollBar>

StatisticsScrollView::StatisticsScrollView(const QRect &frame, double max, double min, double xTime, bool needCircle,
                                           bool needGesture, QWidget *parent)
    : QWidget(parent)
    , m_needCircle(needCircle)
{
    setGeometry(frame);
    m_scroll = new QScrollArea(this);
    m_scroll->setGeometry(0, 0, frame.width(), frame.height());
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content keeps the size setScrollViewSize gives it; if it were fitted to the viewport
    // there would be nothing to scroll.
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->resize(frame.size());
    // The line view gets this object as its delegate before an outer delegate is set. Until
    // setDelegate is called, the relays below answer null or nullopt.
    m_lineView = new StatisticsLineView(QRect(QPoint(0, 0), frame.size()), this, needCircle, needGesture, m_content);
    m_scroll->setWidget(m_content);
    // The bounds change order here: this class takes max before min, the line view min before max.
    m_lineView->setLineViewMinValueMaxValueXTime(min, max, xTime);
    connect(m_lineView, &StatisticsLineView::contentWidthChanged, this, &StatisticsScrollView::setScrollViewSize);
}

void StatisticsScrollView::setScrollViewSize(const StatisticsLineGeometry::WidthPass &pass)
{
    const StatisticsLineGeometry::Content c = StatisticsLineGeometry::content(pass, height());
    if (c.resize) {
        m_content->resize(c.size.toSize());
        m_lineView->setGeometry(0, 0, int(c.lineWidth), height());
    }
    // Set after the resize, since the bar clamps its value to a range that follows from the
    // content's width. It is applied even when the pass asks for no resize.
    m_scroll->horizontalScrollBar()->setValue(int(c.offset));
}

void StatisticsScrollView::setIsNewArray(bool on)
{
    m_lineView->setIsNewArray(on);
}

void StatisticsScrollView::clearAll()
{
    m_lineView->clearAll();
}

void StatisticsScrollView::setMaxValueMinValueTime(double max, double min, double time)
{
    m_lineView->setLineViewMinValueMaxValueXTime(min, max, time);
}

void StatisticsScrollView::setPointCanClickable(bool on)
{
    m_pointCanClickable = on;
    m_lineView->setCanClickable(on);
}

void StatisticsScrollView::setMainViewScrollViewScrollable(bool on)
{
    m_scroll->horizontalScrollBar()->setEnabled(on);
    // Disabling the scroll area also disables the widgets inside it, so with false the line view
    // and its markers get no mouse input either.
    m_scroll->setEnabled(on);
}

void StatisticsScrollView::setNeedCircleNeedXCoordinateNeedYCoordinate(bool needCircle, bool needX, bool needY)
{
    m_lineView->setNeedCircleNeedXCoordinateNeedYCoordinate(needCircle, needX, needY);
}

void StatisticsScrollView::confirmViewWidth()
{
    m_lineView->confirmViewWidth();
}

void StatisticsScrollView::refreshTheGraphics()
{
    m_lineView->update();
}

void StatisticsScrollView::setLineViewCircleImageName(const QString &name)
{
    m_lineView->setCircleImageName(name);
}

const std::vector<ZOVAHistoryDetailModel> *StatisticsScrollView::getDotArray()
{
    return m_delegate ? m_delegate->getDotArray(this) : nullptr;
}

QWidget *StatisticsScrollView::statisticsLineViewTouchViewTag(StatisticsLineView *, QPointF touch, int tag)
{
    return m_delegate ? m_delegate->statisticsScrollViewTouchViewTag(this, touch, tag) : nullptr;
}

float StatisticsScrollView::getLocationYOfValue(float)
{
    return 20.0f;
}

std::optional<ZOVAHistoryDetailModel> StatisticsScrollView::statisticsLineViewGetValueAtIndex(StatisticsLineView *,
                                                                                             int index)
{
    return m_delegate ? m_delegate->statisticsScrollViewGetValueAtIndex(this, index) : std::nullopt;
}
