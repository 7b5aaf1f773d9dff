#pragma once

#include "GAIMetaInfo.h"

#include <QList>
#include <QPair>
#include <QStringList>

#include <memory>

// The table of every field a hit can carry (58 rows), built once per process.
class GAIHitFormat
{
public:
    GAIHitFormat() = delete;
    static const QList<QPair<QString, std::shared_ptr<GAIMetaInfo>>> &hitMetaInfos();
    static QStringList allKeys();
    static GAIMetaInfo *metaInfoForKey(const QString &key);
    // The URL parameter of a model key ("cacheBuster" -> "z"), or empty.
    static QString urlParameterForKey(const QString &key);
};
