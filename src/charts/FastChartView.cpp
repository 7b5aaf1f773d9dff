/*
 * Draws stored readings through the ChartView base and puts a sample-window step before each zoom,
 * pan and pinch. The gesture methods hand the values of curve 1, sequence 0 to ZoomPanState along
 * with the shared m_geo, then pass the gesture on to the base. Painting runs from drawChart to
 * storedPasses, which names the curve and where it ends.
 */
#include "FastChartView.h"

FastChartView::FastChartView(const QRect &frame, QWidget *parent)
    : ChartView(frame, parent)
{
    // Wider than a dot with its ring: the last reading is not cut by the plot's edge.
    m_geo.endInset = kCurveEndMargin;
}

const std::vector<float> *FastChartView::windowValues() const
{
    const ChartSeries *s = seriesFor(1, 0);
    return s ? &s->values : nullptr;
}

void FastChartView::zoomAction(double f)
{
    static const std::vector<float> none;
    const std::vector<float> *v = windowValues();
    // Comes before the base call, so the zoom acts on the windowed geometry. A missing series goes
    // in as an empty list.
    ZoomPanState::applySampleWindow(m_geo, v ? *v : none, false);
    ChartView::zoomAction(f);
}

void FastChartView::handlePan(QPointF translation, QPointF velocity)
{
    static const std::vector<float> none;
    const std::vector<float> *v = windowValues();
    ZoomPanState::applySampleWindow(m_geo, v ? *v : none, true);
    ChartView::handlePan(translation, velocity);
}

void FastChartView::handlePinch(double pinchScale, bool velocityPositive, bool began, QPointF centre)
{
    static const std::vector<float> none;
    const std::vector<float> *v = windowValues();
    ZoomPanState::applySampleWindow(m_geo, v ? *v : none, false);
    ChartView::handlePinch(pinchScale, velocityPositive, began, centre);
}

void FastChartView::restoreAction()
{
    m_zoom.restoreLayered(m_geo);
    requestRedraw();
}

void FastChartView::drawChart(QPainter &p)
{
    const ChartSeries *s = seriesFor(1, 0);
    if (!s || s->empty()) {
        clearHitMaps();
        return;
    }
    drawAxis(p);
    if (m_geo.chartType == 1)
        drawStoredCurves(p, storedPasses());
}

std::vector<ChartView::CurvePass> FastChartView::storedPasses() const
{
    if (m_geo.chartType != 1)
        return {};
    // The limit follows rightX: 310 there ends the curve at 300.
    return {{1, 0, temperatureCurveColor, true, curveLimitX()}};
}
