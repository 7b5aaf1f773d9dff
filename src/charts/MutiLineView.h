#pragma once

#include "MultiLineGeometry.h"
#include "MultiLineSeries.h"
#include "MutiLineViewDelegate.h"
#include "StatisticsPointCircle.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

// Content of the multi-line statistics chart: the series' curves, sample numbers and grid,
// with a marker (StatisticsPointCircle) on every point in sight. Markers are made for the
// points in sight only and kept between paints, so long series cost no widget per reading.
// A pinch (or Ctrl+wheel) changes the samples shown across 270 points.
class MutiLineView : public QWidget, public StatisticsPointCircleDelegate
{
    Q_OBJECT
public:
    MutiLineView(const QRect &frame, const MultiLineSeries &series, const QStringList &colors,
                 const QStringList &images, QWidget *parent = nullptr);

    void pointCircle(StatisticsPointCircle *circle, QPointF touch, int viewTag) override;
    void setLineViewMinValueMaxValueXTime(double min, double max, double xTime);
    void confirmViewWidth();
    double valueOfYCoordinate(double value) const;
    void pinchDetected(bool positiveVelocity);
    void setLineColorArrayAndLineImageArray(const QStringList &colors, const QStringList &images);

    // Places markers on the points inside `visible` (content coordinates) and drops the rest.
    void syncMarkers(const QRectF &visible);
    QList<StatisticsPointCircle *> markers() const;

    const MultiLineSeries &series() const { return m_series; }
    MultiLineGeometry::Bounds bounds() const { return m_bounds; }
    double xTime() const { return m_xTime; }
    MutiLineViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(MutiLineViewDelegate *delegate) { m_delegate = delegate; }

signals:
    void contentWidthChanged(const MultiLineGeometry::WidthPass &pass);
    void markersInvalidated();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void dropMarkers();

    MultiLineSeries m_series;
    QStringList m_colors;
    QStringList m_images;
    MultiLineGeometry::Bounds m_bounds;
    double m_xTime = 10;
    MutiLineViewDelegate *m_delegate = nullptr;
    QHash<QString, QPointer<StatisticsPointCircle>> m_markers;
    QRectF m_markedArea;
};
