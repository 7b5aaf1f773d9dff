#pragma once

#include <QByteArray>
#include <QVariantMap>

#include <optional>

// The backup's version file (iCloudSynchronizer::VersionFileName): a property list holding
// the version under iCloudSynchronizer::VersionKey, beside the database in Documents and in
// the cloud folder.
class BackupVersionFile
{
public:
    // The dictionary a property list's bytes hold; none when they hold something else.
    static std::optional<QVariantMap> dictionaryOf(const QByteArray &bytes);
    // The version the file's bytes give: -1 when they hold no dictionary, 0 without the key;
    // a text is read as leading blanks, an optional sign and the digits that follow.
    static int versionOf(const QByteArray &bytes);
    // The local file: its version (-1 when it cannot be read), and writing it.
    static int localVersion();
    static bool writeLocal(int version);
};
