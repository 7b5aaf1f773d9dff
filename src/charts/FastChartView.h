#pragma once

#include "ChartView.h"

// Base of the stored-data charts: grid and axes first, then each curve clipped to the
// plot as black discs ringed in the curve colour, ending after the first reading beyond
// rightX - 10; the last of xPoints readings sits there, so it is drawn whole. A chart of
// 500 or more samples across switches to a 300-sample window on its first pan, pinch or
// button zoom. An empty list draws nothing at all.
class FastChartView : public ChartView
{
    Q_OBJECT
public:
    explicit FastChartView(const QRect &frame = QRect(0, 0, 320, 228), QWidget *parent = nullptr);

    void zoomAction(double f) override;
    void restoreAction() override;
    void handlePan(QPointF translation, QPointF velocity) override;
    void handlePinch(double pinchScale, bool velocityPositive, bool began, QPointF centre) override;

    static constexpr double kCurveEndMargin = 10;
    double curveLimitX() const { return m_geo.rightX - kCurveEndMargin; }

protected:
    const std::vector<float> *windowValues() const override;
    void drawChart(QPainter &p) override;
    std::vector<CurvePass> storedPasses() const override;
};
