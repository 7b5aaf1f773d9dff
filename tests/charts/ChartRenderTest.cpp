// Offscreen renders of the three charts, checked by pixel probes and kept as PNG files
// (see ChartTestSupport.h for the folder) for a look by eye.
#include "ChartTestSupport.h"
#include "CompareChartView.h"
#include "ChartScaling.h"
#include "CurveRenderer.h"
#include "DataChartView.h"
#include "HeartbeatChartView.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace charttest;

namespace {

const QColor kBackground(22, 27, 38);
const QColor kCurve(38, 190, 255);

QImage renderChart(ChartView &chart, double dpr = 2.0, bool background = true)
{
    QImage img(QSize(chart.width(), chart.height()) * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(background ? kBackground : QColor(Qt::transparent));
    QPainter p(&img);
    chart.renderTo(p);
    p.end();
    return img;
}

QRgb pixelAt(const QImage &img, QPointF logical)
{
    const double dpr = img.devicePixelRatio();
    return img.pixel(int(logical.x() * dpr), int(logical.y() * dpr));
}

// Pixels close to a colour, split into those inside the plot rectangle (widened by one
// device pixel of anti-aliasing) and those outside it.
struct ColourCount
{
    int inside = 0;
    int outside = 0;
};

ColourCount countColour(const QImage &img, const QColor &c, const QRectF &plot, int tolerance = 40)
{
    ColourCount n;
    const double dpr = img.devicePixelRatio();
    const QRectF area(plot.left() * dpr - 1, plot.top() * dpr - 1, plot.width() * dpr + 2, plot.height() * dpr + 2);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (colourDistance(img.pixel(x, y), c) > tolerance)
                continue;
            if (area.contains(x + 0.5, y + 0.5))
                ++n.inside;
            else
                ++n.outside;
        }
    }
    return n;
}

std::vector<float> wave(int n, double base, double amp, double periods, double phase = 0)
{
    std::vector<float> v;
    for (int i = 0; i < n; ++i)
        v.push_back(float(base + amp * std::sin(phase + periods * 2 * M_PI * i / std::max(1, n - 1))));
    return v;
}

void setMaxMinLikeTheViewer(DataChartView &chart, const std::vector<ZOVAHistoryDetailModel> &list)
{
    std::vector<float> values;
    for (const auto &m : list)
        values.push_back(m.value);
    float lo = 0, hi = 0;
    ChartScaling::minMaxIgnoreOL(values, lo, hi);
    chart.setMaxMin(float(double(hi) * 1.3), lo);
}

} // namespace

TEST(ChartRender, StoredChartDrawsInsideThePlot)
{
    auto list = readings(wave(60, 12, 4, 1.5));
    list[20].value = 100000;  // over-range: skipped by the scale, drawn off the plot
    DataChartView chart;
    chart.setTouchable(true);
    chart.setDataItem(&list);
    setMaxMinLikeTheViewer(chart, list);
    const QImage img = renderChart(chart);
    EXPECT_TRUE(saveArtifact(img, QStringLiteral("stored-chart.png")));

    const ColourCount curve = countColour(img, kCurve, chart.geometry().plotRect());
    EXPECT_GT(curve.inside, 500);
    EXPECT_EQ(curve.outside, 0);
    // Axis and labels are white and lie on or outside the plot's edges.
    EXPECT_GT(countColour(img, Qt::white, chart.geometry().plotRect(), 10).outside, 20);

    // Every drawn reading within the plot shows its ring in the curve colour.
    const ChartGeometry &g = chart.geometry();
    for (int j : {5, 30, 50}) {
        const QPointF c = g.point(j, list[size_t(j)].value);
        ASSERT_TRUE(g.plotRect().contains(c)) << j;
        bool ring = false;
        for (double a = 0; a < 2 * M_PI; a += M_PI / 8) {
            const QPointF r = c + QPointF(3 * std::cos(a), 3 * std::sin(a));
            ring = ring || colourDistance(pixelAt(img, r), kCurve) < 50;
        }
        EXPECT_TRUE(ring) << j;
    }
}

// The last reading of a stored chart is drawn, whole, whatever the number of readings:
// its dot and ring stay left of the plot's edge and a tap on it finds it.
TEST(ChartRender, TheLastReadingOfAStoredChartIsDrawnWhole)
{
    for (int n : {6, 11, 60, 700, 5000}) {
        SCOPED_TRACE(n);
        auto list = readings(wave(n, 12, 4, 1.5));
        DataChartView chart;
        chart.setTouchable(true);
        chart.setDataItem(&list);
        setMaxMinLikeTheViewer(chart, list);
        const QImage img = renderChart(chart);
        if (n == 11)
            saveArtifact(img, QStringLiteral("stored-chart-11.png"));

        const ChartGeometry &g = chart.geometry();
        const QPointF last = g.point(n - 1, list.back().value);
        const double outer = chart.diameter / 2 + chart.lineWidth;
        EXPECT_LE(last.x() + outer, g.rightX);
        EXPECT_EQ(chart.hitAt(last, 4).index, n - 1);
        // The ring's right side is in the curve colour; right of it the curve has ended.
        EXPECT_LT(colourDistance(pixelAt(img, last + QPointF(chart.diameter / 2, 0)), kCurve), 60);
        EXPECT_GT(colourDistance(pixelAt(img, last + QPointF(outer + 1.5, 0)), kCurve), 60);
    }
}

TEST(ChartRender, StoredChartDotsAreBlackDiscsRingedInTheCurveColour)
{
    // Two readings of different units: no line, so the disc centres stay clear.
    std::vector<ZOVAHistoryDetailModel> list = {reading(5, "V"), reading(10, "mV")};
    DataChartView chart;
    chart.setDataItem(&list);
    chart.setMaxMin(13, 5);
    const QImage img = renderChart(chart, 2.0, false);
    for (int j : {0, 1}) {
        const QPointF c = chart.geometry().point(j, list[size_t(j)].value);
        const QRgb centre = pixelAt(img, c);
        EXPECT_EQ(qAlpha(centre), 255) << j;
        EXPECT_LT(colourDistance(centre, Qt::black), 30) << j;
        EXPECT_LT(colourDistance(pixelAt(img, c + QPointF(2.75, 0)), kCurve), 60) << j;
    }
    // Readings of the same unit are joined: the middle of the segment is curve-coloured.
    std::vector<ZOVAHistoryDetailModel> joined = {reading(5, "V"), reading(5, "V")};
    chart.setDataItem(&joined);
    chart.setMaxMin(6.5, 5);
    const QImage img2 = renderChart(chart, 2.0, false);
    const QPointF a = chart.geometry().point(0, 5), b = chart.geometry().point(1, 5);
    EXPECT_LT(colourDistance(pixelAt(img2, (a + b) / 2), kCurve), 40);
}

TEST(ChartRender, EmptyStoredChartDrawsNothing)
{
    std::vector<ZOVAHistoryDetailModel> list;
    DataChartView chart;
    chart.setDataItem(&list);
    chart.setMaxMin(0, 0);
    const QImage img = renderChart(chart, 1.0, false);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ASSERT_EQ(qAlpha(img.pixel(x, y)), 0) << x << "," << y;
}

TEST(ChartRender, CompareChartOfFiveRecordings)
{
    const QStringList colours = {"38 190 255", "39 254 133", "254 207 37", "255 99 132", "186 104 255"};
    auto data = std::make_shared<std::vector<ZOVAHistoryModel>>();
    const int lengths[5] = {80, 60, 45, 30, 12};
    for (int i = 0; i < 5; ++i) {
        ZOVAHistoryModel h;
        h.historyDetailArray = readings(wave(lengths[i], 10 + 1.5 * i, 3 - 0.4 * i, 1 + 0.3 * i, i));
        data->push_back(h);
    }
    float lo = 1e9f, hi = -1e9f;
    for (const auto &h : *data)
        for (const auto &m : *h.historyDetailArray) {
            lo = std::min(lo, m.value);
            hi = std::max(hi, m.value);
        }
    CompareChartView chart;
    chart.setTouchable(true);
    chart.setSelectedColors(colours);
    chart.setSelectedData(data);
    chart.setMaxMin(hi, lo);
    chart.initCompareData();
    EXPECT_EQ(chart.maxChildNumber(), 80);
    const QImage img = renderChart(chart);
    EXPECT_TRUE(saveArtifact(img, QStringLiteral("compare-chart.png")));

    const QRectF plot = chart.geometry().plotRect();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const ColourCount n = countColour(img, CompareChartView::colorFromText(colours[i]), plot, 30);
        EXPECT_GT(n.inside, 100);
        EXPECT_EQ(n.outside, 0);
        // The shorter recording ends further left: its last point at the same spacing.
        const auto &list = *(*data)[size_t(i)].historyDetailArray;
        EXPECT_NEAR(chart.geometry().sampleX((long long)list.size() - 1),
                    50 + (270.0 - FastChartView::kCurveEndMargin) / 80 * double(list.size()), 1e-9);
    }
    // The longest recording's last reading is drawn, inside the plot with its ring.
    const auto &longest = *(*data)[0].historyDetailArray;
    const QPointF end = chart.geometry().point(79, longest[79].value);
    EXPECT_LE(end.x() + chart.diameter / 2 + chart.lineWidth, chart.geometry().rightX);
    EXPECT_EQ(chart.hitAt(end, 4).index, 79);

    // New colours move nothing, they only recolour.
    const auto &last = *(*data)[4].historyDetailArray;
    const QPointF probe = chart.geometry().point(5, last[5].value) + QPointF(0, 3);
    chart.setSelectedColors({"38 190 255", "39 254 133", "254 207 37", "255 99 132", "255 255 0"});
    chart.requestRedraw();
    const QImage img2 = renderChart(chart);
    EXPECT_LT(colourDistance(pixelAt(img, probe), QColor(186, 104, 255)), 60);
    EXPECT_LT(colourDistance(pixelAt(img2, probe), QColor(255, 255, 0)), 60);

    // Fewer colour texts than recordings: the first palette colour, no crash.
    chart.setSelectedColors({"38 190 255"});
    const QImage img3 = renderChart(chart);
    EXPECT_LT(colourDistance(pixelAt(img3, probe), kCurve), 60);
}

TEST(ChartRender, CompareChartWithoutReadingsDrawsTheAxesOnly)
{
    auto data = std::make_shared<std::vector<ZOVAHistoryModel>>(2);
    (*data)[0].historyDetailArray = std::vector<ZOVAHistoryDetailModel>();
    CompareChartView chart;
    chart.setSelectedColors({"38 190 255"});
    chart.setSelectedData(data);
    chart.setMaxMin(0, 0);
    chart.initCompareData();
    const QImage img = renderChart(chart, 1.0, false);
    EXPECT_EQ(chart.geometry().xPoints, 20);
    EXPECT_GT(countColour(img, Qt::white, chart.geometry().plotRect(), 10).outside, 10);
    EXPECT_EQ(countColour(img, kCurve, chart.geometry().plotRect()).inside, 0);
}

TEST(ChartRender, LiveGraphShowsTheNewestReadingsInItsRectangle)
{
    // The portrait panel's graph: frame 270 x 95, plot (1, 10)-(270, 95).
    HeartbeatChartView graph(QRect(28, 79, 270, 95));
    graph.setChartType(1);
    graph.setBorder(1, 270, 10, 95);
    graph.setTouchable(true);
    const auto values = wave(100, 5, 1.5, 3.5);
    for (size_t i = 0; i < values.size(); ++i)
        graph.addPoint(reading(values[i], "V", int(i)));
    const QImage img = renderChart(graph);
    EXPECT_TRUE(saveArtifact(img, QStringLiteral("live-graph.png")));

    const ChartGeometry &g = graph.geometry();
    const ColourCount n = countColour(img, kCurve, g.plotRect());
    EXPECT_GT(n.inside, 300);
    EXPECT_EQ(n.outside, 0);
    // The dot of a recent reading is filled with the curve colour.
    const QPointF c = g.point(97, values[97]);
    if (g.plotRect().contains(c)) {
        EXPECT_LT(colourDistance(pixelAt(img, c), kCurve), 40);
    }
    EXPECT_NEAR(g.sampleX(99), 270, 1e-9);
}

// The quick drawings against the painter's own ellipses and lines for every reading: the
// columns of readings far below a pixel apart, and the dots put down as images with the
// lines rasterised as one shape where readings lie a pixel or more apart (the stored
// chart zoomed into its window).
TEST(ChartRender, QuickDrawingsMatchDrawingEveryPoint)
{
    // 8000 readings of a random walk across 270 points: far below a pixel apart.
    std::vector<float> v;
    uint32_t seed = 12345;
    float x = 0;
    for (int i = 0; i < 8000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        x += float(int(seed >> 24) - 128) / 256.0f;
        v.push_back(x);
    }
    ChartSeries s;
    s.assignValues(v, true);
    for (bool window : {false, true}) {
        SCOPED_TRACE(window ? "a window of 300" : "the whole walk");
        ChartGeometry g;
        ZoomPanState z;
        float lo = 0, hi = 0;
        ChartScaling::minMaxIgnoreOL(v, lo, hi);
        ChartScaling::scaleStored(g, z, 8000, hi * 1.3f, lo);
        if (window) {
            ZoomPanState::applySampleWindow(g, v, true);
            z.zoomAction(g, 1.1);
        }
        ASSERT_EQ(g.spacing() * 2 >= 1, window);
        for (bool dots : {true, false}) {
            SCOPED_TRACE(dots ? "dots" : "lines only");
            CurveStyle style;
            style.layered = true;
            style.showCircle = dots;
            const IndexRange range = g.visibleRange(s.size(), g.rightX - 10, 5);

            auto draw = [&](CurveRenderer::Mode mode) {
                QImage img(640, 456, QImage::Format_ARGB32_Premultiplied);
                img.setDevicePixelRatio(2);
                img.fill(Qt::transparent);
                QPainter p(&img);
                p.setClipRect(g.plotRect());
                CurveRenderer::draw(p, g, s, range, style, mode);
                return img;
            };
            const QImage fast = draw(CurveRenderer::Mode::Auto);
            const QImage full = draw(CurveRenderer::Mode::EveryPoint);
            const QString name = QStringLiteral("%1%2").arg(window ? "window" : "decimated", dots ? "" : "-lines");
            saveArtifact(fast, name + QStringLiteral(".png"));
            saveArtifact(full, name + QStringLiteral("-every-point.png"));

            int painted = 0, differing = 0;
            for (int y = 0; y < full.height(); ++y) {
                for (int x2 = 0; x2 < full.width(); ++x2) {
                    const QRgb a = fast.pixel(x2, y), b = full.pixel(x2, y);
                    if (qAlpha(a) == 0 && qAlpha(b) == 0)
                        continue;
                    ++painted;
                    const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                            std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                    if (d > 128)
                        ++differing;
                }
            }
            ASSERT_GT(painted, 1000);
            EXPECT_LT(double(differing) / painted, 0.05) << differing << " of " << painted;
        }
    }
}

// Dots blended straight into a picture are what the painter puts down, pixel for pixel:
// every level of coverage over every kind of ground, whole and partly transparent.
TEST(ChartRender, DotsBlendedStraightIntoAPictureAreThePaintersPixels)
{
    uint32_t seed = 5;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const auto premultiplied = [&next](int alphaKind) {
        const int a = alphaKind == 0 ? 0 : alphaKind == 1 ? 255 : int(next() % 256);
        const auto ch = [&next, a] { return a == 0 ? 0 : int(next() % uint32_t(a + 1)); };
        return qRgba(ch(), ch(), ch(), a);
    };
    QImage src(23, 19, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x)
            src.setPixel(x, y, premultiplied(int(next() % 3)));
    struct Case
    {
        const char *name;
        QPoint at;
        QRect part;
        bool opaqueGround;
    };
    const Case cases[] = {
        {"whole, on an opaque ground", {3, 4}, src.rect(), true},
        {"whole, on a partly transparent ground", {0, 0}, src.rect(), false},
        {"a part, at the far corner", {40 - 9, 30 - 7}, QRect(5, 6, 9, 7), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage ground(40, 30, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < ground.height(); ++y)
            for (int x = 0; x < ground.width(); ++x)
                ground.setPixel(x, y, c.opaqueGround ? (premultiplied(1)) : premultiplied(int(next() % 3)));
        QImage painted = ground.copy(), blended = ground.copy();
        {
            QPainter p(&painted);
            p.drawImage(c.at, src, c.part);
        }
        CurveRenderer::blendOver(blended, c.at, src, c.part);
        EXPECT_EQ(blended, painted);
    }
}
