#include "StartupCheck.h"

#include "Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

namespace {
QString describeSettingsError(QSettings::Status status)
{
    return status == QSettings::FormatError ? QStringLiteral("it is not a valid settings file")
                                            : QStringLiteral("it cannot be opened");
}
} // namespace

QString StartupCheck::unreadableCopyPath(const QString &path)
{
    return path + QStringLiteral(".unreadable");
}

std::optional<StartupProblem> StartupCheck::checkSettingsFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return std::nullopt; // a first start: nothing stored yet

    QString reason;
    if (info.isDir()) {
        reason = QStringLiteral("it is a folder");
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            reason = file.errorString();
        } else {
            file.close();
            const QSettings settings(path, QSettings::IniFormat);
            if (settings.status() != QSettings::NoError)
                reason = describeSettingsError(settings.status());
        }
    }
    if (reason.isEmpty())
        return std::nullopt;

    QString message = QStringLiteral("The settings file %1 cannot be read (%2). Default settings are used for now.")
                          .arg(QDir::toNativeSeparators(path), reason);
    if (info.isFile()) {
        const QString copy = unreadableCopyPath(path);
        QFile::remove(copy);
        if (QFile::copy(path, copy))
            message += QStringLiteral(" A copy of it was kept as %1.").arg(QDir::toNativeSeparators(copy));
        else
            message += QStringLiteral(" It could not be copied aside; move it away to keep it.");
    }
    qCWarning(lcApp).noquote() << message;
    return StartupProblem{StartupProblem::SettingsUnreadable, message};
}

std::optional<StartupProblem> StartupCheck::checkDocuments(const QString &folder)
{
    const QFileInfo info(folder);
    QString reason;
    if (!info.exists())
        reason = QStringLiteral("it does not exist and cannot be created");
    else if (!info.isDir())
        reason = QStringLiteral("it is not a folder");
    else {
        QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".zova-write-check-XXXXXX")));
        if (!probe.open())
            reason = probe.errorString();
    }
    if (reason.isEmpty())
        return std::nullopt;
    const QString message = QStringLiteral("The documents folder %1 cannot be written (%2). "
                                           "Recordings, exports and photos cannot be saved.")
                                .arg(QDir::toNativeSeparators(folder), reason);
    qCWarning(lcApp).noquote() << message;
    return StartupProblem{StartupProblem::DocumentsUnwritable, message};
}

std::optional<StartupProblem> StartupCheck::checkMeters(int configuredCount, int connectedCount)
{
    if (connectedCount > 0)
        return std::nullopt;
    const QString message = configuredCount == 0
        ? QStringLiteral("No meter is configured. Start the app with --meter DEVICE@NAME "
                         "(e.g. --meter /dev/rfcomm0@VK-7370), or try scripts/run --demo.")
        : QStringLiteral("No configured meter is connected. The app connects as soon as one appears.");
    qCInfo(lcApp).noquote() << message;
    return StartupProblem{StartupProblem::NoMeter, message};
}
