#pragma once

#include <QPixmap>
#include <QString>
#include <QStringList>

// The live screens' bundle pictures, each file decoded once a run. A start hands the pictures
// its first screen shows to a few threads of their own (preload) while the main thread makes the
// window, so building the screen finds them decoded; a picture the main thread reaches before
// those threads have decoded it, it decodes itself (it never waits for them).
class LivePictures
{
public:
    LivePictures() = delete;

    // The bundle picture of this base name with the extension "png" ("@2x" on dense screens),
    // null when there is none; main thread.
    static QPixmap pixmap(const QString &base);
    // Decodes the pictures of these base names on threads of their own, in this order; main
    // thread. Names already asked for are left out.
    static void preload(const QStringList &bases);
    // What the live screen shows when it is first built, pictures by base name and by the
    // localisation key that names them, in the order they are best decoded in.
    static QStringList firstScreenPictures();
    static QStringList firstScreenLocalizedPictures();
};
