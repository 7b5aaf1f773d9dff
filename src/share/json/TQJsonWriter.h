#pragma once

#include "JsonValue.h"
#include "TQJsonBase.h"

#include <QString>

#include <optional>

// JSON writer: compact, or human-readable (two spaces a level); keys in their own order or
// sorted by UTF-16 code units. Nesting is walked on an explicit stack; depth is always
// counted and checked against maxDepth unless that is 0.
class TQJsonWriter : public TQJsonBase
{
public:
    bool sortKeys() const { return m_sortKeys; }
    void setSortKeys(bool on) { m_sortKeys = on; }
    bool humanReadable() const { return m_humanReadable; }
    void setHumanReadable(bool on) { m_humanReadable = on; }

    // Any writable value, scalars included.
    std::optional<QString> stringWithFragment(const JsonValue &value);
    // An object or an array only; another value fails with code 4.
    std::optional<QString> stringWithObject(const JsonValue &value);

private:
    bool appendValue(const JsonValue &value, QString &out);
    void appendString(const QString &s, QString &out) const;
    void indent(QString &out) const;

    bool m_sortKeys = false;
    bool m_humanReadable = false;
};
