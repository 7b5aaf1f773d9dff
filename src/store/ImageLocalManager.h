#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Project photos: "<cleaned key>.jpg" in Documents (JPEG quality 10 of 100), mirrored into
// the cloud container. Cleaning drops blanks and tabs (not line breaks) and turns path
// separators and control characters into "_", so a key typed by the user never leaves
// Documents; a key that cleans to nothing names no photo.
class ImageLocalManager
{
public:
    ImageLocalManager() = delete;

    // Writes the photo and offers it to the cloud 2 s later (also with the switch off).
    static bool SaveImageToLocal(const QImage &image, const QString &key);
    static bool saveOriginalImageToLocal(const QImage &image, const QString &key);
    static bool LocalHaveImage(const QString &key);
    static bool iCloudHaveImage(const QString &key);
    // Fetches the photo from the cloud on a worker thread into Documents.
    static void getImageFromiCloud(const QString &key);
    // The stored photo, decoded at most PhotoSize::LargestSide on its long side.
    static QImage GetImageFromLocal(const QString &key);
    // Aspect-fill: scaled to cover the target and centred, the overflow cut off.
    static QImage scalImage(const QImage &image, const QSize &targetSize);

    // "<cleaned key>.jpg", or empty when the key names no photo.
    static QString photoFileName(const QString &key);
    static QString cleanKey(const QString &key);
};
