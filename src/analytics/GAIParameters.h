#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// A hit's map of URL parameter (or model key) to text, kept in insertion order so that a
// hit's body is the same bytes every time; replacing a value keeps the key's place.
class GAIParameters
{
public:
    using Entry = QPair<QString, QString>;

    void set(const QString &key, const QString &value);
    std::optional<QString> value(const QString &key) const;
    bool contains(const QString &key) const { return indexOf(key) >= 0; }
    void remove(const QString &key);
    QStringList keys() const;
    const QList<Entry> &entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    bool operator==(const GAIParameters &other) const { return m_entries == other.m_entries; }

    // Compact JSON array of [name, value] pairs; fromJson gives none for anything else.
    QByteArray toJson() const;
    static std::optional<GAIParameters> fromJson(const QByteArray &json);

private:
    qsizetype indexOf(const QString &key) const;
    QList<Entry> m_entries;
};
