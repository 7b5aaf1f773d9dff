/*
 * Builds the app's file paths from one root, home(), and creates a folder when its path is asked
 * for. The root is read from the environment on every call, so a changed variable takes effect on
 * the next one. A name given to documentsFile() must pass isSafeFileName() before it is joined to
 * a folder.
 */
#include "AppPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace {
QString ensured(const QString &path)
{
    // mkpath also creates missing parents, so home() itself need not exist beforehand.
    QDir().mkpath(path);
    return path;
}
} // namespace

namespace AppPaths {

QString home()
{
    const QString env = qEnvironmentVariable("ZOVA_HOME");
    if (!env.isEmpty())
        return QDir::cleanPath(env);
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty())
        return QDir::cleanPath(xdg + QStringLiteral("/zova"));
    return QDir::homePath() + QStringLiteral("/.local/share/zova");
}

QString documents()
{
    return ensured(home() + QStringLiteral("/Documents"));
}

QString library()
{
    return ensured(home() + QStringLiteral("/Library"));
}

QString preferencesFile()
{
    return ensured(library() + QStringLiteral("/Preferences")) + QStringLiteral("/zova.ini");
}

QString temporary()
{
    return ensured(home() + QStringLiteral("/tmp"));
}

bool isSafeFileName(const QString &fileName)
{
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        return false;
    // Dots inside a longer name are fine: "a..b.csv" passes, since without a separator it cannot
    // climb out of the folder.
    for (const QChar c : fileName) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

QString documentsFile(const QString &fileName)
{
    if (!isSafeFileName(fileName))
        return {};
    return documents() + QLatin1Char('/') + fileName;
}

} // namespace AppPaths
