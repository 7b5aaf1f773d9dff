#include "CurveLayer.h"

#include <QPaintDevice>
#include <QPainter>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace {

bool whole(double v)
{
    // Infinity equals its own floor, so finiteness is tested separately.
    return std::isfinite(v) && v == std::floor(v);
}

} // namespace

// The world transform may only shift, because putDown() replaces it and carries over nothing but
// its dx and dy.
bool CurveLayer::landsOnPixels(const QPainter &p)
{
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QTransform world = p.worldTransform();
    const QTransform device = p.deviceTransform();
    // Only a layer that lands pixel on pixel looks as the curves drawn straight onto the
    // painter do (their edges blended in another order: at most a level or two apart). The
    // ratios are powers of two so that 1 / dpr is exact.
    return (dpr == 1 || dpr == 2 || dpr == 4) && world.type() <= QTransform::TxTranslate
           && device.type() <= QTransform::TxScale && device.m11() == dpr && device.m22() == dpr
           && whole(device.dx()) && whole(device.dy()) && p.opacity() == 1.0
           && p.compositionMode() == QPainter::CompositionMode_SourceOver;
}

void CurveLayer::paint(QPainter &p, Key key, const std::function<void(QPainter &)> &drawCurves, bool home)
{
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    if (!landsOnPixels(p) || key.rect().isEmpty()) {
        drawCurves(p);
        return;
    }
    // The painter's ratio goes into the key before the search, so a picture made for another ratio
    // is not matched.
    key.dpr = dpr;
    auto kept = std::find_if(m_kept.begin(), m_kept.end(), [&key](const Picture &k) { return k.key == key; });
    if (kept == m_kept.end()) {
        m_kept.insert(m_kept.begin(), draw(std::move(key), drawCurves, home));
        ++m_redraws;
    } else if (kept != m_kept.begin()) {
        // Moves the match to the front and keeps the order of the others: with A, B, C kept, a hit
        // on C gives C, A, B.
        std::rotate(m_kept.begin(), kept, kept + 1);
    }
    putDown(p, m_kept.front(), QRectF());
}

void CurveLayer::putDown(QPainter &p, const Picture &picture, const QRectF &clip) const
{
    const double dpr = picture.key.dpr;
    const QTransform world = p.worldTransform();
    p.save();
    // Set while the painter still works in chart points; after the next transform the same
    // rectangle would mean device pixels. An empty clip means none.
    if (!clip.isEmpty())
        p.setClipRect(clip, Qt::IntersectClip);
    // The scale of 1 / dpr cancels the device's own scale, so one image pixel covers one device
    // pixel and the origin can be given in device pixels: at ratio 2, origin 41 lands at point
    // 20.5.
    p.setWorldTransform(QTransform(1 / dpr, 0, 0, 1 / dpr, world.dx(), world.dy()));
    p.drawImage(picture.origin, picture.image);
    p.restore();
}

void CurveLayer::paintAway(QPainter &p, Key key, std::function<void(QPainter &)> drawAway, bool home,
                           std::function<void()> ready)
{
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    if (!landsOnPixels(p) || key.rect().isEmpty()) {
        drawAway(p);
        return;
    }
    key.dpr = dpr;
    // Comes before the search, so that a picture finished since the last paint is found by it.
    collectAway();
    auto kept = std::find_if(m_kept.begin(), m_kept.end(), [&key](const Picture &k) { return k.key == key; });
    if (kept != m_kept.end()) {
        std::rotate(m_kept.begin(), kept, kept + 1);
        // The view is back at a kept picture, so a queued request is out of date. One already
        // being drawn goes on and is kept when done.
        m_wanted.reset();
        putDown(p, m_kept.front(), QRectF());
        return;
    }
    // The picture of the same readings shown last stands in; after the readings changed, none.
    const auto sameReadings = [&key](const Picture &k) {
        if (k.key.dpr != key.dpr || k.key.passes.size() != key.passes.size())
            return false;
        for (size_t i = 0; i < key.passes.size(); ++i)
            if (k.key.passes[i].series != key.passes[i].series || k.key.passes[i].generation != key.passes[i].generation)
                return false;
        return true;
    };
    const auto near = std::find_if(m_kept.begin(), m_kept.end(), sameReadings);
    if (near != m_kept.end())
        putDown(p, *near, key.rect());
    // The picture wanted now is the one already being drawn, so nothing is started and an older
    // queued request is dropped.
    if (m_away && m_awayKey == key) {
        m_wanted.reset();
        return;
    }
    Wanted wanted{std::move(key), std::move(drawAway), home, std::move(ready)};
    // Only the newest request waits: if step 1 is being drawn while 2 and then 3 are asked for, 3
    // replaces 2, which is never drawn.
    if (m_away)
        m_wanted = std::move(wanted);
    else
        startAway(std::move(wanted));
}

void CurveLayer::startAway(Wanted wanted)
{
    auto away = std::make_shared<Away>();
    m_away = away;
    // Copied before wanted is moved into the task, so later paints can compare keys without
    // locking.
    m_awayKey = wanted.key;
    // The memory of a picture given up before, so that a run of pictures (a zoom or a pan
    // step after step) maps and unmaps none.
    QImage memory = takeImage(pictureSize(wanted.key.rect(), wanted.key.dpr));
    // The task owns all it uses and does not capture the layer; render() is static for the same
    // reason. It can therefore finish after the layer is gone.
    QThreadPool::globalInstance()->start([away, wanted = std::move(wanted), memory = std::move(memory)]() mutable {
        Picture picture = render(std::move(wanted.key), wanted.draw, wanted.home, std::move(memory));
        {
            const std::lock_guard<std::mutex> lock(away->mutex);
            away->picture = std::move(picture);
            away->done = true;
        }
        // Called after done is set and the lock released, so a paint it brings about can take the
        // picture.
        if (wanted.ready)
            wanted.ready();
    });
}

bool CurveLayer::drawingAway() const
{
    if (!m_away)
        return false;
    const std::lock_guard<std::mutex> lock(m_away->mutex);
    return !m_away->done;
}

void CurveLayer::collectAway()
{
    if (!m_away)
        return;
    Picture picture;
    {
        const std::lock_guard<std::mutex> lock(m_away->mutex);
        if (!m_away->done)
            return;
        picture = std::move(m_away->picture);
    }
    // The lock's scope has ended, which matters because the mutex is part of the object that may
    // be destroyed here.
    m_away.reset();
    // Besides making the key match no request, this lets go of the series its passes hold.
    m_awayKey = Key();
    ++m_drawnAway;
    // The same picture may have been drawn meanwhile by paint() or prepare(); a second copy would
    // take the place of another view.
    if (!std::any_of(m_kept.begin(), m_kept.end(), [&picture](const Picture &k) { return k.key == picture.key; })) {
        // What the picture given up held is the next one's memory; no more than that is kept.
        QImage spare = makeRoom(picture.image.size());
        if (!spare.isNull() && m_kept.size() + m_spare.size() < kKept)
            m_spare.push_back(std::move(spare));
        // Next after the one shown: it is shown when a paint asks for it.
        m_kept.insert(m_kept.begin() + (m_kept.empty() ? 0 : 1), std::move(picture));
    }
    // Moved out and cleared before the start, and only after m_away was reset, since startAway()
    // overwrites it.
    if (m_wanted) {
        Wanted wanted = std::move(*m_wanted);
        m_wanted.reset();
        startAway(std::move(wanted));
    }
}

bool CurveLayer::prepare(Key key, const std::function<void(QPainter &)> &drawCurves, bool home)
{
    // Needs a shown picture, whose ratio the key has to share. A picture for another ratio would
    // not match the next paint on the same device.
    if (m_kept.empty() || key.rect().isEmpty() || key.dpr != m_kept.front().key.dpr
        || std::any_of(m_kept.begin(), m_kept.end(), [&key](const Picture &k) { return k.key == key; }))
        return false;
    m_kept.insert(m_kept.begin() + 1, draw(std::move(key), drawCurves, home));
    ++m_prepared;
    return true;
}

bool CurveLayer::reserve()
{
    if (m_kept.empty())
        return false;
    const QSize pixels = m_kept.front().image.size();
    m_spare.erase(std::remove_if(m_spare.begin(), m_spare.end(), [pixels](const QImage &i) { return i.size() != pixels; }),
                  m_spare.end());
    // Adds one image per call until kept and spare together reach kKept, then returns false, so an
    // idle caller knows to stop.
    if (m_kept.size() + m_spare.size() >= kKept)
        return false;
    m_spare.emplace_back(pixels, QImage::Format_ARGB32_Premultiplied);
    // Writing every pixel makes the system provide the pages now and not during a paint.
    m_spare.back().fill(Qt::transparent);
    return true;
}

void CurveLayer::reserve(QSize pixels)
{
    if (pixels.isEmpty())
        return;
    m_spare.erase(std::remove_if(m_spare.begin(), m_spare.end(), [pixels](const QImage &i) { return i.size() != pixels; }),
                  m_spare.end());
    // Kept pictures of another size do not count, as their memory cannot be reused: with one of
    // four kept pictures in this size, three spares are made.
    const size_t sized = size_t(std::count_if(m_kept.begin(), m_kept.end(),
                                              [pixels](const Picture &k) { return k.image.size() == pixels; }));
    while (sized + m_spare.size() < kKept) {
        m_spare.emplace_back(pixels, QImage::Format_ARGB32_Premultiplied);
        m_spare.back().fill(Qt::transparent);
    }
}

QSize CurveLayer::pictureSize(const QRectF &plot, double dpr)
{
    // Rounded outwards so that partly covered pixels belong to the picture: from 10.3 to 20.2
    // points at ratio 2 it runs from 20 to 41, 21 pixels wide. render() has to compute its origin
    // the same way.
    const QPoint origin(int(std::floor(plot.left() * dpr)), int(std::floor(plot.top() * dpr)));
    return QSize(int(std::ceil(plot.right() * dpr)) - origin.x(), int(std::ceil(plot.bottom() * dpr)) - origin.y());
}

QImage CurveLayer::takeImage(QSize pixels)
{
    auto spare = std::find_if(m_spare.begin(), m_spare.end(), [pixels](const QImage &i) { return i.size() == pixels; });
    // Fresh memory is uninitialised and a spare may hold old pixels; render() clears either before
    // drawing.
    if (spare == m_spare.end())
        return QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    QImage image = std::move(*spare);
    m_spare.erase(spare);
    return image;
}

QImage CurveLayer::makeRoom(QSize pixels)
{
    QImage memory;
    // The least recently shown picture goes, one of a zoomed view first; its memory is
    // taken over when it has the size needed.
    if (m_kept.size() >= kKept) {
        // Searched from the back, the least recently used end. With zoomed Z1, home H1, zoomed Z2
        // and home H2 kept, Z2 goes.
        auto gone = std::find_if(m_kept.rbegin(), m_kept.rend(), [](const Picture &k) { return !k.home; });
        // A reverse iterator's base() is one past its element, hence the prev. If all are home
        // pictures, the last one goes.
        auto at = gone == m_kept.rend() ? m_kept.end() - 1 : std::prev(gone.base());
        if (at->image.size() == pixels)
            memory = std::move(at->image);
        m_kept.erase(at);
    }
    return memory;
}

CurveLayer::Picture CurveLayer::draw(Key key, const std::function<void(QPainter &)> &drawCurves, bool home)
{
    const QSize pixels = pictureSize(key.rect(), key.dpr);
    QImage memory = makeRoom(pixels);
    // The given-up picture's memory is preferred, then a spare, then a new image, so at a steady
    // plot size drawing seldom allocates.
    if (memory.size() != pixels)
        memory = takeImage(pixels);
    return render(std::move(key), drawCurves, home, std::move(memory));
}

CurveLayer::Picture CurveLayer::render(Key key, const std::function<void(QPainter &)> &drawCurves, bool home,
                                       QImage image)
{
    const double dpr = key.dpr;
    const QRectF plot = key.rect();
    Picture picture;
    picture.origin = QPoint(int(std::floor(plot.left() * dpr)), int(std::floor(plot.top() * dpr)));
    const QSize pixels = pictureSize(plot, dpr);
    picture.image = image.size() == pixels ? std::move(image) : QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.image.fill(Qt::transparent);
    // With the ratio set, the painter works in chart points, and the shift below puts the plot's
    // corner at the image's: origin (20, 8) at ratio 2 shifts by (-10, -4).
    picture.image.setDevicePixelRatio(dpr);
    QPainter layer(&picture.image);
    layer.translate(-picture.origin.x() / dpr, -picture.origin.y() / dpr);
    drawCurves(layer);
    // Painting has to end before the image's ratio is changed and the image handed on.
    layer.end();
    picture.image.setDevicePixelRatio(1.0);
    // A kept picture does not keep its readings alive.
    for (Pass &pass : key.passes)
        pass.held.reset();
    picture.key = std::move(key);
    picture.home = home;
    return picture;
}
