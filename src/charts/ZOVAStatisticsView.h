#pragma once

#include "StatisticsScrollViewDelegate.h"
#include "ZOVAStatisticsViewDelegate.h"

#include <QWidget>

class StatisticsScrollView;

// The statistics line chart as a screen would place it: the scrolling chart at
// (27, 15, 281, 215) inside, every data request and tap relayed to this view's delegate.
// No screen of the app creates it; the chart gallery does.
class ZOVAStatisticsView : public QWidget, public StatisticsScrollViewDelegate
{
    Q_OBJECT
public:
    static constexpr QRect kChartFrame{27, 15, 281, 215};

    ZOVAStatisticsView(const QRect &frame, double max, double min, double xTime, bool needCircle,
                       QWidget *parent = nullptr);

    void setIsNewArray(bool on);
    void setCircleName(const QString &name);
    void confirmViewWidth();
    void setNeedCircleNeedXCoordinateNeedYCoordinate(bool needCircle, bool needX, bool needY);

    std::optional<ZOVAHistoryDetailModel> statisticsScrollViewGetValueAtIndex(StatisticsScrollView *view,
                                                                             int index) override;
    QWidget *statisticsScrollViewTouchViewTag(StatisticsScrollView *view, QPointF touch, int tag) override;
    const std::vector<ZOVAHistoryDetailModel> *getDotArray(StatisticsScrollView *view) override;

    ZOVAStatisticsViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(ZOVAStatisticsViewDelegate *delegate) { m_delegate = delegate; }
    StatisticsScrollView *statistScrollView() const { return m_scroll; }

private:
    StatisticsScrollView *m_scroll = nullptr;
    ZOVAStatisticsViewDelegate *m_delegate = nullptr;
};
