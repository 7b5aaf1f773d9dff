#pragma once

#include <QSize>

// The size at which the app decodes any photo, picked or stored: at most LargestSide pixels
// on the long side, keeping its aspect. A 48 MP phone photo would pass Qt's allocation
// limit at full size and give no picture at all; common phone photos (12 MP, 4032 x 3024)
// come whole. Record photos are stored as picked, project photos at 320 pixels wide, so no
// screen shows more.
class PhotoSize
{
public:
    static constexpr int LargestSide = 4096;

    // The size to decode a photo of `size` at: `size` itself when it fits (or is unknown).
    static QSize kept(const QSize &size, int largestSide = LargestSide);
};
