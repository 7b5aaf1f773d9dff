/*
 * Finds image files in a list of folders and loads or stretches them. imageNamed() reads the file
 * that pathForImage() picks from the folder list and the pixel ratio. The folder list and the
 * ratio source are process-wide and guarded by one mutex that is not recursive.
 */
#include "UIImageVSExtensions.h"

#include "Bundle.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>

#include <mutex>

namespace {
std::mutex g_mutex;
QStringList g_folders;
std::function<qreal()> g_ratio;

QStringList folders()
{
    std::lock_guard lock(g_mutex);
    return g_folders.isEmpty() ? Bundle::imageFolders() : g_folders;
}

QString existing(const QStringList &dirs, const QString &fileName)
{
    // The order of the folders is their priority: the first that has the file wins.
    for (const QString &dir : dirs) {
        const QString path = dir + QLatin1Char('/') + fileName;
        if (QFile::exists(path))
            return path;
    }
    return {};
}
} // namespace

void UIImageVSExtensions::setImageFolders(const QStringList &list)
{
    std::lock_guard lock(g_mutex);
    g_folders = list;
}

void UIImageVSExtensions::setDevicePixelRatioSource(std::function<qreal()> source)
{
    std::lock_guard lock(g_mutex);
    g_ratio = std::move(source);
}

qreal UIImageVSExtensions::devicePixelRatio()
{
    {
        // The source is called with the mutex held, so it must not call back into a function here
        // that locks it.
        std::lock_guard lock(g_mutex);
        if (g_ratio)
            return g_ratio();
    }
    // The cast gives null without an application or with one that has no GUI, and the ratio is
    // then 1.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            return screen->devicePixelRatio();
    }
    return 1.0;
}

QString UIImageVSExtensions::pathForImage(const QString &baseName, const QString &extension)
{
    if (baseName.isEmpty())
        return {};
    const QStringList dirs = folders();
    const QString suffix = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
    const QString plain = baseName + suffix;
    const QString doubled = baseName + QStringLiteral("@2x") + suffix;
    const bool preferDoubled = devicePixelRatio() >= 2.0;
    // All folders are tried for the preferred name first: at ratio 2, an "@2x" file in the last
    // folder beats a plain one in the first.
    QString path = existing(dirs, preferDoubled ? doubled : plain);
    if (path.isEmpty())
        path = existing(dirs, preferDoubled ? plain : doubled);
    return path;
}

QImage UIImageVSExtensions::imageNamed(const QString &baseName, const QString &extension)
{
    const QString path = pathForImage(baseName, extension);
    if (path.isEmpty())
        return {};
    return QImage(path);
}

QImage UIImageVSExtensions::scaleToSize(const QImage &image, const QSize &size)
{
    if (image.isNull() || size.isEmpty())
        return {};
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
