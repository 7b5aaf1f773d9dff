#pragma once

#include "ISStatisticsLineViewDelegate.h"
#include "StatisticsLineGeometry.h"
#include "StatisticsPointCircle.h"

#include <QPointer>
#include <QWidget>

class QPinchGesture;

// Content of the statistics chart: grid, curve and dots of one series placed by time. It
// holds no readings: the list and every reading come from its delegate. A pinch (or
// Ctrl+wheel) changes the seconds shown across 270 points; the width pass then tells the
// container the new content width through contentWidthChanged.
class StatisticsLineView : public QWidget, public StatisticsPointCircleDelegate
{
    Q_OBJECT
public:
    StatisticsLineView(const QRect &frame, ISStatisticsLineViewDelegate *delegate, bool needCircle = false,
                       bool needGesture = false, QWidget *parent = nullptr);

    double valueOfYCoordinate(double value) const;
    void pointCircle(StatisticsPointCircle *circle, QPointF touch, int viewTag) override;
    // Nothing stays drawn outside a pass; a clear is a redraw of the grid alone.
    void clearAll();
    void setNeedCircleNeedXCoordinateNeedYCoordinate(bool needCircle, bool needX, bool needY);
    void confirmViewWidth();
    void resetToUnClickedStatus() {}
    void setLineViewMinValueMaxValueXTime(double min, double max, double xTime);
    // One pinch step; positive velocity zooms in.
    void pinchDetected(bool positiveVelocity);

    StatisticsLineGeometry::Bounds bounds() const { return m_bounds; }
    double xTime() const { return m_xTime; }
    bool needCircle() const { return m_needCircle; }
    void setNeedCircle(bool on) { m_needCircle = on; }
    bool canClickable() const { return m_canClickable; }
    void setCanClickable(bool on) { m_canClickable = on; }
    void setIsNewArray(bool on) { m_isNewArray = on; }
    QString circleImageName() const { return m_circleImageName; }
    void setCircleImageName(const QString &name) { m_circleImageName = name; }
    StatisticsPointCircle *clickedCircle() const { return m_clickedCircle; }
    ISStatisticsLineViewDelegate *vDelegate() const { return m_delegate; }

    // The readings as the delegate gives them (a missing one is value 0 at time 0).
    std::vector<StatisticsLineGeometry::Sample> samples();

signals:
    // The width pass's result: the container sizes and scrolls its content by it.
    void contentWidthChanged(const StatisticsLineGeometry::WidthPass &pass);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void takeList();

    ISStatisticsLineViewDelegate *m_delegate = nullptr;
    QPointer<StatisticsPointCircle> m_clickedCircle;
    StatisticsLineGeometry::Bounds m_bounds;
    double m_xTime = 0;
    bool m_isNeedX = false;
    bool m_isNeedY = false;
    bool m_needGesture = false;
    bool m_needCircle = false;
    bool m_canClickable = false;
    bool m_isNewArray = false;
    const std::vector<ZOVAHistoryDetailModel> *m_list = nullptr;
    QString m_circleImageName;
};
