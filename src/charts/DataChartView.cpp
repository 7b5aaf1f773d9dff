#include "DataChartView.h"

#include "AppStyle.h"
#include "ChartScaling.h"
#include "ColumnLabels.h"

#include <QThreadPool>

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
    // A series of its own for each change: a picture still being drawn off the GUI thread
    // holds the one before.
    m_loading.reset();
    letGo(std::move(m_series));
    m_series = std::make_shared<ChartSeries>();
    if (m_list) {
        m_series->assign(*m_list);
    } else if (m_readings && (long long)m_readings->size() >= kAwayReadings) {
        // The empty series meanwhile takes a number of its own, which names these readings'
        // labels before and after they are ready (the axes are not drawn twice), and no others'.
        m_series->clear();
        m_labelSource = m_series->generation();
        auto loading = std::make_shared<Loading>();
        m_loading = loading;
        QThreadPool::globalInstance()->start([loading, readings = m_readings, ready = repaintLater()]() mutable {
            auto series = std::make_shared<ChartSeries>();
            series->assign(*readings);
            // Not kept past their use: the screen may have let them go meanwhile.
            readings.reset();
            series->pyramid();
            {
                const std::lock_guard<std::mutex> lock(loading->mutex);
                loading->series = std::move(series);
            }
            loading->done.notify_all();
            ready();
        });
    } else if (m_readings) {
        m_series->assign(*m_readings);
        m_labelSource = m_series->generation();
    }
    requestRedraw();
}

void DataChartView::letGo(std::shared_ptr<ChartSeries> series)
{
    // Handing a large series' memory back costs milliseconds: done off the GUI thread.
    if (series && series.use_count() == 1 && series->size() >= kAwayReadings)
        QThreadPool::globalInstance()->start([series = std::move(series)]() mutable { series.reset(); });
}

bool DataChartView::takeLoaded() const
{
    if (!m_loading)
        return false;
    std::shared_ptr<ChartSeries> loaded;
    {
        const std::lock_guard<std::mutex> lock(m_loading->mutex);
        loaded = std::move(m_loading->series);
    }
    if (!loaded)
        return true;
    m_series = std::move(loaded);
    m_loading.reset();
    return false;
}

bool DataChartView::loadingReadings() const
{
    return takeLoaded();
}

long long DataChartView::readingCount() const
{
    return m_loading && m_readings ? (long long)m_readings->size() : m_series->size();
}

void DataChartView::setMaxMin(float max, float min)
{
    m_max = max;
    m_min = min;
    setYoffsetAndGraduation();
}

void DataChartView::setYoffsetAndGraduation()
{
    ChartScaling::scaleStored(m_geo, m_zoom, readingCount(), m_max, m_min);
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
    ChartScaling::scaleStored(m_geo, m_zoom, readingCount(), m_max, m_min);
    FastChartView::restoreAction();
}

void DataChartView::touchesEnded(QPointF p)
{
    storedChartTap(p);
}

const ChartSeries *DataChartView::seriesFor(int curve, int sequence) const
{
    takeLoaded();
    return curve == 1 && sequence == 0 ? m_series.get() : nullptr;
}

std::shared_ptr<const ChartSeries> DataChartView::heldSeries(int curve, int sequence) const
{
    return curve == 1 && sequence == 0 ? m_series : nullptr;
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
    if (m_list && (long long)m_list->size() != m_series->size()) {
        m_series = std::make_shared<ChartSeries>();
        m_series->assign(*m_list);
    }
    // Readings being made ready: the axes alone, the curve once they are; a whole paint waits.
    if (m_loading && paintingWhole()) {
        std::unique_lock<std::mutex> lock(m_loading->mutex);
        m_loading->done.wait(lock, [this] { return m_loading->series != nullptr; });
    }
    if (takeLoaded()) {
        clearHitMaps();
        drawAxis(p);
        return;
    }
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

quint64 DataChartView::labelSource() const
{
    // A list's readings may change under the chart: they are named by the series read last.
    return m_readings ? m_labelSource : FastChartView::labelSource();
}

bool DataChartView::readingsSpanDays() const
{
    const long long n = readingCount();
    return n > 1 && ColumnLabels::spansDays(readingTime(0), readingTime(n - 1));
}
