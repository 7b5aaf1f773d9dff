/*
 * Holds the panel layouts as plain numbers, chosen by orientation and keyboard state, and scales
 * thumbnails, without touching a widget.
 */
#include "WBPanelGeometry.h"

#include <cmath>

WBPanelGeometry::Authorize WBPanelGeometry::authorize(bool landscape)
{
    if (landscape)
        return {QSize(480, 320), QRect(10, 30, 460, 280), QRect(10, 10, 440, 260), QRect(0, 0, 440, 260),
                QPoint(240, 160), QRect(0, 0, 320, 44)};
    return {QSize(320, 480), QRect(10, 30, 300, 440), QRect(10, 10, 280, 420), QRect(0, 0, 280, 420),
            QPoint(160, 240), QRect(0, 0, 320, 44)};
}

WBPanelGeometry::Compose WBPanelGeometry::compose(bool landscape, bool keyboardUp)
{
    if (!landscape) {
        // In portrait the keyboard grows the panel by 51 points at its top and its bottom.
        const QRect panel = keyboardUp ? QRect(16, 12, 288, 335 + 2 * 51) : QRect(16, 63, 288, 335);
        return {QSize(320, 480), panel, QRect(15, 13, 48, 30), QRect(144 - 70, 27 - 15, 140, 30),
                QRect(225, 13, 48, 30), QRect(13, 60, 262, 150), QPoint(144, 260), QRect(210, 190, 30, 30),
                QRect(240, 191, 30, 30)};
    }
    Compose c{QSize(480, 320), QRect(16, 10, 448, 280), QRect(15, 13, 48, 30), QRect(224 - 70, 27 - 15, 140, 30),
              QRect(385, 13, 48, 30), QRect(13, 50, 422, 110), QPoint(224, 215), QRect(314, 160, 30, 30),
              QRect(344, 161, 30, 30)};
    // In landscape the panel keeps its frame. The text view gives up 50 points of height instead,
    // and the thumbnail, count and clear button below it move up by 60.
    if (keyboardUp) {
        c.textView = QRect(13, 50, 422, 60);
        c.thumbnailCentre = QPoint(224, 155);
        c.countLabel = QRect(314, 100, 30, 30);
        c.clearTextButton = QRect(344, 101, 30, 30);
    }
    return c;
}

// Keeps the picture's proportions: 400 x 300 gives 120 x 90, 300 x 400 gives 60 x 80, and a square
// one takes the second branch and gives 80 x 80. An empty picture returns an invalid QSize before
// a division by zero can happen.
QSize WBPanelGeometry::thumbnailSize(const QSize &picture)
{
    if (picture.isEmpty())
        return {};
    if (picture.width() > picture.height())
        return QSize(120, int(std::lround(120.0 * picture.height() / picture.width())));
    return QSize(int(std::lround(80.0 * picture.width() / picture.height())), 80);
}
