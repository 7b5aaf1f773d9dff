#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The application bundle: resources compiled in through the Qt resource system (":/…").
// Every accessor registers the resources first, so callers need no set-up.
class Bundle
{
public:
    // The folder of the bundle's resources (":"); "%1/%2" of it and a name is a resource path.
    static QString resourcePath();
    // ":/<name>.<type>" when that resource exists, else an empty text.
    static QString pathForResource(const QString &name, const QString &type);
    static std::optional<QByteArray> resourceData(const QString &fileName);
    // The folders searched for images, in order.
    static QStringList imageFolders();

    // Info.plist as a dictionary (empty when unreadable).
    static QVariantMap infoDictionary();
    // A top-level entry of Info.plist.
    static QVariant objectForInfoDictionaryKey(const QString &key);
    // The accessory protocol names the app accepts ("UISupportedExternalAccessoryProtocols").
    static QStringList supportedAccessoryProtocols();
    // A bundle property list such as "Setting.plist" (empty when missing or unreadable).
    static QVariantMap dictionaryForResource(const QString &fileName);
};
