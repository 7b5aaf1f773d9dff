/*
 * Draws a single series whose readings are pulled from a delegate, with the arithmetic left to
 * StatisticsLineGeometry. Both the width pass and each paint collect the samples anew and write
 * the bounds they come back with into m_bounds, so a range widened by one pass is where the next
 * one starts. Pinch and wheel steps change the time scale and rerun the width pass, whose result
 * goes to the container through contentWidthChanged.
 */
#include "StatisticsLineView.h"

#include "AppStyle.h"
#include "ChartPinchInput.h"

#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QWheelEvent>

StatisticsLineView::StatisticsLineView(const QRect &frame, ISStatisticsLineViewDelegate *delegate, bool needCircle,
                                       bool needGesture, QWidget *parent)
    : QWidget(parent)
    , m_delegate(delegate)
    , m_needGesture(needGesture)
    , m_needCircle(needCircle)
{
    setGeometry(frame);
    setAttribute(Qt::WA_TranslucentBackground);
    if (needGesture)
        grabGesture(Qt::PinchGesture);
}

double StatisticsLineView::valueOfYCoordinate(double value) const
{
    return StatisticsLineGeometry::valueOfYCoordinate(value, height(), m_bounds);
}

// The earlier circle is reset before the new one is remembered; the other way round, the circle
// just pressed would lose its clicked look.
void StatisticsLineView::pointCircle(StatisticsPointCircle *circle, QPointF touch, int viewTag)
{
    if (m_clickedCircle)
        m_clickedCircle->resetToUnClickedStatus();
    m_clickedCircle = circle;
    if (m_delegate)
        m_delegate->statisticsLineViewTouchViewTag(this, touch, viewTag);
}

// Drops no state: list, bounds and scale stay, and the next paint uses them again.
void StatisticsLineView::clearAll()
{
    update();
}

void StatisticsLineView::setNeedCircleNeedXCoordinateNeedYCoordinate(bool needCircle, bool needX, bool needY)
{
    m_needCircle = needCircle;
    m_isNeedX = needX;
    m_isNeedY = needY;
    update();
}

// The scale is stored as given; the geometry functions treat an unusable one as 10 whenever they
// read it.
void StatisticsLineView::setLineViewMinValueMaxValueXTime(double min, double max, double xTime)
{
    m_bounds = {max, min};
    m_xTime = xTime;
    update();
}

// Asks the delegate on first use and afterwards only when m_isNewArray is set. Without a delegate
// the list stays as it is.
void StatisticsLineView::takeList()
{
    if (m_delegate && (!m_list || m_isNewArray)) {
        m_list = m_delegate->getDotArray();
        m_isNewArray = false;
    }
}

// The list supplies just the count; the values are asked for one index at a time.
std::vector<StatisticsLineGeometry::Sample> StatisticsLineView::samples()
{
    takeList();
    std::vector<StatisticsLineGeometry::Sample> out;
    const int count = m_list ? int(std::min<size_t>(m_list->size(), size_t(INT_MAX))) : 0;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        // An index without a reading becomes value 0 at second 0, so sample positions keep
        // matching the delegate's indexes.
        const std::optional<ZOVAHistoryDetailModel> m = m_delegate->statisticsLineViewGetValueAtIndex(this, i);
        out.push_back(m ? StatisticsLineGeometry::Sample{m->value, m->recordNumble} : StatisticsLineGeometry::Sample{});
    }
    return out;
}

void StatisticsLineView::confirmViewWidth()
{
    const StatisticsLineGeometry::WidthPass pass = StatisticsLineGeometry::widthPass(samples(), m_xTime, m_bounds);
    // Stored before the signal, so a receiver that reads the bounds already gets the widened ones.
    m_bounds = pass.bounds;
    emit contentWidthChanged(pass);
    update();
}

void StatisticsLineView::pinchDetected(bool positiveVelocity)
{
    m_xTime = StatisticsLineGeometry::pinched(m_xTime, positiveVelocity);
    confirmViewWidth();
}

bool StatisticsLineView::event(QEvent *e)
{
    // Without m_needGesture neither pinch nor wheel reaches the zoom code, and events take
    // QWidget's usual way.
    if (m_needGesture && ChartPinchInput::pinchStep(e, [this](bool positive) { pinchDetected(positive); }))
        return true;
    return QWidget::event(e);
}

void StatisticsLineView::wheelEvent(QWheelEvent *e)
{
    if (!(m_needGesture && ChartPinchInput::wheelStep(e, [this](bool positive) { pinchDetected(positive); })))
        QWidget::wheelEvent(e);
}

void StatisticsLineView::paintEvent(QPaintEvent *event)
{
    // The exposed rect narrows down the vertical grid lines only; path and dots cover the whole
    // series, because the bounds depend on all the readings.
    const StatisticsLineGeometry::Drawing d = StatisticsLineGeometry::draw(
        samples(), QSizeF(size()), height(), m_xTime, m_bounds, m_needCircle, m_isNeedX, m_isNeedY,
        QRectF(event->rect()));
    m_bounds = d.bounds;

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // One point makes no line, so a lone reading leaves the curve out.
    if (d.path.size() > 1) {
        QPainterPath path(d.path.front());
        for (size_t i = 1; i < d.path.size(); ++i)
            path.lineTo(d.path[i]);
        p.setPen(QPen(AppStyle::color(AppStyle::CurveStats), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    const QColor dot = AppStyle::color(AppStyle::CurveStats);
    for (const QPointF &c : d.dots) {
        // Four wide and centred on the point: a dot at (100, 50) covers 98 to 102 by 48 to 52.
        const QRectF square(c.x() - 2, c.y() - 2, 4, 4);
        p.setPen(QPen(dot, 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(square);
        p.fillRect(square, dot);
    }
    // The grid comes last and lies over curve and dots.
    p.setPen(QPen(AppStyle::color(AppStyle::GridFine), 0.3));
    for (const QLineF &l : d.grid)
        p.drawLine(l);
}
