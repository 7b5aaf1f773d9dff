#pragma once

#include "ZOVAHistoryDetailModel.h"

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The drag curve view's grid and zoom: an origin (`zeroPoing`) the user drags, a zoom
// between zoomMin and zoomMax whose step (zoomMax + 1 - scale) sets the value of one row
// (step x valueGap) and the readings per column (step), and the point of every reading in
// sight. Up to five lines.
class DragCurveGeometry
{
public:
    static constexpr int kMaxLines = 5;
    static constexpr double kLabelWidth = 200;
    static constexpr double kLabelHeight = 20;
    static constexpr double kLeftBand = 20;
    static constexpr double kOverRangePlot = 10000;

    double zoomMin = 1;
    double zoomMax = 20;
    double zoomDefault = 10;
    double scale = 10;
    double tempScal = 10;
    double beginscale = 1;
    QPointF zeroPoing;
    double origZeroPointY = 0;
    int divX = 10;  // rows
    int divY = 10;  // columns
    double scaleX = 0;
    double scaleY = 0;
    double valueGap = 1;
    double minValue = 0;
    double maxValue = 0;
    long long lastRow = 0;
    bool isLayOut = false;
    bool hasValues = false;
    QSizeF size;
    int valueCount = 0;

    // Pinch anchor (kept for calculateNewBeginPoint).
    QPointF pinCenterPoint;
    long long gridX = 0;
    long long gridY = 0;
    double gridX4Value = 0;
    double gridY4Value = 0;
    long long firstXPosition = 0;
    long long firstYPosition = 0;

    double step() const { return zoomMax + 1 - scale; }

    // First layout with the readings' displayed value texts (readings without one skipped).
    void layout(QSizeF viewSize, const QStringList &valueTexts);
    // Row and column sizes for the view, and tempScal following scale.
    void initDataWithRect(QSizeF viewSize);
    double calculateXCoordinate(double d) const;
    double calculateYCoordinate(double v) const;

    std::vector<long long> visibleColumns() const;
    std::vector<long long> visibleRows() const;
    std::vector<double> xValues() const;  // c x step per visible column
    std::vector<double> yValues() const;  // -i x step x valueGap per visible row
    QStringList xValueTexts() const;      // "%.0f"
    double columnX(long long c) const;
    double rowY(long long i) const;

    // The value a reading is plotted at: 10000 for a displayed "OL".
    static double plotValue(const ZOVAHistoryDetailModel &m);
    struct Point
    {
        QPointF pos;
        int reading = 0;  // index in the line's reading list
    };
    std::vector<Point> linePoints(const std::vector<ZOVAHistoryDetailModel> &readings) const;

    // Pinch: began with the recogniser's scale g, then changes. A change that would leave
    // the zoom range is held at its end and asks no redraw (false).
    void pinchBegan(double g, const std::vector<Point> &firstLine);
    bool pinchChanged(double g);
    void pan(QPointF delta);
    void scalePlus();
    void scaleMinus();
    // Fits the zoom to the value count; the next layout runs again.
    void setOriginScale();
    void calculateNewBeginPoint();

    // The 15 x 15 tap square from (x - 7, y - 7).
    static bool isPointInRect(QPointF point, QPointF touch);
    // Whether a point is in the plot, where it is drawn (not under the label bands).
    bool isVisible(QPointF point) const;
    // The list's value nearest to x by rank (see the view's rules); fewer than 10 values
    // take the last one where the tenth is asked for.
    static double findSimilarValue(std::vector<double> list, double x);

private:
    void zoomBy(double delta);
};
