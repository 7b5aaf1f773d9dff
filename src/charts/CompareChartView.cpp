#include "CompareChartView.h"

#include "AppStyle.h"
#include "ChartScaling.h"

namespace {
const QColor kFirstPaletteColor = AppStyle::color(AppStyle::Curve);
}

CompareChartView::CompareChartView(const QRect &frame, QWidget *parent)
    : FastChartView(frame, parent)
{
    axisColor = AppStyle::color(AppStyle::White);
    gridColor = AppStyle::color(AppStyle::Grid);
    m_geo.xPoints = 20;
    m_geo.yPoints = 10;
    m_geo.graduation = 10.0f;
    m_geo.chartType = 1;
    addGesture();
    m_geo.xOffset = m_zoom.defaultOffsetX;
    m_geo.yOffset = m_zoom.defaultOffsetY;
    lineCount = 5;
    resizeHitMaps();
}

QColor CompareChartView::colorFromText(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() < 3)
        return kFirstPaletteColor;
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const double v = parts[i].toDouble(&ok);
        if (!ok)
            return kFirstPaletteColor;
        rgb[i] = int(std::clamp(v, 0.0, 255.0));
    }
    return QColor(rgb[0], rgb[1], rgb[2]);
}

QColor CompareChartView::colorOf(int recording) const
{
    if (recording < 0 || recording >= m_colors.size())
        return kFirstPaletteColor;
    return colorFromText(m_colors[recording]);
}

void CompareChartView::setSelectedReadings(std::shared_ptr<const std::vector<ReadingColumns>> readings)
{
    m_readings = std::move(readings);
    rebuildSeries();
}

void CompareChartView::setSelectedData(const std::shared_ptr<std::vector<ZOVAHistoryModel>> &data)
{
    if (!data) {
        setSelectedReadings(nullptr);
        return;
    }
    auto readings = std::make_shared<std::vector<ReadingColumns>>(data->size());
    for (size_t i = 0; i < data->size(); ++i) {
        if (const auto &list = (*data)[i].historyDetailArray)
            (*readings)[i] = ReadingColumns::of(*list);
    }
    setSelectedReadings(std::move(readings));
}

void CompareChartView::setSelectedColors(const QStringList &colors)
{
    m_colors = colors;
}

void CompareChartView::rebuildSeries()
{
    m_series.clear();
    if (!m_readings)
        return;
    m_series.resize(m_readings->size());
    for (size_t i = 0; i < m_readings->size(); ++i)
        m_series[i].assign((*m_readings)[i]);
    lineCount = std::max<int>(1, int(m_series.size()));
    if (m_hitMaps.size() < size_t(lineCount) * 2)
        m_hitMaps.resize(size_t(lineCount) * 2);
}

void CompareChartView::setMaxMin(float max, float min)
{
    m_max = max;
    m_min = min;
}

void CompareChartView::initCompareData()
{
    m_maxChildNumber = 0;
    for (const ChartSeries &s : m_series)
        m_maxChildNumber = std::max(m_maxChildNumber, s.size());
    resetData();
}

void CompareChartView::resetData()
{
    ChartScaling::scaleCompare(m_geo, m_zoom, m_maxChildNumber, m_max, m_min);
    requestRedraw();
}

void CompareChartView::restoreAction()
{
    setScale(1.0f);
    ChartScaling::scaleCompare(m_geo, m_zoom, m_maxChildNumber, m_max, m_min);
    FastChartView::restoreAction();
}

void CompareChartView::touchesEnded(QPointF p)
{
    storedChartTap(p);
}

const ChartSeries *CompareChartView::seriesFor(int curve, int sequence) const
{
    if (curve != 1 || sequence < 0 || sequence >= int(m_series.size()))
        return nullptr;
    return &m_series[size_t(sequence)];
}

ZOVAHistoryDetailModel *CompareChartView::modelAt(int curve, int sequence, long long index)
{
    if (curve != 1 || !m_readings || sequence < 0 || sequence >= int(m_readings->size()))
        return nullptr;
    const ReadingColumns &readings = (*m_readings)[size_t(sequence)];
    if (index < 0 || index >= (long long)readings.size())
        return nullptr;
    m_tapped = readings.model(size_t(index));
    return &m_tapped;
}

const std::vector<float> *CompareChartView::windowValues() const
{
    // The window rule looks at the recording drawn last.
    return m_series.empty() ? nullptr : &m_series.back().values;
}

void CompareChartView::drawChart(QPainter &p)
{
    drawAxis(p);
    clearHitMaps();
    drawStoredCurves(p, storedPasses());
}

std::vector<ChartView::CurvePass> CompareChartView::storedPasses() const
{
    std::vector<CurvePass> passes;
    for (int i = 0; i < int(m_series.size()); ++i)
        passes.push_back({1, i, colorOf(i), true, curveLimitX()});
    return passes;
}
