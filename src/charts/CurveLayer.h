#pragma once

#include "ChartGeometry.h"
#include "ChartSeries.h"
#include "CurveRenderer.h"

#include <QImage>
#include <QSize>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QPainter;

// The curves of a stored chart, drawn once into an image of the plot's device pixels and
// put back on every later paint while all they are drawn from stays the same: a chart of
// millions of readings repaints (for an expose, a closed pop-up, a resize) without drawing
// its curves again. The last few pictures are kept, so going back to one of them (the dots on
// again) puts it back too; the pictures of the whole recording are given up last, so the
// way back after any number of zoom and pan steps costs no drawing. The chart may draw a
// picture it expects to need ahead, while the event loop is idle. The stored charts keep their
// axes and labels in a layer of their own the same way.
class CurveLayer
{
public:
    // One curve as drawn: its series (and that series' state), readings and look.
    struct Pass
    {
        const ChartSeries *series = nullptr;
        quint64 generation = 0;
        IndexRange range;
        CurveStyle style;
        // The series kept alive for a drawing off the GUI thread; none: drawn on it only.
        std::shared_ptr<const ChartSeries> held;
        bool operator==(const Pass &o) const
        {
            return series == o.series && generation == o.generation && range == o.range && style == o.style;
        }
    };
    // Everything the drawing depends on; the device pixel ratio is the painter's. The curves
    // are clipped to the plot, so the chart's size is not part of it. A layer of something
    // else drawn from the geometry (the axes and their labels) names the colours it is drawn
    // in and the area it covers.
    struct Key
    {
        ChartGeometry geometry;
        std::vector<Pass> passes;
        double dpr = 0;
        std::vector<QRgb> colours;
        QRectF area;  // chart points the picture covers; empty: the plot
        quint64 source = 0;  // what else it is drawn from (the readings an axis's labels name)
        bool operator==(const Key &) const = default;
        QRectF rect() const { return area.isEmpty() ? geometry.plotRect() : area; }
    };

    // Paints what `draw` paints (in chart points, within the key's plot) through the layer,
    // drawing the layer anew first when the key is none of the kept ones. A painter whose points do not fall on
    // whole device pixels at a ratio of 1, 2 or 4 (or that paints with opacity or another
    // composition mode) gets `draw` directly, and the layer stays as it was.
    // `home`: the picture is one of the chart's first, unzoomed view.
    void paint(QPainter &p, Key key, const std::function<void(QPainter &)> &draw, bool home = false);
    // Off the paint, each a step of a few milliseconds that says whether it did anything:
    // draws the picture of `key` (its dpr set, as the shown one's) when it is none of the
    // kept ones, kept next after the shown one; gets the memory of one more of the pictures
    // the layer keeps, so that no later paint waits for fresh pages.
    bool prepare(Key key, const std::function<void(QPainter &)> &drawCurves, bool home);
    // As paint(), but a picture that is not kept is drawn off the GUI thread by `drawAway`,
    // which holds everything it draws from: meanwhile the picture of the same readings shown
    // last is put down (none after the readings changed), and `ready` is called, from the
    // worker, once the picture is there for a paint to show. One picture is drawn at a time,
    // then the one asked for last.
    void paintAway(QPainter &p, Key key, std::function<void(QPainter &)> drawAway, bool home,
                   std::function<void()> ready);
    // A picture is being drawn off the GUI thread (not yet done).
    bool drawingAway() const;
    // How many pictures drawn off the GUI thread were taken in.
    int drawnAway() const { return m_drawnAway; }
    bool reserve();
    // All the memory the kept pictures of a plot of `pixels` take, its pages touched now, so
    // that no paint (not even the first ones after the chart is shown) waits for fresh pages.
    void reserve(QSize pixels);
    // The device pixels of the picture of a plot at a device pixel ratio.
    static QSize pictureSize(const QRectF &plot, double dpr);
    // Whether a picture drawn at the painter's device pixel ratio lands pixel on pixel, so
    // that putting it down looks as drawing straight onto the painter does.
    static bool landsOnPixels(const QPainter &p);
    // The key of the picture painted last, nullptr before any.
    const Key *shown() const { return m_kept.empty() ? nullptr : &m_kept.front().key; }
    // How often the layer was drawn anew on a paint (what the tests look at), and ahead of one.
    int redraws() const { return m_redraws; }
    int prepared() const { return m_prepared; }
    // The pictures' memory held, kept pictures and spare memory together.
    size_t picturesHeld() const { return m_kept.size() + m_spare.size(); }

    static constexpr size_t kKept = 4;

private:
    struct Picture
    {
        Key key;
        bool home = false;
        QPoint origin;  // device pixel of the image's top-left, from the chart's
        QImage image;   // device pixels, at ratio 1 so that it is put down pixel for pixel
    };
    // Draws a picture that is not kept yet, in the memory of the one given up or a spare.
    Picture draw(Key key, const std::function<void(QPainter &)> &drawCurves, bool home);
    // Draws the picture of `key` into `image` (of its size) or into fresh memory.
    static Picture render(Key key, const std::function<void(QPainter &)> &drawCurves, bool home, QImage image);
    // Room for one more kept picture: the least recently shown one goes, one of a zoomed view
    // first; its memory when it has the size `pixels`.
    QImage makeRoom(QSize pixels);
    QImage takeImage(QSize pixels);
    void putDown(QPainter &p, const Picture &picture, const QRectF &clip) const;

    // A picture drawn off the GUI thread, handed over once done.
    struct Away
    {
        std::mutex mutex;
        bool done = false;
        Picture picture;
    };
    struct Wanted
    {
        Key key;
        std::function<void(QPainter &)> draw;
        bool home = false;
        std::function<void()> ready;
    };
    void startAway(Wanted wanted);
    // Takes in the picture drawn off the GUI thread once done, and starts the one wanted next.
    void collectAway();

    std::vector<Picture> m_kept;  // most recently used first
    std::vector<QImage> m_spare;  // memory for pictures to come, its pages touched
    int m_redraws = 0;
    int m_prepared = 0;
    std::shared_ptr<Away> m_away;  // being drawn
    Key m_awayKey;
    std::optional<Wanted> m_wanted;  // next, once m_away is done
    int m_drawnAway = 0;
};
