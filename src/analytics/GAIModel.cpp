/*
 * Stores field values as text in a permanent and a one-hit layer and merges both into the
 * parameters of a hit. Each write is turned into text and its key is resolved against the meta
 * model; it then goes to the field's setter or into one of the layers. Reads look in the one-hit
 * layer first and then pass through the field's getter. Building the parameters leaves the one-hit
 * layer in place, so clearTemporaryValues has to follow it before the next hit.
 */
#include "GAIModel.h"

#include "GAILog.h"
#include "GAIMetaModel.h"

#include <QLocale>

namespace {

// The text form of a value, or none for absent; false for a value that is not text or a number.
bool textOf(const QVariant &value, std::optional<QString> &text)
{
    if (!value.isValid() || value.isNull()) {
        text.reset();
        return true;
    }
    switch (value.typeId()) {
    case QMetaType::QString:
        text = value.toString();
        return true;
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        text = QString::number(value.toLongLong());
        return true;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        text = QString::number(value.toULongLong());
        return true;
    case QMetaType::Bool:
        text = value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        text = QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        return true;
    default:
        return false;
    }
}

} // namespace

// Only a reference is kept, so the meta model must outlive this model.
GAIModel::GAIModel(const GAIMetaModel &metaModel) : m_metaModel(metaModel) {}

bool GAIModel::setValue(const QVariant &value, const QString &key, bool isTemporary)
{
    return set(value, key, isTemporary, false);
}

bool GAIModel::rawSetValue(const QVariant &value, const QString &key, bool isTemporary)
{
    return set(value, key, isTemporary, true);
}

bool GAIModel::setFromDictionary(const QList<QPair<QString, QVariant>> &entries, bool isTemporary)
{
    bool all = true;
    // The call stands before && so that it still runs after an earlier entry was refused.
    for (const auto &[key, value] : entries)
        all = setValue(value, key, isTemporary) && all;
    return all;
}

QPair<QString, GAIMetaInfo *> GAIModel::resolve(const QString &key) const
{
    if (key.startsWith(QLatin1Char('&'))) {
        // With a field whose parameter is "ab", the keys "&ab" and the field's own reach the same
        // entry; an unmatched "&ab" is stored with its "&".
        const QString modelKey = m_metaModel.keyForUrlParameter(key.mid(1));
        if (modelKey.isEmpty())
            return {key, nullptr};
        return {modelKey, m_metaModel.metaInfoForKey(modelKey)};
    }
    return {key, m_metaModel.metaInfoForKey(key)};
}

qsizetype GAIModel::temporaryIndex(const QString &key) const
{
    for (qsizetype i = 0; i < m_temporaryValues.size(); ++i)
        if (m_temporaryValues[i].first == key)
            return i;
    return -1;
}

bool GAIModel::set(const QVariant &value, const QString &key, bool isTemporary, bool raw)
{
    std::optional<QString> text;
    if (!textOf(value, text)) {
        GAI_ERROR(QStringLiteral("Cannot set non-string value %1").arg(value.toString()));
        return false;
    }
    const auto [modelKey, field] = resolve(key);
    const bool oneHit = isTemporary || (field && field->isTemporary());
    // The setter gets the value as text and the resolved key. One that stores through the model
    // has to use rawSetValue, since setValue would come back here without end.
    if (!raw && field && field->setter())
        return field->setter()->setValue(text ? QVariant(*text) : QVariant(), modelKey, *this, oneHit);
    const qsizetype t = temporaryIndex(modelKey);
    if (oneHit) {
        // Clearing for one hit needs a mask only over a permanent value: with "a" stored, an
        // absent entry hides it until clearTemporaryValues brings "a" back.
        if (!text && !m_values.contains(modelKey)) {
            if (t >= 0)
                m_temporaryValues.removeAt(t);
            return true;
        }
        if (t >= 0)
            m_temporaryValues[t].second = text;
        else
            m_temporaryValues.append({modelKey, text});
        return true;
    }
    // A leftover one-hit entry would hide the new permanent value, so it goes first.
    if (t >= 0)
        m_temporaryValues.removeAt(t);
    if (text)
        m_values.set(modelKey, *text);
    else
        m_values.remove(modelKey);
    return true;
}

std::optional<QString> GAIModel::get(const QString &key) const
{
    const auto [modelKey, field] = resolve(key);
    std::optional<QString> value;
    if (const qsizetype t = temporaryIndex(modelKey); t >= 0)
        value = m_temporaryValues[t].second;
    else
        value = m_values.value(modelKey);
    if (field && field->getter())
        return field->getter()->getForKey(modelKey, *this, value);
    return value;
}

GAIParameters GAIModel::paramsWithValues() const
{
    // Permanent keys come first in their order, then keys held only for one hit. A field with no
    // entry in either layer is skipped, even if it has a getter.
    QStringList keys = m_values.keys();
    for (const auto &[key, value] : m_temporaryValues)
        if (!keys.contains(key))
            keys << key;
    GAIParameters out;
    for (const QString &key : keys) {
        const std::optional<QString> value = get(key);
        if (!value)
            continue;
        QString name;
        if (key.startsWith(QLatin1Char('&'))) {
            name = key.mid(1);
        } else if (const GAIMetaInfo *field = m_metaModel.metaInfoForKey(key)) {
            if (field->assumedValue() && *field->assumedValue() == *value)
                continue;
            name = field->urlParameter();
        }
        if (!name.isEmpty())
            out.set(name, *value);
    }
    return out;
}
