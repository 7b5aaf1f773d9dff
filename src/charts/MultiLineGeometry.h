#pragma once

#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <climits>
#include <optional>
#include <vector>

// The multi-line statistics chart's arithmetic: several series placed by sample index
// (xTime samples per 270 points), values clamped into [min, max], a 19 x 19 marker on every
// point, sample numbers along the bottom and eight value labels on the left.
class MultiLineGeometry
{
public:
    static constexpr double kVisibleWidth = 270.0;
    static constexpr double kLabelBand = 15.0;
    static constexpr double kMarkerSize = 19.0;
    static constexpr double kProjectRowHeight = 27.0;
    static constexpr double kMinXTime = 1.0;
    static constexpr double kMaxXTime = 1000.0;
    static constexpr double kMaxContentWidth = 16'000'000.0;

    struct Bounds
    {
        double max = 0;
        double min = 0;
    };

    static double effectiveXTime(double xTime);
    static double sampleWidth(double xTime) { return kVisibleWidth / effectiveXTime(xTime); }
    static double clamp(double v, Bounds b);
    // (H - 15) (max - v) / (max - min) of the clamped value; mid-plot when max = min.
    static double yOf(double value, double height, Bounds b);
    static QPointF pointOf(int index, double value, double height, double xTime, Bounds b);
    static QRectF markerRect(QPointF point);

    // Content width at creation: the widest series, (count + 1) * 270 / xTime, at least the frame.
    static double initialContentWidth(const std::vector<int> &counts, double xTime, double frameWidth);
    // Width pass: the last reported width above 270, and the last one reported.
    struct WidthPass
    {
        std::optional<double> sizeWidth;
        std::optional<double> offsetWidth;
    };
    static WidthPass widthPass(const std::vector<int> &counts, double xTime);
    struct Content
    {
        bool resize = false;
        double width = 0;
        double offset = 0;
    };
    static Content content(const WidthPass &pass);

    struct Label
    {
        QRectF rect;
        QString text;
    };
    // Sample numbers 0 to count under a series (only those from `from` to `to`, when given).
    static std::vector<Label> sampleLabels(int count, double height, double xTime, int from = 0, int to = INT_MAX);
    // The eight value labels of the outer view, from the minimum upward.
    static std::vector<Label> valueLabels(double containerHeight, Bounds b);
    // Grid lines of the content; horizontal rows every sample width, or 27 for project records.
    static std::vector<QLineF> grid(QSizeF size, double xTime, bool projectRecords);

    static double pinched(double xTime, bool positiveVelocity);
};
