/*
 * Reads files compiled into the program by joining their names to the resource root. Path, data
 * and property-list lookups go through resourcePath(), which registers the resources on the way;
 * imageFolders() names its folders directly and so registers them itself. No result is kept here:
 * each key lookup asks PropertyList for Info.plist again.
 */
#include "Bundle.h"

#include "PropertyList.h"
#include "ZovaResources.h"

#include <QFile>

QString Bundle::resourcePath()
{
    zovaInitResources();
    return QStringLiteral(":");
}

QString Bundle::pathForResource(const QString &name, const QString &type)
{
    // An empty type adds no dot: "Setting" with "plist" and "Setting.plist" with "" both give
    // ":/Setting.plist".
    const QString path = resourcePath() + QLatin1Char('/') + name
        + (type.isEmpty() ? QString() : QLatin1Char('.') + type);
    return QFile::exists(path) ? path : QString();
}

std::optional<QByteArray> Bundle::resourceData(const QString &fileName)
{
    QFile file(resourcePath() + QLatin1Char('/') + fileName);
    // Only a failed open gives nullopt; an empty resource gives an empty array.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QStringList Bundle::imageFolders()
{
    zovaInitResources();
    return {QStringLiteral(":/images"), QStringLiteral(":")};
}

QVariantMap Bundle::infoDictionary()
{
    return dictionaryForResource(QStringLiteral("Info.plist"));
}

QVariant Bundle::objectForInfoDictionaryKey(const QString &key)
{
    return infoDictionary().value(key);
}

QStringList Bundle::supportedAccessoryProtocols()
{
    return PropertyList::stringList(infoDictionary(), QStringLiteral("UISupportedExternalAccessoryProtocols"));
}

QVariantMap Bundle::dictionaryForResource(const QString &fileName)
{
    return PropertyList::dictionaryFromFile(resourcePath() + QLatin1Char('/') + fileName);
}
