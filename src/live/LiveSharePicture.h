#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>

// The picture the live screen shares: the meter panel with its whole reading (value, unit,
// flags and clock) at the size every share target takes, wherever bars above the panel
// have moved it on this layout.
class LiveSharePicture
{
public:
    static constexpr QSize Size{320, 260};

    // The part of the screen to capture: the panel's rectangle grown around its centre to
    // the picture's proportions (and at least its size), moved and then cut to stay inside
    // `bounds`, the screen area the panel belongs to. The panel itself is never cut unless
    // it is larger than `bounds`.
    static QRect captureRegion(const QRect &panel, const QRect &bounds);

    // `captured` fitted into the picture: scaled to fit keeping its proportions, centred,
    // the rest `background`; one pixel per point.
    static QImage compose(const QImage &captured, const QColor &background);
};
