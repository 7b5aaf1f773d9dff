#pragma once

#include "AppStyle.h"
#include "ChartGeometry.h"
#include "ChartSeries.h"
#include "ColumnLabels.h"
#include "CurveLayer.h"
#include "CurveRenderer.h"
#include "PopupLayout.h"
#include "ValueLabelFit.h"
#include "ZOVAPopView.h"
#include "ZoomPanState.h"

#include <QColor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFont>
#include <QPointer>
#include <QHash>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Base of every chart: holds the geometry and zoom state, paints grid, labels and curves,
// and turns mouse, touch, wheel and pinch input into taps, pans and zooms. The rules live
// in ChartGeometry, ZoomPanState and ChartScaling; this class only shows and forwards.
class ChartView : public QWidget
{
    Q_OBJECT
public:
    explicit ChartView(const QRect &frame = QRect(0, 0, 320, 228), QWidget *parent = nullptr);
    ~ChartView() override;

    // --- state shared by every chart
    ChartGeometry &geometry() { return m_geo; }
    const ChartGeometry &geometry() const { return m_geo; }
    ZoomPanState &zoomState() { return m_zoom; }
    const ZoomPanState &zoomState() const { return m_zoom; }

    void setBorder(int left, int right, int top, int bottom);  // left, right, top, bottom
    void resetXoffset() { m_geo.xOffset = 0; }

    int xPoints() const { return m_geo.xPoints; }
    void setXPoints(int v) { m_geo.xPoints = v; }
    int yPoints() const { return m_geo.yPoints; }
    void setYPoints(int v) { m_geo.yPoints = v; }
    float graduation() const { return m_geo.graduation; }
    void setGraduation(float v) { m_geo.graduation = v; }
    float scale() const { return m_geo.scale; }
    void setScale(float v) { m_geo.scale = v; }
    int chartType() const { return m_geo.chartType; }
    void setChartType(int v) { m_geo.chartType = v; }
    bool touchable() const { return m_touchable; }
    void setTouchable(bool v) { m_touchable = v; }
    QString recordFun() const { return m_recordFun; }
    void setRecordFun(const QString &fun) { m_recordFun = fun; }

    QColor axisColor = AppStyle::color(AppStyle::White);
    QColor gridColor = AppStyle::color(AppStyle::Grid);
    QColor temperatureCurveColor = AppStyle::color(AppStyle::Curve);
    QColor humidityCurveColor = AppStyle::color(AppStyle::CurveAlt);
    double diameter = 6.0;
    float lineWidth = 2.0f;
    bool showCircle = true;
    int lineCount = 1;

    // --- interaction
    void addGesture();                 // pinch (and Ctrl+wheel) and drag
    bool gesturesEnabled() const { return m_gestures; }
    void zoomInAction();
    void zoomOutAction();
    virtual void zoomAction(double f);
    virtual void restoreAction();
    void toggleCircleAction();
    // One pan / pinch callback (what a drag or pinch step delivers).
    virtual void handlePan(QPointF translation, QPointF velocity);
    virtual void handlePinch(double pinchScale, bool velocityPositive, bool began, QPointF centre);
    // What a tap at p (chart coordinates) does; the concrete charts replace it.
    virtual void touchesEnded(QPointF p);

    // --- pop-up
    ZOVAPopView *popView() const { return m_popView; }
    // The frame the pop-up was given, in chart coordinates.
    QRect popFrame() const { return m_popFrame; }
    void removePopView();
    // Style and frame of a value pop-up for a point; applied to the pop-up.
    static PopupLayout::Placement positivePopView(ZOVAPopView *pop, QPointF point);

    // Ask for a redraw. A redraw takes the open pop-up off the screen; this happens here,
    // not in paintEvent, which Qt also runs for exposes and resizes.
    virtual void requestRedraw();

    // Hit test against the last drawing: (curve, sequence, index) or index -1.
    struct Hit
    {
        int curve = 0;
        int sequence = 0;
        long long index = -1;
        QPointF point;
        bool anyRegistered = false;  // some point was registered (a miss closes the pop-up)
    };
    Hit hitAt(QPointF p, double radius) const;

    // Drawing in a given painter (tests render into images through it), whole: nothing left
    // to other threads. So is a paint into anything but the window (a grab for sharing).
    void renderTo(QPainter &p);
    // The time grid's labels as drawn now: the readings' times where they have them (the day
    // named where they run over more than one), else their numbers; each whole inside the chart.
    std::vector<ColumnLabels::Label> columnLabels() const;
    // The stored charts' curves as last drawn.
    const CurveLayer &curveLayer() const { return m_curveLayer; }

    // A curve of at least this many readings in sight, drawn at less than a device pixel a
    // reading, is drawn off the GUI thread (its picture's cost follows the plot's pixels, several
    // milliseconds); so is a loaded recording of as many readings made ready for drawing.
    static constexpr long long kAwayReadings = 1 << 17;

protected:
    // Readings of curve (curve, sequence) for drawing and hit tests.
    virtual const ChartSeries *seriesFor(int curve, int sequence) const;
    // The same series, held so that it may be drawn off the GUI thread; none: drawn on it only.
    virtual std::shared_ptr<const ChartSeries> heldSeries(int, int) const { return nullptr; }
    // A call, safe from any thread, that has the chart repainted once the event loop turns
    // (nothing once the chart is gone).
    std::function<void()> repaintLater() const;
    virtual ZOVAHistoryDetailModel *modelAt(int curve, int sequence, long long index);
    virtual long long readingCount() const;
    // Values the 300-sample window rule looks at (layer-drawn charts).
    virtual const std::vector<float> *windowValues() const { return nullptr; }
    // The time of the reading at an index, which names the time grid's lines; none (the lines
    // are numbered) unless the chart's readings carry their times.
    virtual QDateTime readingTime(long long index) const;
    // Whether the readings run over more than one day (the labels then name the days).
    virtual bool readingsSpanDays() const { return false; }
    // What the time grid's labels are read from, a number no other readings have had: the
    // axes are drawn anew when it changes.
    virtual quint64 labelSource() const;

    virtual void drawChart(QPainter &p);
    // Grid, axes and labels; a stored chart's through a picture kept until they change.
    void drawAxis(QPainter &p);
    // Draws one curve clipped to the plot and records what a tap can hit.
    void drawCurve(QPainter &p, int curve, int sequence, const QColor &color, bool layered, double limitX);
    // One curve of a stored chart's paint: drawCurve's arguments.
    struct CurvePass
    {
        int curve = 1;
        int sequence = 0;
        QColor color;
        bool layered = true;
        double limitX = 0;
    };
    // Draws the curves in order as drawCurve does, through the chart's curve layer.
    void drawStoredCurves(QPainter &p, const std::vector<CurvePass> &passes);
    // The curves a stored chart draws through its layer now; none for the other charts.
    virtual std::vector<CurvePass> storedPasses() const { return {}; }
    void clearHitMaps();
    // The paint under way must show everything at once (see renderTo).
    bool paintingWhole() const { return m_whole; }
    void resizeHitMaps();
    void showValuePopup(const Hit &hit, ZOVAHistoryDetailModel &m, const QString &fun, bool show, bool baseForm);
    void closePopup();
    void replacePopup(ZOVAPopView *pop);
    // The reading a tap at p hits (nullptr when none); a tap beside every drawn point
    // closes the pop-up.
    ZOVAHistoryDetailModel *tappedReading(QPointF p, double radius, Hit &hit);
    // Value pop-up of the stored charts (DataChartView, CompareChartView).
    void storedChartTap(QPointF p);

    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void showEvent(QShowEvent *event) override;

    ChartGeometry m_geo;
    ZoomPanState m_zoom;
    bool m_touchable = false;
    QString m_recordFun;
    QPointer<ZOVAPopView> m_popView;
    QRect m_popFrame;

    struct HitMap
    {
        bool filled = false;
        ChartGeometry geo;
        long long lastDrawn = -1;
    };
    std::vector<HitMap> m_hitMaps;  // index curve + 2 * sequence - 1

private:
    // The series, readings and look of one curve, its hit map brought up to date; nullopt
    // when the curve has no readings.
    std::optional<CurveLayer::Pass> prepareCurve(const CurvePass &pass);
    CurveStyle styleOf(const CurvePass &pass, bool dots) const;
    // The same without touching the hit maps, with the dots on or off.
    std::optional<CurveLayer::Pass> curvePass(const CurvePass &pass, bool dots) const;
    CurveLayer::Key storedKey(const std::vector<CurvePass> &passes, bool dots) const;
    bool atHome() const;
    void paintCurve(QPainter &p, const CurveLayer::Pass &pass) const;
    // The passes clipped to the plot of `g`: what a picture drawn off the GUI thread holds.
    static void paintPasses(QPainter &p, const ChartGeometry &g, const std::vector<CurveLayer::Pass> &passes);
    // After a paint drew the whole recording anew, with the event loop idle: what the next
    // changes would otherwise build on their paints (the whole recording with the dots
    // switched, the dot images, the layer's memory).
    void prepareAhead();
    // As the chart is shown: the layer's memory and the dot images of the chart's look, so that
    // the first paints after a change draw only what changed. (Not on a resize: touching a new
    // size's pages would cost the resize more than the paints it spares.)
    void prepareStored();
    // The whole recording with the dots switched, drawn unless kept; whether it was drawn.
    bool prepareSwitched(double dpr);

    void paintAxis(QPainter &p) const;
    void paintAxisLines(QPainter &p) const;
    // The time grid and its labels.
    void paintColumns(QPainter &p, const std::vector<GridLine> &columns) const;
    std::vector<ColumnLabels::Label> labelsOf(std::vector<GridLine> columns) const;
    // The value grid and its labels, drawn last.
    void paintRows(QPainter &p, const std::vector<GridLine> &rows) const;
    // The value labels' font, a little smaller when the widest would run into the axis.
    QFont valueFont(const std::vector<GridLine> &rows) const;

    // Who a repaint asked for from another thread goes to; cleared as the chart goes.
    struct RepaintTarget
    {
        std::mutex mutex;
        ChartView *chart = nullptr;
    };
    std::shared_ptr<RepaintTarget> m_repaintTarget;
    bool m_whole = false;
    CurveLayer m_curveLayer;
    CurveLayer m_axisLayer;
    mutable ValueLabelFit m_valueFit;
    mutable QHash<QString, QSizeF> m_labelSizes;  // the time axis's labels as measured
    mutable QFont m_labelSizesFont;
    std::vector<CurvePass> m_storedPasses;  // of the last paint through the layer
    bool m_aheadQueued = false;
    bool m_gestures = false;
    bool m_pressed = false;
    bool m_panning = false;
    bool m_pinching = false;
    QPointF m_pressPos;
    QPointF m_lastPos;
    QElapsedTimer m_lastMoveTime;
    double m_lastPinchTotal = 1.0;
};
