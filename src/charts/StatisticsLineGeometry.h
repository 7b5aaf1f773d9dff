#pragma once

#include <QLineF>
#include <QRectF>
#include <QPointF>
#include <QSizeF>

#include <optional>
#include <vector>

// The single-series statistics chart's arithmetic: readings placed by whole seconds along a
// time axis of xTime seconds per 270 points, bounds that grow as readings leave them,
// one-second grid squares and the content width of the scrolling container.
class StatisticsLineGeometry
{
public:
    static constexpr double kVisibleWidth = 270.0;
    static constexpr double kMinXTime = 1.0;
    static constexpr double kMaxXTime = 1000.0;
    // Widgets cannot be wider; longer recordings are cut at this width.
    static constexpr double kMaxContentWidth = 16'000'000.0;

    struct Sample
    {
        double value = 0;
        qint32 recordNumble = 0;  // hundredths of a second
    };
    struct Bounds
    {
        double max = 0;
        double min = 0;
        bool operator==(const Bounds &) const = default;
    };

    // xTime 0 (or no usable number) counts as 10.
    static double effectiveXTime(double xTime);
    static double secondWidth(double xTime) { return kVisibleWidth / effectiveXTime(xTime); }
    static double xOf(qint32 recordNumble, double xTime);
    // (max - value) * H / (max - min), x 0.9 near the bottom, at least 3; H / 2 when max = min.
    static double valueOfYCoordinate(double value, double height, Bounds b);

    // Width pass: the bounds after readings 1 to n - 1 and the content widths it reports.
    struct WidthPass
    {
        Bounds bounds;
        std::optional<double> sizeWidth;    // the last reported width above 270
        std::optional<double> offsetWidth;  // the last reported width
    };
    static WidthPass widthPass(const std::vector<Sample> &samples, double xTime, Bounds b);

    struct Content
    {
        bool resize = false;
        QSizeF size;             // content size when resized
        double lineWidth = 0;    // the line view's width when resized
        double offset = 0;       // horizontal scroll offset
    };
    static Content content(const WidthPass &pass, double frameHeight);

    // Drawing pass: bounds updated on the way, the joined path (first point is reading 0),
    // the dots and the grid lines (vertical ones only where they meet `exposed`, when given).
    struct Drawing
    {
        Bounds bounds;
        std::vector<QPointF> path;
        std::vector<QPointF> dots;
        std::vector<QLineF> grid;
    };
    static Drawing draw(const std::vector<Sample> &samples, QSizeF rect, double frameHeight, double xTime, Bounds b,
                        bool needCircle, bool needX, bool needY, std::optional<QRectF> exposed = {});

    // One pinch step: zooms in (fewer seconds across) for a positive velocity.
    static double pinched(double xTime, bool positiveVelocity);
};
