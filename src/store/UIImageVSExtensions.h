#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

// Bundle images by base name and extension. A device pixel ratio of 2 or more prefers
// "<base>@2x.<ext>" and falls back to the plain file; a ratio below 2 loads the plain file
// and falls back to "@2x". Returns QImage (null = none) so it also works without a screen.
// Nothing is cached.
class UIImageVSExtensions
{
public:
    UIImageVSExtensions() = delete;

    static QImage imageNamed(const QString &baseName, const QString &extension);
    // The image stretched to the size (aspect ratio not kept).
    static QImage scaleToSize(const QImage &image, const QSize &size);

    // The path imageNamed() would read, or an empty text when neither file exists.
    static QString pathForImage(const QString &baseName, const QString &extension);

    // Where images are looked for (default Bundle::imageFolders()); tests point it elsewhere.
    // An empty list restores the default.
    static void setImageFolders(const QStringList &folders);
    // The screen's device pixel ratio (default: the primary screen's, 1 without one).
    static void setDevicePixelRatioSource(std::function<qreal()> source);
    static qreal devicePixelRatio();
};
