/*
 * Keeps key and text pairs in a list and searches it from the front for each lookup. Because set
 * replaces an entry it finds, a key occurs once, and value and remove can stop at the first match.
 * The JSON form is an array of pairs, which keeps the order that a QJsonObject would lose.
 */
#include "GAIParameters.h"

#include <QJsonArray>
#include <QJsonDocument>

qsizetype GAIParameters::indexOf(const QString &key) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].first == key)
            return i;
    return -1;
}

void GAIParameters::set(const QString &key, const QString &value)
{
    const qsizetype i = indexOf(key);
    if (i >= 0)
        m_entries[i].second = value;
    else
        m_entries.append({key, value});
}

std::optional<QString> GAIParameters::value(const QString &key) const
{
    const qsizetype i = indexOf(key);
    if (i < 0)
        return std::nullopt;
    return m_entries[i].second;
}

void GAIParameters::remove(const QString &key)
{
    const qsizetype i = indexOf(key);
    if (i >= 0)
        m_entries.removeAt(i);
}

QStringList GAIParameters::keys() const
{
    QStringList out;
    out.reserve(m_entries.size());
    for (const Entry &e : m_entries)
        out << e.first;
    return out;
}

QByteArray GAIParameters::toJson() const
{
    QJsonArray array;
    for (const Entry &e : m_entries)
        array.append(QJsonArray{e.first, e.second});
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<GAIParameters> GAIParameters::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    GAIParameters out;
    for (const QJsonValue &item : doc.array()) {
        const QJsonArray pair = item.toArray();
        // An item that is no array becomes an empty one and fails the size test; one bad item
        // rejects the whole text.
        if (pair.size() != 2 || !pair[0].isString() || !pair[1].isString())
            return std::nullopt;
        // A repeated name keeps its first place and takes the last value.
        out.set(pair[0].toString(), pair[1].toString());
    }
    return out;
}
