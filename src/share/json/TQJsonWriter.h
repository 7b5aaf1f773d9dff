#pragma once

#include "JsonValue.h"
#include "TQJsonBase.h"

#include <QByteArray>
#include <QString>

#include <optional>

// JSON writer: compact, or human-readable (two spaces a level); keys in their own order or
// sorted by UTF-16 code units. Nesting is walked on an explicit stack; depth is always
// counted and checked against maxDepth unless that is 0. The text comes as a QString or
// straight as UTF-8 bytes (what goes over the wire), the same text either way.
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
    // The same texts as UTF-8.
    std::optional<QByteArray> dataWithFragment(const JsonValue &value);
    std::optional<QByteArray> dataWithObject(const JsonValue &value);

private:
    template<typename Text>
    std::optional<Text> write(const JsonValue &value, bool objectOnly);
    template<typename Text>
    bool appendValue(const JsonValue &value, Text &out);
    template<typename Text>
    void indent(Text &out) const;

    bool m_sortKeys = false;
    bool m_humanReadable = false;
};
