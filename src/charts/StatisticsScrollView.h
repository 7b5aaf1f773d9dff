#pragma once

#include "ISStatisticsLineViewDelegate.h"
#include "StatisticsLineGeometry.h"
#include "StatisticsScrollViewDelegate.h"

#include <QWidget>

class QScrollArea;
class StatisticsLineView;

// The scrolling container of the statistics chart: widens its content as the curve grows
// (told by its own line view only) and keeps the newest 270 points in sight. It relays the
// line view's data requests and marker taps to its delegate.
class StatisticsScrollView : public QWidget, public ISStatisticsLineViewDelegate
{
    Q_OBJECT
public:
    // frame: this view's frame; the line view starts at the frame's size. min, max and xTime
    // set the line view's bounds and time axis.
    StatisticsScrollView(const QRect &frame, double max, double min, double xTime, bool needCircle,
                         bool needGesture, QWidget *parent = nullptr);

    void setScrollViewSize(const StatisticsLineGeometry::WidthPass &pass);
    void setIsNewArray(bool on);
    void clearAll();
    void setMaxValueMinValueTime(double max, double min, double time);
    void setPointCanClickable(bool on);
    void setMainViewScrollViewScrollable(bool on);
    void setNeedCircleNeedXCoordinateNeedYCoordinate(bool needCircle, bool needX, bool needY);
    void confirmViewWidth();
    void refreshTheGraphics();
    void setLineViewCircleImageName(const QString &name);

    const std::vector<ZOVAHistoryDetailModel> *getDotArray() override;
    QWidget *statisticsLineViewTouchViewTag(StatisticsLineView *view, QPointF touch, int tag) override;
    float getLocationYOfValue(float value) override;
    std::optional<ZOVAHistoryDetailModel> statisticsLineViewGetValueAtIndex(StatisticsLineView *view,
                                                                           int index) override;

    StatisticsScrollViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(StatisticsScrollViewDelegate *delegate) { m_delegate = delegate; }
    bool needCircle() const { return m_needCircle; }
    QScrollArea *mainScrollView() const { return m_scroll; }
    StatisticsLineView *staticsLineView() const { return m_lineView; }
    QWidget *content() const { return m_content; }

private:
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    StatisticsLineView *m_lineView = nullptr;
    StatisticsScrollViewDelegate *m_delegate = nullptr;
    bool m_pointCanClickable = false;
    bool m_needCircle = false;
};
