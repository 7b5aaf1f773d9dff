#include "LiveSharePicture.h"

#include <gtest/gtest.h>

TEST(LiveSharePictureTest, TheRegionHoldsThePanelAtThePictureProportionsInsideItsBounds)
{
    struct Case { const char *name; QRect panel, bounds, region; };
    const Case cases[] = {
        // The portrait panel below a 48-point bar: grown to 260 high around its centre.
        {"room around", QRect(0, 95, 320, 203), QRect(0, 48, 320, 475), QRect(0, 67, 320, 260)},
        // Grown past the top of its bounds: slid down, the panel still whole.
        {"slid from the bar", QRect(0, 65, 320, 203), QRect(0, 48, 320, 381), QRect(0, 48, 320, 260)},
        // Taller than the picture and as wide as the bounds: cut at the bounds' sides.
        {"taller panel", QRect(0, 65, 320, 263), QRect(0, 48, 320, 381), QRect(0, 65, 320, 263)},
        // A wide landscape display: as high as the bounds allow, centred across.
        {"wide panel", QRect(12, 10, 527, 226), QRect(0, 0, 568, 320), QRect(12, 0, 527, 320)},
        {"no bounds", QRect(0, 0, 100, 100), QRect(), QRect(-110, -80, 320, 260)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QRect region = LiveSharePicture::captureRegion(c.panel, c.bounds);
        EXPECT_EQ(region, c.region);
        EXPECT_TRUE(region.contains(c.panel));
    }
}

TEST(LiveSharePictureTest, ACaptureIsFittedWholeAndCentredAtOnePixelAPoint)
{
    const QColor page(10, 20, 30);
    struct Case { const char *name; QSize captured; qreal dpr; QRect drawn; };
    const Case cases[] = {
        {"same size", {320, 260}, 1.0, QRect(0, 0, 320, 260)},
        {"twice the density", {640, 520}, 2.0, QRect(0, 0, 320, 260)},
        {"wide", {640, 260}, 1.0, QRect(0, 65, 320, 130)},
        {"tall", {320, 520}, 1.0, QRect(80, 0, 160, 260)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage captured(c.captured, QImage::Format_ARGB32_Premultiplied);
        captured.fill(Qt::white);
        captured.setDevicePixelRatio(c.dpr);
        const QImage picture = LiveSharePicture::compose(captured, page);
        ASSERT_EQ(picture.size(), QSize(320, 260));
        EXPECT_EQ(picture.devicePixelRatio(), 1.0);
        // White where the capture went, the page colour elsewhere (edges left to smoothing).
        for (const QPoint p : {c.drawn.center(), c.drawn.topLeft() + QPoint(2, 2), c.drawn.bottomRight() - QPoint(2, 2)})
            EXPECT_EQ(picture.pixelColor(p), QColor(Qt::white)) << p.x() << "," << p.y();
        if (c.drawn.top() > 2) {
            EXPECT_EQ(picture.pixelColor(160, 1), page);
        }
        if (c.drawn.left() > 2) {
            EXPECT_EQ(picture.pixelColor(1, 130), page);
        }
    }
    EXPECT_EQ(LiveSharePicture::compose(QImage(), page).pixelColor(160, 130), page);
}
