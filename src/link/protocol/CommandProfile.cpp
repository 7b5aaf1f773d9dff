/*
 * Finds command tables by profile, module and command name. A profile comes from the cache or, the
 * first time, from the reader; the module's table is then taken out of it and kept either as the
 * current table or under a protocol name. The lookups work only on these kept tables and read
 * nothing themselves, so a load has to come first. The kept tables are values of their own and do
 * not follow later changes to the cache.
 */
#include "CommandProfile.h"

#include "Logging.h"
#include "PropertyList.h"

#include <QFile>

namespace {

std::optional<QVariantMap> readBundleProfile(const QString &name)
{
    const QString path = QStringLiteral(":/%1.plist").arg(name);
    // A missing profile is an ordinary result and is not logged, unlike one that exists but cannot
    // be read as a dictionary.
    if (!QFile::exists(path))
        return std::nullopt;
    QString error;
    const std::optional<QVariant> root = PropertyList::readFile(path, &error);
    if (!root || root->typeId() != QMetaType::QVariantMap) {
        qCWarning(lcLink).noquote() << "command profile" << name << "is no dictionary property list" << error;
        return std::nullopt;
    }
    return root->toMap();
}

} // namespace

CommandProfile::CommandProfile()
    : m_reader(readBundleProfile)
{
}

void CommandProfile::setReader(Reader reader)
{
    // An empty reader brings back the default, so m_reader can be called without a check. Profiles
    // already cached stay; clear() is needed for the new reader to be asked for them.
    m_reader = reader ? std::move(reader) : Reader(readBundleProfile);
}

void CommandProfile::cacheProfile(const QString &name, const QVariantMap &profile)
{
    // Replaces a profile of the same name, but tables already loaded from the old one stay in use
    // until they are loaded again.
    m_profiles.insert(name, profile);
}

// Drops the loaded tables along with the cache but keeps the reader.
void CommandProfile::clear()
{
    m_profiles.clear();
    m_current.reset();
    m_protocols.clear();
}

// The pointer leads into m_profiles, so it holds only until the next insertion or clear(). Callers
// copy the module out at once and do not store it.
const QVariantMap *CommandProfile::profileNamed(const QString &name)
{
    auto it = m_profiles.constFind(name);
    if (it != m_profiles.constEnd())
        return &it.value();
    // A missing file caches nothing, so a later load tries again.
    std::optional<QVariantMap> read = m_reader(name);
    if (!read)
        return nullptr;
    return &m_profiles.insert(name, *read).value();
}

// A missing module gives none silently; an entry of another type is logged, as toMap() would make
// it look like an empty table.
std::optional<QVariantMap> CommandProfile::moduleOf(const QVariantMap &profile, const QString &module)
{
    const auto it = profile.constFind(module);
    if (it == profile.constEnd())
        return std::nullopt;
    if (it->typeId() != QMetaType::QVariantMap) {
        qCWarning(lcLink).noquote() << "command profile module" << module << "is no dictionary";
        return std::nullopt;
    }
    return it->toMap();
}

std::optional<QVariantMap> CommandProfile::commandOf(const QVariantMap &table, const QString &command)
{
    const auto it = table.constFind(command);
    if (it == table.constEnd())
        return std::nullopt;
    if (it->typeId() != QMetaType::QVariantMap) {
        qCWarning(lcLink).noquote() << "command" << command << "of the profile is no dictionary";
        return std::nullopt;
    }
    return it->toMap();
}

std::optional<QVariantMap> CommandProfile::loadProfileModuleForProtocol(const QString &profile, const QString &module,
                                                                        const QString &protocol)
{
    const QVariantMap *cached = profileNamed(profile);
    if (!cached)
        return std::nullopt;
    std::optional<QVariantMap> table = moduleOf(*cached, module);
    if (!table)
        return std::nullopt;
    // Reached only after success: a failed load leaves the table registered earlier under this
    // protocol in place.
    m_protocols.insert(protocol, *table);
    return table;
}

std::optional<QVariantMap> CommandProfile::getProfile(const QString &protocol) const
{
    // m_protocols maps names to tables just as a profile maps modules, so the same lookup serves.
    return moduleOf(m_protocols, protocol);
}

std::optional<QVariantMap> CommandProfile::loadProfileModule(const QString &profile, const QString &module)
{
    // Reset first, so a failed load leaves no current table rather than the previous module's,
    // whose commands would otherwise still be found.
    m_current.reset();
    if (const QVariantMap *cached = profileNamed(profile))
        m_current = moduleOf(*cached, module);
    return m_current;
}

std::optional<QVariantMap> CommandProfile::getProfile() const
{
    return m_current;
}

// Independent of the current table. An unregistered protocol and an unknown command both give
// none.
std::optional<QVariantMap> CommandProfile::loadCommandForProtocol(const QString &command, const QString &protocol) const
{
    const std::optional<QVariantMap> table = getProfile(protocol);
    if (!table)
        return std::nullopt;
    return commandOf(*table, command);
}

std::optional<QVariantMap> CommandProfile::loadCommand(const QString &command) const
{
    if (!m_current)
        return std::nullopt;
    return commandOf(*m_current, command);
}
