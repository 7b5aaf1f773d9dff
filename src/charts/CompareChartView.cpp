/*
 * Draws several recordings over one another, each a sequence of curve 1 with its own colour.
 * Readings come in through setSelectedReadings(), and rebuildSeries() turns them into m_series, at
 * once for small sets and on a pool thread for large ones. In the large case the worker fills a
 * shared Loading object, and takeLoaded() moves the result into m_series the next time a paint or
 * a lookup asks for it. The scale comes from m_max, m_min and m_maxChildNumber together, so
 * setMaxMin() has to run before initCompareData(), which counts the readings and applies the
 * scale.
 */
#include "CompareChartView.h"

#include "AppStyle.h"
#include "ChartScaling.h"

#include <QThreadPool>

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

// Parts after the third are ignored and numbers outside 0-255 are clamped, then cut to whole
// numbers: "12.7 0 300" gives (12, 0, 255). Two spaces in a row make an empty part, which fails to
// parse and gives the fallback colour.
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
    // The result has one entry per recording even where a recording has no list, so that index i
    // still matches colour i.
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

CompareChartView::~CompareChartView()
{
    // A worker still making series ready is not waited for: it holds its own share of the Loading
    // object and finishes into that.
    letGo(std::move(m_series));
}

void CompareChartView::letGo(std::vector<std::shared_ptr<ChartSeries>> series)
{
    // Handing large series' memory back costs milliseconds: done off the GUI thread.
    long long readings = 0;
    for (const auto &s : series)
        readings += s ? s->size() : 0;
    // Below the limit the parameter is simply destroyed on return, on the calling thread. Above it
    // the vector moves into the task, so the series' last shares may go on a pool thread.
    if (readings >= kAwayReadings)
        QThreadPool::globalInstance()->start([series = std::move(series)]() mutable { series.clear(); });
}

namespace {

// Each recording's series, its block extremes made.
std::vector<std::shared_ptr<ChartSeries>> seriesOf(const std::vector<ReadingColumns> &readings)
{
    std::vector<std::shared_ptr<ChartSeries>> series;
    for (const ReadingColumns &r : readings) {
        series.push_back(std::make_shared<ChartSeries>());
        series.back()->assign(r);
        series.back()->pyramid();
    }
    return series;
}

} // namespace

void CompareChartView::rebuildSeries()
{
    // Dropping our share abandons a load still running for earlier readings: its worker finishes
    // into an object this view no longer looks at, so old series cannot turn up later.
    m_loading.reset();
    letGo(std::move(m_series));
    m_series.clear();
    if (!m_readings)
        return;
    lineCount = std::max<int>(1, int(m_readings->size()));
    // The hit maps, two per recording, only grow here: five recordings need ten, and going back to
    // two keeps the ten.
    if (m_hitMaps.size() < size_t(lineCount) * 2)
        m_hitMaps.resize(size_t(lineCount) * 2);
    long long readings = 0;
    for (const ReadingColumns &r : *m_readings)
        readings += (long long)r.size();
    if (readings < kAwayReadings) {
        m_series = seriesOf(*m_readings);
        return;
    }
    // Many readings are made ready off the GUI thread; meanwhile the chart shows its axes.
    auto loading = std::make_shared<Loading>();
    m_loading = loading;
    // The captures are evaluated here, on the calling thread, and only the finished callable from
    // repaintLater() runs on the worker. The captured share keeps the readings alive if the view
    // is given others meanwhile.
    QThreadPool::globalInstance()->start([loading, readings = m_readings, ready = repaintLater()]() mutable {
        std::vector<std::shared_ptr<ChartSeries>> series = seriesOf(*readings);
        readings.reset();
        {
            const std::lock_guard<std::mutex> lock(loading->mutex);
            loading->series = std::move(series);
            loading->done = true;
        }
        // Notified after the lock is released, so a woken waiter can take the mutex at once, and
        // before ready(), so a repaint it asks for finds the series done.
        loading->ready.notify_all();
        ready();
    });
}

bool CompareChartView::takeLoaded(bool wait) const
{
    if (!m_loading)
        return false;
    {
        std::unique_lock<std::mutex> lock(m_loading->mutex);
        // The predicate covers a worker that finished before the wait began as well as spurious
        // wake-ups.
        if (wait)
            m_loading->ready.wait(lock, [this] { return m_loading->done; });
        if (!m_loading->done)
            return true;
        m_series = std::move(m_loading->series);
    }
    // Reset only after the lock's scope has ended: the mutex lives inside the Loading object,
    // which may be destroyed here. From now on calls return at once and m_series is used as it
    // stands.
    m_loading.reset();
    return false;
}

bool CompareChartView::loadingReadings() const
{
    return takeLoaded(false);
}

void CompareChartView::setMaxMin(float max, float min)
{
    m_max = max;
    m_min = min;
}

void CompareChartView::initCompareData()
{
    // The longest recording sets the width of the scale: with 300 and 1200 readings it is 1200.
    m_maxChildNumber = 0;
    if (m_readings)
        for (const ReadingColumns &r : *m_readings)
            m_maxChildNumber = std::max(m_maxChildNumber, (long long)r.size());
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
    // The temporary share ends here, so the raw pointer is good only while m_series holds the
    // series, that is until the next rebuildSeries(). Code that outlives this has to use
    // heldSeries().
    return heldSeries(curve, sequence).get();
}

std::shared_ptr<const ChartSeries> CompareChartView::heldSeries(int curve, int sequence) const
{
    // Does not wait, so while series are being made ready the lookup below finds m_series empty
    // and returns nullptr.
    takeLoaded(false);
    if (curve != 1 || sequence < 0 || sequence >= int(m_series.size()))
        return nullptr;
    return m_series[size_t(sequence)];
}

ZOVAHistoryDetailModel *CompareChartView::modelAt(int curve, int sequence, long long index)
{
    if (curve != 1 || !m_readings || sequence < 0 || sequence >= int(m_readings->size()))
        return nullptr;
    const ReadingColumns &readings = (*m_readings)[size_t(sequence)];
    if (index < 0 || index >= (long long)readings.size())
        return nullptr;
    // The returned pointer is to a member that the next successful call overwrites. It is made
    // from m_readings, so it does not depend on the series being ready.
    m_tapped = readings.model(size_t(index));
    return &m_tapped;
}

const std::vector<float> *CompareChartView::windowValues() const
{
    // The window rule looks at the recording drawn last: a zoom waits for it.
    takeLoaded(true);
    return m_series.empty() ? nullptr : &m_series.back()->values;
}

void CompareChartView::drawChart(QPainter &p)
{
    // A whole paint (a grab) waits for readings being made ready.
    takeLoaded(paintingWhole());
    drawAxis(p);
    clearHitMaps();
    drawStoredCurves(p, storedPasses());
}

std::vector<ChartView::CurvePass> CompareChartView::storedPasses() const
{
    std::vector<CurvePass> passes;
    const int recordings = m_readings ? int(m_readings->size()) : 0;
    // One pass per recording, counted from m_readings and not m_series, so passes exist during a
    // load too. Curve number 1 is the one heldSeries() and modelAt() accept.
    for (int i = 0; i < recordings; ++i)
        passes.push_back({1, i, colorOf(i), true, curveLimitX()});
    return passes;
}
