#pragma once

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// The command profiles of the codec: property lists that describe, module by module, the
// commands of a device protocol. Profiles are read once per name and kept; a module's
// command table becomes the current table, or is registered under a protocol name.
class CommandProfile
{
public:
    // Reads the profile with the given base name; none when it is missing or unreadable.
    using Reader = std::function<std::optional<QVariantMap>(const QString &name)>;

    CommandProfile();

    // The default reads "<name>.plist" from the bundle's resources.
    void setReader(Reader reader);
    // Puts a profile into the cache as if it had been read under this name.
    void cacheProfile(const QString &name, const QVariantMap &profile);
    void clear();

    std::optional<QVariantMap> loadProfileModuleForProtocol(const QString &profile, const QString &module,
                                                            const QString &protocol);
    std::optional<QVariantMap> getProfile(const QString &protocol) const;
    std::optional<QVariantMap> loadProfileModule(const QString &profile, const QString &module);
    std::optional<QVariantMap> getProfile() const;
    std::optional<QVariantMap> loadCommandForProtocol(const QString &command, const QString &protocol) const;
    std::optional<QVariantMap> loadCommand(const QString &command) const;

    const QVariantMap &protocolsDictionary() const { return m_protocols; }

private:
    const QVariantMap *profileNamed(const QString &name);
    static std::optional<QVariantMap> moduleOf(const QVariantMap &profile, const QString &module);
    static std::optional<QVariantMap> commandOf(const QVariantMap &table, const QString &command);

    Reader m_reader;
    QHash<QString, QVariantMap> m_profiles;
    std::optional<QVariantMap> m_current;
    QVariantMap m_protocols;
};
