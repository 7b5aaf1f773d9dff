#pragma once

#include "GAIMetaInfo.h"

#include <QList>
#include <QPair>
#include <QStringList>

#include <memory>

// Model key -> field description, in the order fields were added.
class GAIMetaModel
{
public:
    virtual ~GAIMetaModel() = default;
    QStringList allKeys() const;
    QList<std::shared_ptr<GAIMetaInfo>> allMetaInfos() const;
    GAIMetaInfo *metaInfoForKey(const QString &key) const;
    // False (keeping the first entry) when the key is already there.
    bool addField(std::shared_ptr<GAIMetaInfo> info, const QString &key);
    // The model key of the field with that URL parameter, or empty.
    QString keyForUrlParameter(const QString &parameter) const;

private:
    QList<QPair<QString, std::shared_ptr<GAIMetaInfo>>> m_metaInfos;
};
