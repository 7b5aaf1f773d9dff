/*
 * Reads and writes the version number kept beside a backup as a property list. The bytes, local or
 * from elsewhere, pass through dictionaryOf() to versionOf(), which takes an integer directly and
 * parses other values as text.
 */
#include "BackupVersionFile.h"

#include "AppPaths.h"
#include "PropertyList.h"
#include "iCloudSynchronizer.h"

#include <QFile>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <climits>

namespace {

// 0 when the text has no digits where they are read.
int intValueOfText(const QString &text)
{
    const QString t = text.trimmed();
    int i = 0;
    if (i < t.size() && (t.at(i) == QLatin1Char('-') || t.at(i) == QLatin1Char('+')))
        ++i;
    // Only ASCII digits count, and the first other character ends the number: "+12b" gives 12,
    // while a lone "-" fails to convert and gives 0.
    while (i < t.size() && t.at(i).isDigit() && t.at(i).unicode() < 128)
        ++i;
    bool ok = false;
    const qlonglong v = t.left(i).toLongLong(&ok);
    if (!ok)
        return 0;
    // 99999999999 fits 64 bits but not an int, so it becomes 2147483647.
    return int(std::clamp<qlonglong>(v, INT_MIN, INT_MAX));
}

QString localPath()
{
    return AppPaths::documents() + QLatin1Char('/') + iCloudSynchronizer::VersionFileName;
}

} // namespace

std::optional<QVariantMap> BackupVersionFile::dictionaryOf(const QByteArray &bytes)
{
    const auto root = PropertyList::parse(bytes);
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return root->toMap();
}

int BackupVersionFile::versionOf(const QByteArray &bytes)
{
    const auto dict = dictionaryOf(bytes);
    if (!dict)
        return -1;
    const QVariant v = dict->value(iCloudSynchronizer::VersionKey);
    if (!v.isValid())
        return 0;
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        return int(v.toLongLong());
    return intValueOfText(v.toString());
}

int BackupVersionFile::localVersion()
{
    QFile file(localPath());
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return versionOf(file.readAll());
}

bool BackupVersionFile::writeLocal(int version)
{
    // Stored as text, so versionOf() reads it back through intValueOfText().
    const QVariantMap dict{{iCloudSynchronizer::VersionKey, QString::number(version)}};
    return PropertyList::writeFile(dict, localPath());
}
