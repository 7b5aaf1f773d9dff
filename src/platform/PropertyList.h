#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// XML property lists as plain QVariants:
//   dict -> QVariantMap, array -> QVariantList, string -> QString, integer -> qlonglong,
//   real -> double, true/false -> bool, date -> QDateTime (UTC), data -> QByteArray.
// Numbers are read and written with the C locale. Anything else in a file (a binary plist,
// an unknown element, broken XML) makes the whole read fail: a half-read list is worse than
// none.
class PropertyList
{
public:
    // The root object, or none when the bytes are no well-formed XML property list.
    static std::optional<QVariant> parse(const QByteArray &xml, QString *error = nullptr);
    static std::optional<QVariant> readFile(const QString &path, QString *error = nullptr);

    // The root dictionary, or an empty map when the file is missing, unreadable or its root
    // is no dictionary (callers then see empty lists, never a crash).
    static QVariantMap dictionaryFromData(const QByteArray &xml);
    static QVariantMap dictionaryFromFile(const QString &path);

    // The XML form; an unsupported value type gives an empty result.
    static QByteArray serialize(const QVariant &root);
    // Writes atomically; true only when every byte reached the file.
    static bool writeFile(const QVariant &root, const QString &path);

    // Convenience for nested lookups: the list of texts under `key`, empty when absent or
    // of another type.
    static QStringList stringList(const QVariantMap &dict, const QString &key);
};
