/*
 * Collects live readings, rescales the chart as they arrive and turns a tap on a point into a
 * rename pop-up for the delegate. addPoint fills m_list and m_series in step, so one index finds
 * both the drawn value and its model. Adding does not repaint; clearDataList does, after resetting
 * the scroll offset and scale.
 */
#include "HeartbeatChartView.h"

#include "AppStyle.h"
#include "ChartScaling.h"

#include <QMouseEvent>

HeartbeatChartView::HeartbeatChartView(const QRect &frame, QWidget *parent)
    : ChartView(frame, parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_geo.xPoints = 20;
    m_geo.yPoints = 10;
    m_geo.graduation = ChartScaling::kLiveInitialGraduation;
    diameter = 4.0;
    temperatureCurveColor = AppStyle::color(AppStyle::Curve);
    m_geo.yOffset = -10.0;
    lineWidth = 1.0f;
}

void HeartbeatChartView::addPoint(const ZOVAHistoryDetailModel &reading)
{
    // Scaling runs before the append, so the list passed in holds only the earlier values and the
    // new one goes separately.
    ChartScaling::scaleLive(m_geo, m_series.values, reading.value);
    // Appending to a deque leaves references to its elements valid, so a model handed to the
    // delegate survives later readings.
    m_list.push_back(reading);
    m_series.append(reading.value, reading.valueUnit);
}

void HeartbeatChartView::clearDataList()
{
    m_geo.xOffset = 0;
    m_list.clear();
    m_series.clear();
    m_geo.graduation = ChartScaling::kLiveInitialGraduation;
    clearHitMaps();
    closePopup();
    update();
}

const ChartSeries *HeartbeatChartView::seriesFor(int curve, int sequence) const
{
    return curve == 1 && sequence == 0 ? &m_series : nullptr;
}

ZOVAHistoryDetailModel *HeartbeatChartView::modelAt(int curve, int sequence, long long index)
{
    if (curve != 1 || sequence != 0 || index < 0 || index >= (long long)m_list.size())
        return nullptr;
    return &m_list[size_t(index)];
}

void HeartbeatChartView::drawChart(QPainter &p)
{
    // Curve 1 whatever the chart type; no axes, grid or labels.
    drawCurve(p, 1, 0, temperatureCurveColor, false, m_geo.rightX);
}

void HeartbeatChartView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        tapAt(event->position(), event->globalPosition());
}

void HeartbeatChartView::touchesEnded(QPointF p)
{
    tapAt(p, mapToGlobal(p.toPoint()));
}

void HeartbeatChartView::tapAt(QPointF p, QPointF global)
{
    Hit hit;
    ZOVAHistoryDetailModel *m = tappedReading(p, diameter, hit);
    if (!m)
        return;
    // The frame's bottom edge lies at the touch: a tap at (100, 80) gives x 70, y 21 and height
    // 59, ending at 80.
    ZOVAPopView *pop = ZOVAPopView::initWithFrameWithBtn(QRect(int(p.x()) - 30, int(p.y()) - 59, 82, 59), this);
    pop->hide();
    const PopupLayout::RenameTexts texts = PopupLayout::renameTexts(*m);
    pop->nameLabel()->setText(texts.name);
    pop->valueLabel()->setText(texts.value);
    replacePopup(pop);
    m_popFrame = pop->frame();
    // Chart type 0 accepts a hit on any curve; another type passes on only hits on its own curve.
    if (m_geo.chartType != 0 && hit.curve != m_geo.chartType)
        return;
    if (m_delegate)
        m_delegate->addPopView(this, *m, int(hit.index), global, pop);
}
