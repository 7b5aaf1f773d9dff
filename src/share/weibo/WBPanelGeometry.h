#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Frames of the Weibo panels for a portrait (320 x 480) or landscape (480 x 320) window,
// in the coordinates of the whole panel (authorize) or of the inner panel (compose).
class WBPanelGeometry
{
public:
    struct Authorize
    {
        QSize whole;
        QRect panel;
        QRect container; // in the panel
        QRect webView;   // in the container
        QPoint indicatorCentre;
        QRect toolbar;
    };
    static Authorize authorize(bool landscape);

    struct Compose
    {
        QSize whole;
        QRect panel;
        QRect closeButton;
        QRect titleLabel;
        QRect sendButton;
        QRect textView;
        QPoint thumbnailCentre;
        QRect countLabel;
        QRect clearTextButton;
    };
    static Compose compose(bool landscape, bool keyboardUp);
    // The thumbnail's size: 120 wide for a picture wider than high, else 80 high.
    static QSize thumbnailSize(const QSize &picture);
    // Whether a window of this size is laid out in landscape.
    static bool isLandscape(const QSize &window) { return window.width() > window.height(); }
};
