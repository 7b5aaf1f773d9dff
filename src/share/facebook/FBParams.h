#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <utility>
#include <variant>
#include <vector>

// The parameters of a Facebook request or dialog: texts, images and byte blocks under text
// keys, kept in insertion order so that addresses and bodies come out the same every time.
class FBParams
{
public:
    using Value = std::variant<QString, QImage, QByteArray>;
    using Entry = std::pair<QString, Value>;

    FBParams() = default;
    FBParams(std::initializer_list<std::pair<QString, QString>> texts)
    {
        for (const auto &[k, v] : texts)
            set(k, v);
    }

    // A key already present keeps its place and takes the new value.
    void set(const QString &key, Value value);
    void remove(const QString &key);
    bool contains(const QString &key) const { return find(key) != nullptr; }
    const Value *find(const QString &key) const;
    // The text under `key`, or an empty text when it is absent or no text.
    QString text(const QString &key) const;

    bool isEmpty() const { return m_entries.empty(); }
    const std::vector<Entry> &entries() const { return m_entries; }

    friend bool operator==(const FBParams &a, const FBParams &b) { return a.m_entries == b.m_entries; }

private:
    std::vector<Entry> m_entries;
};
