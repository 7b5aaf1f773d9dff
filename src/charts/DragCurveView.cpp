/*
 * Draws the lines with their grid and labels, and turns mouse, wheel and pinch input into changes
 * of the geometry. Input handlers alter m_geo and ask for a repaint; each paint then rebuilds the
 * point tables through calculateTheData(). Taps and pinches look up points in those same tables,
 * so they rebuild them first in case a repaint is still pending. A press ends as a drag, as part
 * of a pinch or as a tap, told apart by m_panning and m_pinching.
 */
#include "DragCurveView.h"

#include "AppStyle.h"
#include "CompareChartView.h"
#include "FittedFont.h"
#include "SettingManager.h"
#include "ZOVAPopView.h"

#include <QGestureEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

DragCurveView::DragCurveView(const QRect &frame, const MultiLineSeries &lines, const QStringList &colors,
                             int lineMode, QWidget *parent)
    : QWidget(parent)
    , m_lineModels(lines)
    , m_colors(colors)
    , m_lineMode(lineMode)
{
    // Other modes collect and draw nothing; more than five lines are not shown.
    if (lineMode != 0 && lineMode != 1)
        m_lineModels.series.clear();
    // Lines past the fifth are dropped here, so later code can rely on the limit.
    if (m_lineModels.series.size() > size_t(DragCurveGeometry::kMaxLines))
        m_lineModels.series.resize(size_t(DragCurveGeometry::kMaxLines));
    setGeometry(frame);
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(kHideAfterTapMs);
    connect(&m_hideTimer, &QTimer::timeout, this, &DragCurveView::removeAllView);
}

void DragCurveView::setNeedPoint(bool on)
{
    m_needPoint = on;
    update();
}

void DragCurveView::layoutOnce()
{
    // An empty view must not be laid out: the geometry would mark itself done with a zero-height
    // origin. Once it is done, later resizes leave origin and zoom alone, until setOriginScale()
    // clears the flag.
    if (m_geo.isLayOut || width() <= 0 || height() <= 0)
        return;
    QStringList texts;
    for (const auto &line : m_lineModels.series) {
        for (const ZOVAHistoryDetailModel &m : line) {
            if (m.valueExtra)
                texts << *m.valueExtra;
        }
    }
    m_geo.layout(QSizeF(size()), texts);
    if (m_geo.hasValues)
        grabGesture(Qt::PinchGesture);
    // This can run inside a paint, through calculateTheData(). The flag is set by then, so it
    // leads to one more paint and not to a loop.
    update();
}

void DragCurveView::resizeEvent(QResizeEvent *)
{
    layoutOnce();
}

void DragCurveView::calculateTheData()
{
    // The order matters: the layout sets origin and zoom, initDataWithRect() derives the row and
    // column sizes from them, and linePoints() needs both.
    layoutOnce();
    m_geo.initDataWithRect(QSizeF(size()));
    m_lines.clear();
    // A line with nothing in sight still gets an empty table, so an index into m_lines is also the
    // index of the line's color and readings.
    for (const auto &line : m_lineModels.series)
        m_lines.push_back(m_geo.linePoints(line));
}

QColor DragCurveView::lineColor(int line) const
{
    return CompareChartView::colorFromText(line < m_colors.size() ? m_colors[line] : QString());
}

void DragCurveView::paintEvent(QPaintEvent *)
{
    calculateTheData();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();

    QPen grid(AppStyle::color(AppStyle::GridLight), 1);
    // Dash lengths count in pen widths, so at width 1 these are 10 pixels drawn and 2 left out.
    grid.setDashPattern({10, 2});
    p.setPen(grid);
    for (long long i : m_geo.visibleRows())
        p.drawLine(QPointF(DragCurveGeometry::kLeftBand, m_geo.rowY(i)), QPointF(w, m_geo.rowY(i)));
    for (long long c : m_geo.visibleColumns())
        p.drawLine(QPointF(m_geo.columnX(c), 0), QPointF(m_geo.columnX(c), h - DragCurveGeometry::kLabelHeight));

    // The label bands stay clear of curves.
    p.save();
    // These bounds match isVisible(), which decides whether a point can be tapped; change both
    // together. The restore below lifts the clip so that the labels can be drawn in the bands.
    p.setClipRect(QRectF(DragCurveGeometry::kLeftBand, 0, w - DragCurveGeometry::kLeftBand,
                         h - DragCurveGeometry::kLabelHeight));
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const auto &pts = m_lines[i];
        if (pts.empty())
            continue;
        const QColor color = lineColor(int(i));
        p.setPen(QPen(color, 1));
        QPainterPath path(pts.front().pos);
        for (const DragCurveGeometry::Point &pt : pts)
            path.lineTo(pt.pos);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        if (m_needPoint) {
            for (const DragCurveGeometry::Point &pt : pts) {
                const QRectF square(pt.pos.x() - 2, pt.pos.y() - 2, 4, 4);
                p.drawEllipse(square);
                p.fillRect(square, color);
            }
        }
    }
    p.restore();

    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(SmallestTextPixelSize);
    p.setFont(font);
    p.setPen(AppStyle::color(AppStyle::Ink));
    const QFontMetricsF fm(font);
    const std::vector<double> ys = m_geo.yValues();
    const std::vector<long long> rows = m_geo.visibleRows();
    // yValues() is built from visibleRows(), so ys[k] is the value of rows[k]. The column labels
    // below pair up in the same way.
    for (size_t k = 0; k < rows.size(); ++k) {
        const QRectF box(0, m_geo.rowY(rows[k]), DragCurveGeometry::kLabelWidth, DragCurveGeometry::kLabelHeight);
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop,
                   fm.elidedText(QString::asprintf("%.4f", ys[k]), Qt::ElideMiddle, box.width()));
    }
    const QStringList xs = m_geo.xValueTexts();
    const std::vector<long long> cols = m_geo.visibleColumns();
    for (size_t k = 0; k < cols.size(); ++k) {
        const QRectF box(m_geo.columnX(cols[k]), h - DragCurveGeometry::kLabelHeight, DragCurveGeometry::kLabelWidth,
                         DragCurveGeometry::kLabelHeight);
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop, fm.elidedText(xs[int(k)], Qt::ElideMiddle, box.width()));
    }
}

void DragCurveView::removeAllView()
{
    if (m_popView)
        m_popView->hide();
}

void DragCurveView::handleTapFrom(QPointF touch)
{
    // With the point marks switched off, taps do nothing.
    if (!m_needPoint)
        return;
    int hitLine = -1;
    int hitReading = -1;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        for (const DragCurveGeometry::Point &pt : m_lines[i]) {
            // Only drawn points count: none under the label bands.
            if (m_geo.isVisible(pt.pos) && DragCurveGeometry::isPointInRect(pt.pos, touch)) {
                hitLine = int(i);
                hitReading = pt.reading;
                break;  // first in its line; a later line replaces it
            }
        }
    }
    if (hitLine < 0)
        return;
    const ZOVAHistoryDetailModel *m = m_lineModels.reading(hitLine, hitReading);
    if (!m)
        return;

    // Line index 1 and reading 42 give 200042. Tags stay distinct as long as reading indexes are
    // below 100000.
    const int tag = (hitLine + 1) * 100000 + hitReading;
    const QString key(SettingKeys::LastPoint);
    bool show = true;
    // A new pop-up is shown even if the stored tag matches, since that tag may stem from an
    // earlier view. With an existing pop-up, the same point toggles it, and another point leaves
    // show true, which moves it there.
    if (!m_popView)
        m_popView = ZOVAPopView::initWithFrame(QRect(0, 0, 82, 59), this);
    else if (SettingManager::loadSetData(key) == QString::number(tag))
        show = m_popView->isHidden();
    SettingManager::saveSettringData(QString::number(tag), key);

    const QRect f = m_popView->frame();
    // Puts the bottom edge at the touch and a third of the width to its left. An 82 x 59 pop-up
    // for a touch at (100, 120) gets its corner at (72, 61).
    m_popView->setFrame(QRect(int(touch.x() - f.width() / 3.0), int(touch.y() - f.height()), f.width(), f.height()));
    m_popView->nameLabel()->setText(m->valueName.value_or(QString()));
    // The reading's own value is shown, not the height it is plotted at; 1.5 appears as 1.500000
    // before its unit.
    m_popView->valueLabel()->setText(QString::asprintf("%f %s", double(m->value),
                                                       qPrintable(m->valueUnit.value_or(QString()))));
    if (show) {
        m_popView->show();
        m_popView->raise();
        if (QTimer *t = m_popView->autoCloseTimer())
            t->start();
        // Starting a running timer restarts it, so each tap that shows the pop-up gives it the
        // full time again.
        m_hideTimer.start();
    } else {
        m_popView->hide();
    }
}

void DragCurveView::handlePinchFrom(Qt::GestureState state, double g)
{
    if (!m_geo.hasValues)
        return;
    if (state == Qt::GestureStarted) {
        // The anchor is picked from the first line's points, so they have to match the current
        // origin and zoom.
        calculateTheData();
        // Without a point of the first line there is nothing to anchor on.
        m_pinching = !m_lines.empty() && !m_lines.front().empty();
        if (m_pinching)
            m_geo.pinchBegan(g, m_lines.front());
        return;
    }
    if (!m_pinching)
        return;
    // The pop-up is placed in view coordinates and would stay behind when the points move, so it
    // is hidden first. Panning does the same.
    if (state == Qt::GestureUpdated && m_geo.pinchChanged(g)) {
        removeAllView();
        update();
    }
    if (state == Qt::GestureFinished || state == Qt::GestureCanceled)
        m_pinching = false;
}

void DragCurveView::handelPanFrom(Qt::GestureState state, QPointF location)
{
    if (!m_geo.hasValues)
        return;
    if (state == Qt::GestureStarted) {
        m_panBegin = location;
        return;
    }
    if (state == Qt::GestureUpdated) {
        m_geo.pan(location - m_panBegin);
        // Moving the start along makes each update add only the travel since the last one.
        m_panBegin = location;
        removeAllView();
        update();
    }
}

bool DragCurveView::event(QEvent *e)
{
    if (e->type() == QEvent::Gesture) {
        auto *ge = static_cast<QGestureEvent *>(e);
        if (auto *pinch = static_cast<QPinchGesture *>(ge->gesture(Qt::PinchGesture))) {
            // The total factor counts from the start of the gesture, which is what pinchChanged()
            // expects, as it divides by the previous one itself.
            handlePinchFrom(pinch->state(), pinch->totalScaleFactor());
            ge->accept(pinch);
            return true;
        }
    }
    return QWidget::event(e);
}

void DragCurveView::mousePressEvent(QMouseEvent *e)
{
    m_pressed = true;
    m_panning = false;
    m_pressPos = e->position();
}

void DragCurveView::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_pressed || m_pinching)
        return;
    // Like a touch screen, a drag is recognised after some travel and is then no tap.
    if (!m_panning && (e->position() - m_pressPos).manhattanLength() >= kPanThreshold) {
        m_panning = true;
        handelPanFrom(Qt::GestureStarted, m_pressPos);
    }
    if (m_panning)
        handelPanFrom(Qt::GestureUpdated, e->position());
}

void DragCurveView::mouseReleaseEvent(QMouseEvent *e)
{
    if (!m_pressed)
        return;
    m_pressed = false;
    if (m_panning) {
        handelPanFrom(Qt::GestureFinished, e->position());
        // A press that neither panned nor fell into a pinch is a tap.
        m_panning = false;
    } else if (!m_pinching) {
        calculateTheData();
        handleTapFrom(e->position());
    }
}

void DragCurveView::wheelEvent(QWheelEvent *e)
{
    // A plain or purely sideways wheel goes to the base class, so a surrounding scroll area can
    // still use it.
    if (!(e->modifiers() & Qt::ControlModifier) || e->angleDelta().y() == 0) {
        QWidget::wheelEvent(e);
        return;
    }
    // Ctrl+wheel is the desktop's pinch: one notch is one pinch of 1.25 or 0.8.
    e->accept();
    // A whole pinch is played for each event, so m_pinching is false again afterwards. The factors
    // undo each other: 10 goes to 12.5 and back to 10, unless an end of the zoom range cuts a step
    // short.
    handlePinchFrom(Qt::GestureStarted, 1.0);
    handlePinchFrom(Qt::GestureUpdated, e->angleDelta().y() > 0 ? 1.25 : 0.8);
    handlePinchFrom(Qt::GestureFinished, 1.0);
}
