/*
 * Keeps values in UserDefaults under the caller's key, and images as files in Documents. Saving
 * and loading an image both derive the file name through fileNameForAddress(), so a picture is
 * found again by the address it was saved under.
 */
#include "InoLocalManager.h"

#include "AppPaths.h"
#include "DB.h"
#include "Logging.h"
#include "UserDefaults.h"

#include <QDate>
#include <QLocale>
#include <QSaveFile>

InoLocalManager &InoLocalManager::sharedManager()
{
    static InoLocalManager manager;
    return manager;
}

void InoLocalManager::saveData(const QVariant &value, const QString &key)
{
    UserDefaults::standardUserDefaults().setValue(key, value);
}

std::optional<QVariant> InoLocalManager::getDataByKey(const QString &key) const
{
    return UserDefaults::standardUserDefaults().value(key);
}

QString InoLocalManager::fileNameForAddress(const QString &address)
{
    if (address.size() <= 7)
        return address;
    QString name = address;
    if (name.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        name.remove(0, 7);
    // A slash would name a folder, so host/p/x.png becomes host~###~p~###~x.png.
    name.replace(QLatin1Char('/'), QStringLiteral("~###~"));
    return name;
}

bool InoLocalManager::saveImageToLocal(const QString &address, const QImage &image)
{
    const QString name = fileNameForAddress(address);
    const QString path = AppPaths::documentsFile(name);
    // Renaming a file over the open record store would leave its connections writing
    // into the replaced file.
    const QString live = DB::databaseFilePath();
    // The "-" prefix covers the files SQLite keeps beside a database, such as those ending in -wal
    // and -shm.
    if (path.isEmpty() || image.isNull() || path == live || path.startsWith(live + QLatin1Char('-'))) {
        qCWarning(lcStore) << "cannot cache image for" << address;
        return false;
    }
    // The name decides the format, not the image: "png" anywhere in it is enough. JPEG is written
    // at quality 100, while -1 leaves PNG at its default.
    const bool png = address.size() <= 7 || name.toLower().contains(QLatin1String("png"));
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // save keeps the picture stored before.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, png ? "PNG" : "JPEG", png ? -1 : 100)
        || !file.commit()) {
        qCWarning(lcStore) << "cannot write cached image" << name << file.errorString();
        return false;
    }
    return true;
}

QImage InoLocalManager::getImageFromLocal(const QString &address) const
{
    const QString path = AppPaths::documentsFile(fileNameForAddress(address));
    if (path.isEmpty())
        return {};
    return QImage(path);
}

void InoLocalManager::saveDateByKey(const QString &key)
{
    saveData(getCurrentDate(), key);
}

QString InoLocalManager::getCurrentDate() const
{
    // Calendar year: the week-based year would stamp 2024-12-30 as "2025-12-30".
    return QLocale::c().toString(QDate::currentDate(), QStringLiteral("yyyy-MM-dd"));
}
