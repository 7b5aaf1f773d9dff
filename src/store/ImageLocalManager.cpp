/*
 * Saves, finds, loads and scales photos kept as JPEG files in the documents folder. Saving and
 * looking up both derive the file name from the caller's key through photoFileName(), so they
 * agree on it, and a key that gives no name ends the operation early. SaveImageToLocal() also
 * schedules an upload, which saveOriginalImageToLocal() does not. scalImage() stands apart and
 * touches no file.
 */
#include "ImageLocalManager.h"

#include "AppPaths.h"
#include "Logging.h"
#include "PhotoSize.h"
#include "iCloudSynchronizer.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSaveFile>
#include <QThreadPool>
#include <QTimer>

namespace {
bool isBlank(QChar c)
{
    // The category takes in the no-break space and the ideographic space as well. A line break is
    // not in it, so cleanKey() turns that into an underscore instead of dropping it.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

bool writePhoto(const QImage &image, const QString &key, QString *nameOut)
{
    const QString name = ImageLocalManager::photoFileName(key);
    if (name.isEmpty()) {
        qCWarning(lcStore) << "photo key" << key << "names no file; not saved";
        return false;
    }
    if (image.isNull()) {
        qCWarning(lcStore) << "no photo to save under" << name;
        return false;
    }
    const QString path = AppPaths::documentsFile(name);
    // Written whole or not at all: a cut-off JPEG would replace a good photo.
    QSaveFile file(path);
    // The order matters: the target file is replaced only by commit(), reached once the whole
    // image has been encoded. Quality 10 of 100 favours small files over detail.
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly) || !image.save(&file, "JPEG", 10) || !file.commit()) {
        qCWarning(lcStore) << "could not write photo" << name << file.errorString();
        return false;
    }
    if (nameOut)
        *nameOut = name;
    return true;
}
} // namespace

// Makes a key usable as a file name: "Site A/3" becomes "SiteA_3". As blanks are dropped, "A B"
// and "AB" name the same photo.
QString ImageLocalManager::cleanKey(const QString &key)
{
    QString out;
    out.reserve(key.size());
    for (const QChar c : key) {
        if (isBlank(c))
            continue;
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            out.append(QLatin1Char('_'));
        else
            out.append(c);
    }
    return out;
}

QString ImageLocalManager::photoFileName(const QString &key)
{
    const QString cleaned = cleanKey(key);
    if (cleaned.isEmpty())
        return {};
    const QString name = cleaned + QStringLiteral(".jpg");
    // Checked with the extension on, as that is the name that reaches the disk.
    return AppPaths::isSafeFileName(name) ? name : QString();
}

bool ImageLocalManager::SaveImageToLocal(const QImage &image, const QString &key)
{
    QString name;
    if (!writePhoto(image, key, &name))
        return false;
    // Without an application object there is no event loop to run the timer; the photo is saved
    // all the same, so the answer is still true.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return true;
    // The timer lives on the main thread: a worker thread may have no running event loop.
    QMetaObject::invokeMethod(
        app,
        [name] {
            // `name` is captured by value, since this runs about two seconds after the saving call
            // has returned.
            QTimer::singleShot(2000, QCoreApplication::instance(), [name] {
                // A photo deleted meanwhile (its record went) has nothing to upload.
                if (QFile::exists(AppPaths::documentsFile(name)))
                    iCloudSynchronizer::synchronizer().uploadDataToiCloud(name);
            });
        },
        Qt::QueuedConnection);
    // True means the file is written; how the upload goes is not reported.
    return true;
}

bool ImageLocalManager::saveOriginalImageToLocal(const QImage &image, const QString &key)
{
    return writePhoto(image, key, nullptr);
}

bool ImageLocalManager::LocalHaveImage(const QString &key)
{
    const QString name = photoFileName(key);
    return !name.isEmpty() && QFile::exists(AppPaths::documentsFile(name));
}

bool ImageLocalManager::iCloudHaveImage(const QString &key)
{
    const QString name = photoFileName(key);
    return !name.isEmpty() && iCloudSynchronizer::synchronizer().downloadFileIfNotAvailable(name);
}

void ImageLocalManager::getImageFromiCloud(const QString &key)
{
    const QString name = photoFileName(key);
    if (name.isEmpty())
        return;
    // Runs on a pool thread so the caller is not held up; it gets no word of the outcome.
    QThreadPool::globalInstance()->start([name] { iCloudSynchronizer::synchronizer().downloadDataFromiCloud(name); });
}

QImage ImageLocalManager::GetImageFromLocal(const QString &key)
{
    const QString name = photoFileName(key);
    if (name.isEmpty())
        return {};
    const QString path = AppPaths::documentsFile(name);
    if (!QFile::exists(path))
        return {};
    // Decoded at the kept size, as a picked photo is: a large photo from the cloud folder
    // would pass Qt's allocation limit at full size.
    QImageReader reader(path);
    // size() normally comes from the file's header without decoding the pixels, and the scaled
    // size has to be set before read() to take effect.
    if (const QSize size = reader.size(), kept = PhotoSize::kept(size); kept != size)
        reader.setScaledSize(kept);
    QImage image = reader.read();
    if (image.isNull())
        qCWarning(lcStore) << "photo unreadable:" << name << reader.errorString();
    return image;
}

QImage ImageLocalManager::scalImage(const QImage &image, const QSize &targetSize)
{
    // Also keeps a zero width or height out of the divisions below.
    if (image.isNull() || targetSize.isEmpty()) {
        qCWarning(lcStore) << "could not scale image";
        return {};
    }
    QImage out(targetSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, which would show through wherever the source is
    // transparent.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (image.size() == targetSize) {
        painter.drawImage(QPoint(0, 0), image);
        return out;
    }
    const double w = image.width(), h = image.height();
    const double widthFactor = targetSize.width() / w;
    const double heightFactor = targetSize.height() / h;
    // The larger factor fills the target, and what sticks out is cut off evenly on both sides. For
    // 400x200 into 100x100 the factors are 0.25 and 0.5, so the image is drawn 200x100 at x = (100
    // - 200) / 2 = -50, losing 50 pixels left and right.
    const double scale = std::max(widthFactor, heightFactor);
    const double drawnW = w * scale, drawnH = h * scale;
    double x = 0, y = 0;
    // Only the axis with the smaller factor overflows and needs centring; with equal factors the
    // image fits exactly and starts at 0, 0.
    if (widthFactor > heightFactor)
        y = (targetSize.height() - drawnH) / 2;
    else if (heightFactor > widthFactor)
        x = (targetSize.width() - drawnW) / 2;
    painter.drawImage(QRectF(x, y, drawnW, drawnH), image);
    return out;
}
