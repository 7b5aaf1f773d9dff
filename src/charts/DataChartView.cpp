#include "DataChartView.h"

#include "AppStyle.h"
#include "ChartScaling.h"
#include "ColumnLabels.h"

DataChartView::DataChartView(const QRect &frame, QWidget *parent)
    : FastChartView(frame, parent)
{
    axisColor = AppStyle::color(AppStyle::White);
    gridColor = AppStyle::color(AppStyle::Grid);
    m_geo.xPoints = 20;
    m_geo.yPoints = 10;
    m_geo.graduation = 0.03f;
    temperatureCurveColor = AppStyle::color(AppStyle::Curve);
    humidityCurveColor = AppStyle::color(AppStyle::CurveAlt);
    m_geo.chartType = 1;
    m_geo.yOffset = 0;
    addGesture();
    lineCount = 1;
    showCircle = true;
    resizeHitMaps();
}

void DataChartView::setDataItem(std::vector<ZOVAHistoryDetailModel> *list)
{
    m_list = list;
    m_readings.reset();
    dataChanged();
}

void DataChartView::setReadings(std::shared_ptr<const ReadingColumns> readings)
{
    m_list = nullptr;
    m_readings = std::move(readings);
    dataChanged();
}

void DataChartView::dataChanged()
{
    if (m_list)
        m_series.assign(*m_list);
    else if (m_readings)
        m_series.assign(*m_readings);
    else
        m_series.clear();
    requestRedraw();
}

void DataChartView::setMaxMin(float max, float min)
{
    m_max = max;
    m_min = min;
    setYoffsetAndGraduation();
}

void DataChartView::setYoffsetAndGraduation()
{
    ChartScaling::scaleStored(m_geo, m_zoom, m_series.size(), m_max, m_min);
    requestRedraw();
}

void DataChartView::setNeedCircle(bool on)
{
    showCircle = on;
    requestRedraw();
}

void DataChartView::restoreAction()
{
    setScale(1.0f);
    ChartScaling::scaleStored(m_geo, m_zoom, m_series.size(), m_max, m_min);
    FastChartView::restoreAction();
}

void DataChartView::touchesEnded(QPointF p)
{
    storedChartTap(p);
}

const ChartSeries *DataChartView::seriesFor(int curve, int sequence) const
{
    return curve == 1 && sequence == 0 ? &m_series : nullptr;
}

ZOVAHistoryDetailModel *DataChartView::modelAt(int curve, int sequence, long long index)
{
    if (curve != 1 || sequence != 0 || index < 0)
        return nullptr;
    if (m_readings && index < (long long)m_readings->size()) {
        m_tapped = m_readings->model(size_t(index));
        return &m_tapped;
    }
    if (!m_list || index >= (long long)m_list->size())
        return nullptr;
    return &(*m_list)[size_t(index)];
}

void DataChartView::drawChart(QPainter &p)
{
    // The caller may have added or removed readings since it handed the list over.
    if (m_list && (long long)m_list->size() != m_series.size())
        m_series.assign(*m_list);
    FastChartView::drawChart(p);
}

QDateTime DataChartView::readingTime(long long index) const
{
    std::optional<QString> text;
    if (m_readings && index >= 0 && index < (long long)m_readings->size())
        text = m_readings->time(size_t(index));
    else if (m_list && index >= 0 && index < (long long)m_list->size())
        text = (*m_list)[size_t(index)].recordTime;
    return text ? ColumnLabels::storedTime(*text) : QDateTime();
}

bool DataChartView::readingsSpanDays() const
{
    const long long n = m_series.size();
    return n > 1 && ColumnLabels::spansDays(readingTime(0), readingTime(n - 1));
}
