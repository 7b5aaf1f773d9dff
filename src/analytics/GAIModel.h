#pragma once

#include "GAIParameters.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <optional>

class GAIMetaModel;
class GAIMetaInfo;

// The field values of one tracker in two layers: permanent values go with every hit,
// one-hit values with the next hit built only. Keys are model keys or raw keys ("&" and a
// URL parameter). Values are texts; numbers are taken as their C-locale text. No lock of
// its own: it is used under its tracker's lock.
class GAIModel
{
public:
    explicit GAIModel(const GAIMetaModel &metaModel);

    // An invalid QVariant is "absent" and clears the key.
    bool setValue(const QVariant &value, const QString &key) { return setValue(value, key, false); }
    bool setValue(const QVariant &value, const QString &key, bool isTemporary);
    bool rawSetValue(const QVariant &value, const QString &key, bool isTemporary);
    // True only when every entry was taken; a refused entry does not stop the others.
    bool setFromDictionary(const QList<QPair<QString, QVariant>> &entries, bool isTemporary);
    std::optional<QString> get(const QString &key) const;
    void clearTemporaryValues() { m_temporaryValues.clear(); }
    // URL parameter -> value of every key with a value, leaving out assumed values.
    GAIParameters paramsWithValues() const;

    const GAIMetaModel &metaModel() const { return m_metaModel; }
    const GAIParameters &values() const { return m_values; }

private:
    bool set(const QVariant &value, const QString &key, bool isTemporary, bool raw);
    // The model key and field a key stands for (a raw key naming a field's parameter
    // becomes that field's key).
    QPair<QString, GAIMetaInfo *> resolve(const QString &key) const;
    qsizetype temporaryIndex(const QString &key) const;

    const GAIMetaModel &m_metaModel;
    GAIParameters m_values;
    // std::nullopt masks a permanent value for one hit.
    QList<QPair<QString, std::optional<QString>>> m_temporaryValues;
};
