#pragma once

#include "DragCurveGeometry.h"
#include "MultiLineSeries.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "ZOVAPopView.h"

// Up to five recordings (lineMode 0) or project records (lineMode 1) as polylines over a
// dashed grid. Drag moves the origin, a pinch (or Ctrl+wheel) changes the zoom, a tap on a
// point shows its reading in a pop-up: the first tap shows it, a second tap on the same
// point hides it, a tap elsewhere moves it there, and it hides 3 s after a tap. The last
// tapped point is kept under "LAST_POINT" as (line + 1) x 100000 + reading.
class DragCurveView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPanThreshold = 10;
    static constexpr int kHideAfterTapMs = 3000;

    DragCurveView(const QRect &frame, const MultiLineSeries &lines, const QStringList &colors, int lineMode,
                  QWidget *parent = nullptr);

    const DragCurveGeometry &geometry() const { return m_geo; }
    DragCurveGeometry &geometry() { return m_geo; }
    bool needPoint() const { return m_needPoint; }
    void setNeedPoint(bool on);
    ZOVAPopView *popView() const { return m_popView; }
    // Hides the pop-up 3 s after a tap.
    QTimer *hideTimer() { return &m_hideTimer; }
    // Points of each line as the last paint placed them.
    const std::vector<std::vector<DragCurveGeometry::Point>> &lineTables() const { return m_lines; }

    // Gesture handlers, called by the events below and by tests.
    void handleTapFrom(QPointF touch);
    void handlePinchFrom(Qt::GestureState state, double scale);
    void handelPanFrom(Qt::GestureState state, QPointF location);
    void removeAllView();
    // Recomputes the point tables as a paint would.
    void calculateTheData();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void layoutOnce();
    QColor lineColor(int line) const;

    MultiLineSeries m_lineModels;
    QStringList m_colors;
    int m_lineMode = 0;
    bool m_needPoint = true;
    DragCurveGeometry m_geo;
    std::vector<std::vector<DragCurveGeometry::Point>> m_lines;
    QPointer<ZOVAPopView> m_popView;
    QTimer m_hideTimer;
    QPointF m_pressPos;
    QPointF m_panBegin;
    bool m_panning = false;
    bool m_pinching = false;
    bool m_pressed = false;
};
