/*
 * Paints the curves, labels and grid of several series, and keeps child marker widgets for the
 * points in sight. The time scale and the bounds decide where points lie, so a change to either
 * drops the markers, and markersInvalidated asks the owner to call syncMarkers() again with the
 * visible strip. Pinch and wheel steps change the scale and then report the new content width
 * through contentWidthChanged. Painting works from the series and never from the markers.
 */
#include "MutiLineView.h"

#include "AppStyle.h"
#include "CompareChartView.h"

#include "ChartPinchInput.h"

#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

MutiLineView::MutiLineView(const QRect &frame, const MultiLineSeries &series, const QStringList &colors,
                           const QStringList &images, QWidget *parent)
    : QWidget(parent)
    , m_series(series)
    , m_colors(colors)
    , m_images(images)
{
    setGeometry(frame);
    setAttribute(Qt::WA_TranslucentBackground);
    grabGesture(Qt::PinchGesture);
}

// The touch arrives in the marker's own coordinates and is passed on in this view's coordinates.
void MutiLineView::pointCircle(StatisticsPointCircle *circle, QPointF touch, int)
{
    if (m_delegate)
        m_delegate->pointTouchEvent(this, circle->circleID(), circle->mapToParent(touch));
}

// The scale goes through effectiveXTime() before it is stored. Existing markers were placed with
// the old bounds and scale, and syncMarkers() does not move a marker it keeps, so they have to go.
void MutiLineView::setLineViewMinValueMaxValueXTime(double min, double max, double xTime)
{
    m_bounds = {max, min};
    m_xTime = MultiLineGeometry::effectiveXTime(xTime);
    dropMarkers();
    update();
}

// A directly connected receiver may resize this view and call syncMarkers() during the first emit,
// which keeps markers at positions from the old scale. Dropping them afterwards makes the next
// sync build them at the new ones.
void MutiLineView::confirmViewWidth()
{
    emit contentWidthChanged(MultiLineGeometry::widthPass(m_series.counts(), m_xTime));
    dropMarkers();
    update();
}

double MutiLineView::valueOfYCoordinate(double value) const
{
    return MultiLineGeometry::yOf(value, height(), m_bounds);
}

// The scale must change first, because confirmViewWidth() computes the width from it.
void MutiLineView::pinchDetected(bool positiveVelocity)
{
    m_xTime = MultiLineGeometry::pinched(m_xTime, positiveVelocity);
    confirmViewWidth();
}

void MutiLineView::setLineColorArrayAndLineImageArray(const QStringList &colors, const QStringList &images)
{
    m_colors = colors;
    m_images = images;
    dropMarkers();
    update();
}

// The QPointers turn null if a marker is destroyed elsewhere, and deleting null does nothing. The
// signal goes out last, when the table is already empty.
void MutiLineView::dropMarkers()
{
    for (const QPointer<StatisticsPointCircle> &m : std::as_const(m_markers))
        delete m.data();
    m_markers.clear();
    m_markedArea = QRectF();
    emit markersInvalidated();
}

QList<StatisticsPointCircle *> MutiLineView::markers() const
{
    QList<StatisticsPointCircle *> out;
    for (const QPointer<StatisticsPointCircle> &m : m_markers) {
        if (m)
            out << m.data();
    }
    return out;
}

// Moves the markers still in sight from m_markers to a new table, creates the ones not there yet,
// and deletes what is left over. The view's height, scale and bounds are read only when a marker
// is created.
void MutiLineView::syncMarkers(const QRectF &visible)
{
    const double s = MultiLineGeometry::sampleWidth(m_xTime);
    const double half = MultiLineGeometry::kMarkerSize / 2;
    QHash<QString, QPointer<StatisticsPointCircle>> kept;
    for (size_t i = 0; i < m_series.series.size(); ++i) {
        const auto &list = m_series.series[i];
        if (list.empty())
            continue;
        // Readings whose marker reaches into the visible strip.
        const long long first = std::max(0LL, (long long)std::floor((visible.left() - half) / s) - 1);
        // With a sample width of 27 and a half marker of 5, a strip from 270 to 540 gives first =
        // floor(265 / 27) - 1 = 8 and last = ceil(545 / 27) = 21, or the final reading if that
        // comes sooner.
        const long long last = std::min((long long)list.size() - 1, (long long)std::ceil((visible.right() + half) / s));
        for (long long j = first; j <= last; ++j) {
            const QString id = QStringLiteral("%1 %2").arg(i).arg(j);
            // take() removes the entry, so m_markers ends up holding just the markers that went
            // out of sight.
            QPointer<StatisticsPointCircle> marker = m_markers.take(id);
            if (!marker) {
                const QPointF p = MultiLineGeometry::pointOf(int(j), list[size_t(j)].value, height(), m_xTime, m_bounds);
                // A series beyond the end of the image list gets the default image.
                const QString image = int(i) < m_images.size() ? m_images[int(i)]
                                                               : QString::fromLatin1(StatisticsPointCircle::kDefaultImage);
                marker = new StatisticsPointCircle(MultiLineGeometry::markerRect(p), AppStyle::color(AppStyle::Hit), this, image, this);
                marker->setTag(int(j));
                marker->setCircleID(id);
                marker->show();
            }
            kept.insert(id, marker);
        }
    }
    // These were not claimed by any reading in the strip.
    for (const QPointer<StatisticsPointCircle> &m : std::as_const(m_markers))
        delete m.data();
    m_markers = kept;
    m_markedArea = visible;
}

bool MutiLineView::event(QEvent *e)
{
    if (ChartPinchInput::pinchStep(e, [this](bool positive) { pinchDetected(positive); }))
        return true;
    return QWidget::event(e);
}

void MutiLineView::wheelEvent(QWheelEvent *e)
{
    // QWidget's handler ignores the event, so a wheel turn that is no zoom step travels on to the
    // parent and can scroll.
    if (!(ChartPinchInput::wheelStep(e, [this](bool positive) { pinchDetected(positive); })))
        QWidget::wheelEvent(e);
}

void MutiLineView::paintEvent(QPaintEvent *event)
{
    const QRectF exposed(event->rect());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = height();
    QFont font = p.font();
    font.setPixelSize(10);
    font.setBold(true);
    p.setFont(font);
    for (size_t i = 0; i < m_series.series.size(); ++i) {
        const auto &list = m_series.series[i];
        if (list.empty())
            continue;
        // Only the stretch of the curve that crosses the exposed strip.
        const double s = MultiLineGeometry::sampleWidth(m_xTime);
        const long long n = (long long)list.size();
        // The extra points on both sides let segments that begin or end outside the strip be drawn
        // up to its edge. A strip from 270 to 297 at width 27 gives readings 8 to 12 of a long
        // list. Past the end of the curve both limits become n - 1, which is valid since the list
        // is not empty.
        const long long from = std::clamp((long long)std::floor(exposed.left() / s) - 2, 0LL, n - 1);
        const long long to = std::clamp((long long)std::ceil(exposed.right() / s) + 1, from, n - 1);
        QPainterPath path(MultiLineGeometry::pointOf(int(from), list[size_t(from)].value, h, m_xTime, m_bounds));
        for (long long j = from + 1; j <= to; ++j)
            path.lineTo(MultiLineGeometry::pointOf(int(j), list[size_t(j)].value, h, m_xTime, m_bounds));
        // A single reading, or a series without a colour of its own, falls back to the common
        // curve colour.
        const QColor color = list.size() > 1 && int(i) < m_colors.size()
            ? CompareChartView::colorFromText(m_colors[int(i)])
            : AppStyle::color(AppStyle::CurveLine);
        p.setPen(QPen(color, list.size() > 1 ? 1.0 : 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.setPen(AppStyle::color(AppStyle::Ink));
        for (const MultiLineGeometry::Label &label :
             MultiLineGeometry::sampleLabels(int(n), h, m_xTime, int(from), int(to) + 2)) {
            if (label.rect.intersects(exposed))
                p.drawText(label.rect, Qt::AlignCenter, label.text);
        }
    }
    // Drawn last, so the grid lies over curves and labels.
    p.setPen(QPen(AppStyle::color(AppStyle::GridFine), 0.3));
    for (const QLineF &line : MultiLineGeometry::grid(QSizeF(size()), m_xTime, m_series.modelType != 0))
        p.drawLine(line);
}
