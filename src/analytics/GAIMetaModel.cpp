/*
 * Keeps field descriptions by model key, in the order they were added, and finds them by scanning.
 */
#include "GAIMetaModel.h"

QStringList GAIMetaModel::allKeys() const
{
    QStringList out;
    for (const auto &[key, info] : m_metaInfos)
        out << key;
    return out;
}

QList<std::shared_ptr<GAIMetaInfo>> GAIMetaModel::allMetaInfos() const
{
    QList<std::shared_ptr<GAIMetaInfo>> out;
    for (const auto &[key, info] : m_metaInfos)
        out << info;
    return out;
}

GAIMetaInfo *GAIMetaModel::metaInfoForKey(const QString &key) const
{
    for (const auto &[k, info] : m_metaInfos)
        if (k == key)
            return info.get();
    return nullptr;
}

bool GAIMetaModel::addField(std::shared_ptr<GAIMetaInfo> info, const QString &key)
{
    // A second field under the same key is refused and the first stays. Refusing null keeps
    // keyForUrlParameter's unchecked dereference valid.
    if (!info || metaInfoForKey(key))
        return false;
    m_metaInfos.append({key, std::move(info)});
    return true;
}

// If two fields share a parameter, the one added first wins; an unknown parameter gives a null
// string.
QString GAIMetaModel::keyForUrlParameter(const QString &parameter) const
{
    for (const auto &[key, info] : m_metaInfos)
        if (info->urlParameter() == parameter)
            return key;
    return {};
}
