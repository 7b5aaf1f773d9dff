#pragma once

#include "ImagePicker.h"

#include <QImage>

#include <functional>

class QWidget;

// The photo choice of the new project form and the new record panel: a sheet offering the
// camera (position 0) and the album (position 1), then the picker of that source. A file
// that gives no picture, or an incomplete one, is told in an alert naming it.
class PhotoChoice
{
public:
    using Picked = std::function<void(const QImage &image)>;

    // Shows the sheet in `screen`'s window; `picked` runs only while `screen` lives.
    static void ask(QWidget *screen, int tag, Picked picked);
    // What a sheet position starts (the cancel position nothing).
    static void choose(QWidget *screen, int index, Picked picked);
    // The alert for a picked file that gives no picture, or an incomplete one.
    static void tellRefused(ImagePicker::Refusal refusal, const QString &path);
};
