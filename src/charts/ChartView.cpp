/*
 * Draws a chart with its axes and turns gestures and taps into pan, zoom and value pop-ups. Input
 * changes m_geo through m_zoom, and requestRedraw then closes the pop-up and schedules a paint.
 * Painting draws the curves first, noting for each curve the geometry it was drawn with, then the
 * axes; a later tap is searched in those notes. Charts with stored passes go through picture
 * layers whose keys hold what the picture depends on, and a timer chain prepares likely next
 * pictures at home position.
 */
#include "ChartView.h"

#include "AppStyle.h"
#include "ChartStrings.h"
#include "ColumnLabels.h"
#include "Logging.h"

#include <QBackingStore>
#include <QFontMetricsF>
#include <QGestureEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPinchGesture>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// A drag shorter than this is still a tap (as on a touch screen).
constexpr double kPanThreshold = 10.0;

// The box a grid label is set in, from its top-left corner.
constexpr QSizeF kLabelBox(120, 16);

QFont labelFont()
{
    QFont f;
    f.setPixelSize(12);
    return f;
}

// Grid lines in the grid colour, each with its labels set in `font`.
void paintGrid(QPainter &p, const std::vector<GridLine> &lines, const QColor &colour, const QFont &font,
               const std::function<QLineF(const GridLine &)> &lineOf)
{
    // The lines in one go (they lie apart, so alike one by one), then the labels beside them.
    std::vector<QLineF> drawn;
    drawn.reserve(lines.size());
    for (const GridLine &l : lines)
        drawn.push_back(lineOf(l));
    p.setPen(QPen(colour, 0.5));
    p.drawLines(drawn.data(), int(drawn.size()));
    p.setPen(AppStyle::color(AppStyle::White));
    p.setFont(font);
    for (const GridLine &l : lines) {
        if (l.labelled) {
            p.drawText(QRectF(l.labelAt, kLabelBox), Qt::AlignLeft | Qt::AlignTop, l.label);
            if (l.hasSecondLabel)
                p.drawText(QRectF(l.secondLabelAt, kLabelBox), Qt::AlignLeft | Qt::AlignTop, l.label);
        }
    }
}

} // namespace

ChartView::ChartView(const QRect &frame, QWidget *parent)
    : QWidget(parent)
    , m_repaintTarget(std::make_shared<RepaintTarget>())
{
    // Callbacks from repaintLater share this target instead of the chart, so they may outlive it.
    m_repaintTarget->chart = this;
    setGeometry(frame);
    setAttribute(Qt::WA_AcceptTouchEvents);
    resizeHitMaps();
}

ChartView::~ChartView()
{
    {
        // Waits for a callback that is just posting its repaint. One that runs later finds null
        // and does nothing.
        const std::lock_guard<std::mutex> lock(m_repaintTarget->mutex);
        m_repaintTarget->chart = nullptr;
    }
    // showValuePopup parents the pop-up to the window, so it would not go with the chart's own
    // children. One parented to the chart is left to QWidget's destructor.
    if (m_popView && m_popView->parentWidget() != this)
        delete m_popView.data();
}

void ChartView::setBorder(int left, int right, int top, int bottom)
{
    m_geo.setBorder(left, right, top, bottom);
}

void ChartView::addGesture()
{
    // The flag also opens mouse panning and Ctrl+wheel zooming, which mouseMoveEvent and
    // wheelEvent refuse without it.
    m_gestures = true;
    grabGesture(Qt::PinchGesture);
}

void ChartView::zoomInAction()
{
    // The bound is tested before the step, not after it, so a scale exactly at maxScale still
    // takes one more step.
    if (double(m_geo.scale) > m_zoom.maxScale)
        return;
    zoomAction(1.1);
}

void ChartView::zoomOutAction()
{
    if (double(m_geo.scale) < m_zoom.minScale)
        return;
    zoomAction(0.9);
}

void ChartView::zoomAction(double f)
{
    m_zoom.zoomAction(m_geo, f);
    requestRedraw();
}

void ChartView::restoreAction()
{
    m_zoom.restoreBase(m_geo);
    requestRedraw();
}

void ChartView::toggleCircleAction()
{
    showCircle = !showCircle;
    requestRedraw();
}

void ChartView::handlePan(QPointF translation, QPointF velocity)
{
    m_zoom.pan(m_geo, translation, velocity);
    requestRedraw();
}

void ChartView::handlePinch(double pinchScale, bool velocityPositive, bool began, QPointF centre)
{
    // Without a true result nothing is repainted, and an open pop-up stays.
    if (m_zoom.pinch(m_geo, pinchScale, velocityPositive, began, centre, readingCount()))
        requestRedraw();
}

void ChartView::removePopView()
{
    closePopup();
}

void ChartView::closePopup()
{
    if (m_popView)
        m_popView->doClose();
}

void ChartView::replacePopup(ZOVAPopView *pop)
{
    if (m_popView) {
        // Hidden at once but deleted from the event loop, so a pop-up whose own event led here is
        // not destroyed while still handling it.
        m_popView->hide();
        m_popView->deleteLater();
    }
    m_popView = pop;
}

PopupLayout::Placement ChartView::positivePopView(ZOVAPopView *pop, QPointF point)
{
    // The placement is computed and returned even when pop is null.
    const PopupLayout::Placement pl = PopupLayout::place(point);
    if (pop) {
        pop->setPopViewStyle(pl.style);
        pop->setFrame(pl.frame);
    }
    return pl;
}

void ChartView::requestRedraw()
{
    // The pop-up was placed beside a reading's old position, which the coming paint may move.
    closePopup();
    update();
}

const ChartSeries *ChartView::seriesFor(int, int) const
{
    // The base chart has no readings. Null here makes readingCount and labelSource 0 and lets
    // curvePass give nothing.
    return nullptr;
}

std::function<void()> ChartView::repaintLater() const
{
    // Captures the shared target by value and not this, so it can be called from another thread
    // and after the chart is gone. The queued call makes update run on the chart's own thread.
    return [target = m_repaintTarget] {
        const std::lock_guard<std::mutex> lock(target->mutex);
        // Queued to the chart: dropped with it when it goes first.
        if (ChartView *chart = target->chart)
            QMetaObject::invokeMethod(chart, [chart] { chart->update(); }, Qt::QueuedConnection);
    };
}

ZOVAHistoryDetailModel *ChartView::modelAt(int, int, long long)
{
    return nullptr;
}

quint64 ChartView::labelSource() const
{
    const ChartSeries *s = seriesFor(1, 0);
    return s ? s->generation() : 0;
}

QDateTime ChartView::readingTime(long long) const
{
    return {};
}

long long ChartView::readingCount() const
{
    const ChartSeries *s = seriesFor(1, 0);
    return s ? s->size() : 0;
}

void ChartView::resizeHitMaps()
{
    // Two slots for each sequence, one per curve, with room for one sequence at the least.
    m_hitMaps.assign(size_t(std::max(1, lineCount) * 2), HitMap());
}

void ChartView::clearHitMaps()
{
    for (HitMap &m : m_hitMaps)
        m = HitMap();
}

ChartView::Hit ChartView::hitAt(QPointF p, double radius) const
{
    Hit hit;
    // Slots are searched in order and the first hit ends the search, so curve 1 wins over curve 2
    // where their points overlap.
    for (size_t i = 0; i < m_hitMaps.size(); ++i) {
        const HitMap &map = m_hitMaps[i];
        if (!map.filled || map.lastDrawn < 0)
            continue;
        const int curve = int(i % 2) + 1;
        const int sequence = int(i / 2);
        const ChartSeries *s = seriesFor(curve, sequence);
        if (!s || s->empty())
            continue;
        // Set even when the tap then misses, which lets tappedReading tell a tap beside the points
        // from a chart with nothing to tap.
        hit.anyRegistered = true;
        // The series may have become shorter since it was painted, so the noted index is capped
        // before values are read.
        const long long last = std::min(map.lastDrawn, s->size() - 1);
        // Uses the geometry noted at the last paint, so the tap is matched with the points on the
        // screen even if m_geo has changed since.
        const long long j = map.geo.hitTest(p, radius, last, [s](long long k) { return s->values[size_t(k)]; });
        if (j >= 0) {
            hit.curve = curve;
            hit.sequence = sequence;
            hit.index = j;
            hit.point = map.geo.point(j, s->values[size_t(j)]);
            return hit;
        }
    }
    return hit;
}

void ChartView::showValuePopup(const Hit &hit, ZOVAHistoryDetailModel &m, const QString &fun, bool show,
                               bool baseForm)
{
    const PopupLayout::ValueTexts texts = PopupLayout::storedTexts(m, fun, &ChartStrings::text);
    // Shown in the window so a bubble near the chart's edge is not cut off.
    QWidget *host = window() ? window() : this;
    const int x = int(hit.point.x()), y = int(hit.point.y());
    ZOVAPopView *pop = ZOVAPopView::initWithFrame(baseForm ? QRect(x - 36, y - 89, 85, 89) : QRect(x, y - 89, 123, 89), host);
    pop->nameLabel()->setText(texts.name);
    pop->valueLabel()->setText(texts.value);
    pop->funLabel()->setText(texts.fun);
    pop->timeLable()->setText(baseForm ? m.recordTime.value_or(QString()) : texts.time);
    replacePopup(pop);
    // Kept in the chart's coordinates. positivePopView also sets the pop-up's frame in them, so
    // the mapping to the window must come after this line.
    m_popFrame = baseForm ? pop->frame() : positivePopView(pop, hit.point).frame;
    if (host != this)
        pop->setFrame(QRect(mapTo(host, m_popFrame.topLeft()), m_popFrame.size()));
    if (show) {
        pop->show();
        pop->raise();
    } else {
        pop->hide();
    }
}

ZOVAHistoryDetailModel *ChartView::tappedReading(QPointF p, double radius, Hit &hit)
{
    hit = hitAt(p, radius);
    if (hit.index < 0) {
        // A miss closes the open pop-up if there were points to hit; otherwise it is left alone.
        if (hit.anyRegistered)
            closePopup();
        return nullptr;
    }
    return modelAt(hit.curve, hit.sequence, hit.index);
}

void ChartView::storedChartTap(QPointF p)
{
    Hit hit;
    ZOVAHistoryDetailModel *m = tappedReading(p, diameter + 4, hit);
    if (!m)
        return;
    // Chart type 0 shows the pop-up for both curves, types 1 and 2 for the curve of that number.
    // In the other case a hidden pop-up still replaces the old one.
    const bool show = m_geo.chartType == 0 || m_geo.chartType == hit.curve;
    showValuePopup(hit, *m, m->valueType.value_or(QString()), show, false);
}

void ChartView::touchesEnded(QPointF p)
{
    // The base chart's own pop-up shows the chart's function text; the concrete charts
    // replace this.
    Hit hit;
    ZOVAHistoryDetailModel *m = tappedReading(p, diameter + 4, hit);
    if (!m)
        return;
    const bool show = m_geo.chartType == 0 || m_geo.chartType == hit.curve;
    showValuePopup(hit, *m, m_recordFun.isNull() ? QStringLiteral(" ") : m_recordFun, show, true);
}

CurveStyle ChartView::styleOf(const CurvePass &pass, bool dots) const
{
    CurveStyle style;
    style.color = pass.color;
    style.lineWidth = lineWidth;
    style.diameter = diameter;
    style.showCircle = dots;
    style.layered = pass.layered;
    return style;
}

// Collects what drawing a curve needs without changing the chart. prepareCurve adds the note for
// taps, while storedKey calls this directly, so pictures prepared ahead leave the hit maps as the
// last paint set them.
std::optional<CurveLayer::Pass> ChartView::curvePass(const CurvePass &pass, bool dots) const
{
    const ChartSeries *s = seriesFor(pass.curve, pass.sequence);
    if (!s || s->empty())
        return std::nullopt;
    CurveLayer::Pass prepared;
    prepared.series = s;
    prepared.held = heldSeries(pass.curve, pass.sequence);
    prepared.generation = s->generation();
    prepared.style = styleOf(pass, dots);
    // A dot or line reaches this far from its reading's centre, so readings slightly left of the
    // axis still count as visible.
    const double margin = diameter / 2 + lineWidth;
    prepared.range = m_geo.visibleRange(s->size(), pass.limitX, margin);
    return prepared;
}

std::optional<CurveLayer::Pass> ChartView::prepareCurve(const CurvePass &pass)
{
    // Curves count from 1 and sequences from 0: curve 2 of sequence 1 goes to slot 3, which hitAt
    // reads back as 3 % 2 + 1 and 3 / 2.
    const size_t mapIndex = size_t(pass.curve + 2 * pass.sequence - 1);
    if (mapIndex >= m_hitMaps.size())
        m_hitMaps.resize(mapIndex + 1);
    HitMap &map = m_hitMaps[mapIndex];
    const std::optional<CurveLayer::Pass> prepared = curvePass(pass, showCircle);
    if (!prepared) {
        // Clears the note of an earlier paint, or taps would still find points that are no longer
        // drawn.
        map = HitMap();
        return std::nullopt;
    }
    map.filled = m_touchable;
    map.geo = m_geo;
    map.lastDrawn = m_touchable ? prepared->range.last : -1;
    return prepared;
}

CurveLayer::Key ChartView::storedKey(const std::vector<CurvePass> &passes, bool dots) const
{
    // Leaves dpr for the caller to fill in. Both callers take it from the picture on show, without
    // which the keys could not compare equal.
    CurveLayer::Key key;
    key.geometry = m_geo;
    for (const CurvePass &pass : passes)
        if (const std::optional<CurveLayer::Pass> prepared = curvePass(pass, dots))
            key.passes.push_back(*prepared);
    return key;
}

bool ChartView::atHome() const
{
    // yOffset takes no part, as the scaling rules set it to fit the data before there is any pan
    // or zoom.
    return m_geo.scale == 1.0f && m_geo.xOffset == 0 && m_geo.deltaX == 0 && m_geo.deltaY == 0;
}

void ChartView::prepareAhead()
{
    // Cleared first, so that each early return below leaves the next paint free to start the chain
    // again.
    m_aheadQueued = false;
    const CurveLayer::Key *shown = m_curveLayer.shown();
    if (!shown || !atHome())
        return;
    CurveLayer::Key now = storedKey(m_storedPasses, showCircle);
    now.dpr = shown->dpr;
    // Changed since that paint: the paint that follows looks again.
    if (!(now == *shown))
        return;
    // One step a turn of the event loop, so that a person's next change waits for one at most.
    const auto step = [&]() {
        // Dots come first, then the picture with the dots switched, then the reserve. A true
        // result ends this turn and queues another; the chain stops when nothing returns true.
        for (const CurveLayer::Pass &pass : now.passes) {
            CurveStyle dotted = pass.style;
            dotted.showCircle = true;
            if (CurveRenderer::prepareDots(dotted, now.dpr))
                return true;
        }
        return prepareSwitched(now.dpr) || m_curveLayer.reserve();
    };
    if (step()) {
        m_aheadQueued = true;
        QTimer::singleShot(0, this, &ChartView::prepareAhead);
    }
}

bool ChartView::prepareSwitched(double dpr)
{
    CurveLayer::Key switched = storedKey(m_storedPasses, !showCircle);
    switched.dpr = dpr;
    // Copied before the key is moved into prepare, because draw refers to the passes during that
    // same call.
    const std::vector<CurveLayer::Pass> passes = switched.passes;
    const auto draw = [this, &passes](QPainter &q) {
        for (const CurveLayer::Pass &pass : passes)
            paintCurve(q, pass);
    };
    return m_curveLayer.prepare(std::move(switched), draw, true);
}

void ChartView::prepareStored()
{
    // Charts without stored passes do not draw through the layers, so there is nothing to get
    // ready.
    const std::vector<CurvePass> passes = storedPasses();
    if (passes.empty())
        return;
    const double dpr = devicePixelRatioF();
    m_curveLayer.reserve(CurveLayer::pictureSize(m_geo.plotRect(), dpr));
    CurveRenderer::prepareLines(CurveLayer::pictureSize(m_geo.plotRect(), dpr));
    // The same area as the key in drawAxis, so the size reserved here is the one painted later.
    m_axisLayer.reserve(CurveLayer::pictureSize(QRectF(rect()) | m_geo.plotRect().adjusted(-1, -1, 1, 1), dpr));
    // Whether or not the readings are ready yet.
    for (const CurvePass &pass : passes)
        CurveRenderer::prepareDots(styleOf(pass, true), dpr);
    ValueLabelFit::prepare(labelFont(), dpr);
}

void ChartView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    prepareStored();
}

void ChartView::paintCurve(QPainter &p, const CurveLayer::Pass &pass) const
{
    paintPasses(p, m_geo, {pass});
}

// Works from its arguments alone, so it can draw from copies while the chart moves on.
void ChartView::paintPasses(QPainter &p, const ChartGeometry &g, const std::vector<CurveLayer::Pass> &passes)
{
    for (const CurveLayer::Pass &pass : passes) {
        p.save();
        // The range takes in a reading on either side of the plot, whose lines would otherwise run
        // over the axes. The save and restore keep the clip from reaching what is drawn next.
        p.setClipRect(g.plotRect());
        CurveRenderer::draw(p, g, *pass.series, pass.range, pass.style);
        p.restore();
    }
}

void ChartView::drawCurve(QPainter &p, int curve, int sequence, const QColor &color, bool layered, double limitX)
{
    if (const std::optional<CurveLayer::Pass> pass = prepareCurve({curve, sequence, color, layered, limitX}))
        paintCurve(p, *pass);
}

void ChartView::drawStoredCurves(QPainter &p, const std::vector<CurvePass> &passes)
{
    CurveLayer::Key key;
    key.geometry = m_geo;
    // prepareCurve runs on every paint, also when a finished picture is reused, so the hit maps
    // stay in step with m_geo.
    for (const CurvePass &pass : passes)
        if (const std::optional<CurveLayer::Pass> prepared = prepareCurve(pass))
            key.passes.push_back(*prepared);
    if (key.passes.empty())
        return;
    // Kept for prepareAhead, which runs from a timer and has no caller to hand it the list.
    m_storedPasses = passes;
    const bool home = atHome();
    // A picture that costs what its many pixels cost is drawn off the GUI thread, the paint
    // putting down the nearest one ready meanwhile.
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // A drawing done away from this call needs its series after the paint has returned, so it is
    // allowed only if every pass has its series held.
    const bool held = std::all_of(key.passes.begin(), key.passes.end(), [](const CurveLayer::Pass &s) { return s.held; });
    const bool many = std::any_of(key.passes.begin(), key.passes.end(),
                                  [](const CurveLayer::Pass &s) { return s.range.size() >= kAwayReadings; });
    // True when readings lie closer than one device pixel: 1000 readings over 270 points are 0.27
    // apart, or 0.54 at a ratio of 2. A whole drawing is left out, as it must be complete when the
    // call returns.
    if (held && many && !m_whole && m_geo.spacing() * dpr < 1.0) {
        // Copies for the other thread: m_geo may change while it draws, and the key is moved away
        // in the call below.
        const ChartGeometry g = m_geo;
        const std::vector<CurveLayer::Pass> away = key.passes;
        m_curveLayer.paintAway(
            p, std::move(key), [g, away](QPainter &q) { paintPasses(q, g, away); }, home, repaintLater());
        return;
    }
    // Compared after the paint to tell a picture drawn anew from one reused; a reused one starts
    // no preparation.
    const int redraws = m_curveLayer.redraws();
    m_curveLayer.paint(
        p, key,
        [this, &key](QPainter &q) {
            for (const CurveLayer::Pass &pass : key.passes)
                paintCurve(q, pass);
        },
        home);
    if (home && m_curveLayer.redraws() != redraws && !m_aheadQueued) {
        // The chart's first picture: the one with the dots switched is drawn with it, as the
        // point style button may come before the event loop is ever idle.
        if (m_curveLayer.redraws() == 1 && m_curveLayer.shown())
            prepareSwitched(m_curveLayer.shown()->dpr);
        // Stops further paints from queuing a second chain while this one is waiting.
        m_aheadQueued = true;
        QTimer::singleShot(0, this, &ChartView::prepareAhead);
    }
}

void ChartView::drawAxis(QPainter &p)
{
    // The live charts' axes move with every reading: drawn straight, as a picture would be
    // drawn anew each time anyway.
    if (storedPasses().empty()) {
        paintAxis(p);
        return;
    }
    CurveLayer::Key key;
    key.geometry = m_geo;
    // The colours belong to the key, or a change of colour would go on showing the old picture.
    key.colours = {axisColor.rgba(), gridColor.rgba(), AppStyle::color(AppStyle::White).rgba()};
    // The chart and what its axes reach: a label running past the chart's edge is cut there,
    // as on the screen, so that every picture is of one size and takes the memory of another.
    key.area = QRectF(rect()) | m_geo.plotRect().adjusted(-1, -1, 1, 1);
    // The labels name the readings' times: new readings, new labels.
    key.source = labelSource();
    // Taken before the key is moved, since the drawing function still needs the area.
    const QRectF area = key.area;
    m_axisLayer.paint(
        p, std::move(key),
        [&](QPainter &q) {
            q.setClipRect(area, Qt::IntersectClip);
            paintAxis(q);
        },
        atHome());
}

void ChartView::paintAxis(QPainter &p) const
{
    paintAxisLines(p);
    paintColumns(p, m_geo.xGrid());
    paintRows(p, m_geo.yGrid());
}

void ChartView::paintAxisLines(QPainter &p) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(axisColor, 0.5));
    const ChartGeometry &g = m_geo;
    p.drawLine(QPointF(g.leftX, g.topY), QPointF(g.leftX, g.bottomY));
    p.drawLine(QPointF(g.leftX, g.bottomY), QPointF(g.rightX, g.bottomY));
    // The right axis belongs to chart type 0, the same type for which yGrid gives its lines a
    // second label.
    if (g.chartType == 0)
        p.drawLine(QPointF(g.rightX, g.bottomY), QPointF(g.rightX, g.topY));
    p.restore();
}

void ChartView::paintColumns(QPainter &p, const std::vector<GridLine> &columns) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const ChartGeometry &g = m_geo;
    p.setPen(QPen(gridColor, 0.5));
    std::vector<QLineF> lines;
    lines.reserve(columns.size());
    for (const GridLine &l : columns)
        lines.emplace_back(l.pos, g.topY, l.pos, g.bottomY);
    p.drawLines(lines.data(), int(lines.size()));
    p.setFont(labelFont());
    p.setPen(AppStyle::color(AppStyle::White));
    for (const ColumnLabels::Label &label : labelsOf(columns))
        p.drawText(label.box, Qt::AlignHCenter | Qt::AlignTop, label.text);
    p.restore();
}

std::vector<ColumnLabels::Label> ChartView::columnLabels() const
{
    return labelsOf(m_geo.xGrid());
}

// Takes the list by value because it clears labels and may replace all the lines with a single
// one, while the caller's grid stays as drawn.
std::vector<ColumnLabels::Label> ChartView::labelsOf(std::vector<GridLine> columns) const
{
    const long long n = readingCount();
    const auto timeOf = [this](long long i) { return readingTime(i); };
    const bool days = readingsSpanDays();
    const QString dayFormat = ChartStrings::text(QStringLiteral("Chart_Day_Format"));
    // Readings with times are named by them (a line on none left bare), others numbered.
    const bool times = n > 0 && readingTime(0).isValid();
    // A false result leaves every line without a label, and the block below then names a single
    // reading instead.
    if (times && !ColumnLabels::nameTimes(columns, n, timeOf, days, dayFormat))
        for (GridLine &l : columns)
            l.labelled = false;
    // Zoomed in so far that no labelled line is in sight: the first reading in sight is named.
    if (times && std::none_of(columns.begin(), columns.end(), [](const GridLine &l) { return l.labelled; })) {
        const long long j = m_geo.firstIndexAtOrRightOf(m_geo.leftX, n);
        // The first reading at or right of the left edge may itself lie past the right edge, and
        // then no label is added.
        if (j < n && m_geo.sampleX(j) <= m_geo.rightX) {
            GridLine line;
            line.pos = m_geo.sampleX(j);
            // Ordinals count from 1, indices from 0.
            line.ordinal = j + 1;
            line.labelled = true;
            line.labelAt = QPointF(line.pos, m_geo.bottomY);
            columns = {line};
            ColumnLabels::nameTimes(columns, n, timeOf, days, dayFormat);
        }
    }
    // A pan or zoom shows mostly labels shown before: their sizes are kept, as laying a text
    // out to measure it is a good part of drawing the axes.
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    // Emptied once it holds more than 256 texts, so long panning cannot grow it without end, and
    // on a change of font, as the sizes kept would no longer fit.
    if (m_labelSizes.size() > 256 || font != m_labelSizesFont) {
        m_labelSizes.clear();
        m_labelSizesFont = font;
    }
    return ColumnLabels::place(columns, m_geo, width(), times, [this, &metrics](const QString &text) {
        auto kept = m_labelSizes.constFind(text);
        if (kept == m_labelSizes.constEnd())
            kept = m_labelSizes.insert(text, metrics.size(0, text));
        return *kept;
    });
}

void ChartView::paintRows(QPainter &p, const std::vector<GridLine> &rows) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const ChartGeometry &g = m_geo;
    paintGrid(p, rows, gridColor, valueFont(rows), [&g](const GridLine &l) { return QLineF(g.leftX, l.pos, g.rightX, l.pos); });
    p.restore();
}

QFont ChartView::valueFont(const std::vector<GridLine> &rows) const
{
    // Value labels sit in the 45 points left of the axis; long ones are all set a little
    // smaller rather than run into the axis.
    QStringList labels;
    for (const GridLine &l : rows)
        if (l.labelled)
            labels << l.label;
    QFont font = labelFont();
    // One size is chosen from all the labels together, so the column of values stays even.
    font.setPixelSize(m_valueFit.pixelSize(font, labels));
    return font;
}

void ChartView::drawChart(QPainter &p)
{
    // With a row value of 0, yTransform puts every reading on the bottom edge. The offset and its
    // default are set together so that they agree.
    if (m_geo.graduation == 0.0f) {
        m_geo.graduation = 0.1f;
        m_zoom.defaultOffsetY = 10;
        m_geo.yOffset = 10;
    }
    // The curves go first, so the axes, grid and labels lie over them.
    const int type = m_geo.chartType;
    if (type == 1 || type == 0)
        drawCurve(p, 1, 0, temperatureCurveColor, false, m_geo.rightX);
    if (type == 2 || type == 0)
        drawCurve(p, 2, 0, humidityCurveColor, false, m_geo.rightX);
    drawAxis(p);
}

void ChartView::renderTo(QPainter &p)
{
    // Holds for this one drawing and makes drawStoredCurves finish the curves before it returns,
    // as no later repaint would reach the caller's painter.
    m_whole = true;
    drawChart(p);
    m_whole = false;
}

void ChartView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Painted into something other than the window's own store: a grab, whole.
    const QPaintDevice *target = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
    QBackingStore *store = backingStore();
    // With no backing store to compare with, the target counts as a grab. Without a paint device
    // the flag stays false.
    m_whole = target && !(store && target == store->paintDevice());
    drawChart(p);
    m_whole = false;
}

bool ChartView::event(QEvent *event)
{
    if (event->type() == QEvent::Gesture && m_gestures) {
        auto *ge = static_cast<QGestureEvent *>(event);
        if (auto *pinch = static_cast<QPinchGesture *>(ge->gesture(Qt::PinchGesture))) {
            const bool began = pinch->state() == Qt::GestureStarted;
            // A scale factor of 1 is no change, so the first step is judged against it: a total of
            // 1.05 counts as apart.
            if (began)
                m_lastPinchTotal = 1.0;
            // While this is set, mouse moves do not pan and a release is not taken as a tap.
            m_pinching = pinch->state() != Qt::GestureFinished && pinch->state() != Qt::GestureCanceled;
            const double total = pinch->totalScaleFactor();
            // The fingers' current direction: apart when this step grew the pinch.
            const bool apart = total > m_lastPinchTotal || (total == m_lastPinchTotal && total > 1);
            // The direction comes from the change and not the total: after 1.3, a total of 1.2
            // counts as closing although it is still above 1.
            m_lastPinchTotal = total;
            const QPointF centre = mapFromGlobal(pinch->centerPoint().toPoint());
            handlePinch(total, apart, began, centre);
            ge->accept(pinch);
            m_panning = false;
            return true;
        }
    }
    return QWidget::event(event);
}

void ChartView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_panning = false;
    // The press position gives the whole distance of the drag, the last position the speed of its
    // latest part.
    m_pressPos = m_lastPos = event->position();
    m_lastMoveTime.start();
}

void ChartView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed || !m_gestures || m_pinching)
        return;
    const QPointF pos = event->position();
    const QPointF t = pos - m_pressPos;
    // The threshold holds back only the start of a drag. Once panning, small moves count too, even
    // back near the press position.
    if (!m_panning && std::hypot(t.x(), t.y()) < kPanThreshold)
        return;
    m_panning = true;
    // Seconds since the last move, at least one millisecond so that the division is sound. A move
    // of 8 points in 16 ms gives 500 points a second.
    const double dt = std::max<qint64>(1, m_lastMoveTime.restart()) / 1000.0;
    const QPointF v = (pos - m_lastPos) / dt;
    m_lastPos = pos;
    // Hands over the whole translation since the press, not the step since the last move.
    handlePan(t, v);
}

void ChartView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    // A drag ends here, so letting go after a pan does not open a pop-up.
    if (m_panning) {
        m_panning = false;
        return;
    }
    if (m_pinching)
        return;
    touchesEnded(event->position());
}

void ChartView::wheelEvent(QWheelEvent *event)
{
    // Ctrl + wheel is the desktop's pinch.
    if (!m_gestures || !(event->modifiers() & Qt::ControlModifier)) {
        QWidget::wheelEvent(event);
        return;
    }
    // A purely horizontal turn gives 0 and zooms neither way, but the event is still accepted.
    const int dy = event->angleDelta().y();
    if (dy > 0)
        zoomInAction();
    else if (dy < 0)
        zoomOutAction();
    event->accept();
}
