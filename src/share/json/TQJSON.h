/*
 * Puts parsing and writing behind one object, so callers share one set of options and one place to
 * look for errors. The short overloads only fix allowScalar and forward to the three-argument
 * ones, which do the work together with finish().
 */
#pragma once

#include "TQJsonParser.h"
#include "TQJsonWriter.h"

// The JSON facade: one parser and one writer behind one limit. On failure its own trace
// becomes a copy of the failing side's trace, and the error-returning calls hand out the
// outermost error.
class TQJSON : public TQJsonBase
{
public:
    // Both members are already constructed when this body runs, so the limit reaches them as well
    // as the base. A virtual call made here resolves to this class's own setMaxDepth().
    TQJSON() { setMaxDepth(512); }

    // Gives access to the member itself: a depth set through it changes the parser alone and
    // leaves the writer's limit as it was.
    TQJsonParser &jsonParser() { return m_parser; }
    TQJsonWriter &jsonWriter() { return m_writer; }

    bool humanReadable() const { return m_writer.humanReadable(); }
    void setHumanReadable(bool on) { m_writer.setHumanReadable(on); }
    bool sortKeys() const { return m_writer.sortKeys(); }
    void setSortKeys(bool on) { m_writer.setSortKeys(on); }
    std::uint32_t maxDepthOfParser() const { return m_parser.maxDepth(); }
    void setMaxDepth(std::uint32_t maxDepth) override;

    std::optional<JsonValue> objectWithString(const QString &text);
    std::optional<QString> stringWithObject(const JsonValue &value);
    std::optional<JsonValue> objectWithString(const QString &text, bool allowScalar, ShareError *error);
    std::optional<JsonValue> objectWithData(const QByteArray &utf8, bool allowScalar, ShareError *error);
    std::optional<QString> stringWithObject(const JsonValue &value, bool allowScalar, ShareError *error);
    std::optional<JsonValue> objectWithString(const QString &text, ShareError *error)
    {
        return objectWithString(text, false, error);
    }
    std::optional<JsonValue> fragmentWithString(const QString &text, ShareError *error)
    {
        return objectWithString(text, true, error);
    }
    std::optional<QString> stringWithObject(const JsonValue &value, ShareError *error)
    {
        return stringWithObject(value, false, error);
    }
    std::optional<QString> stringWithFragment(const JsonValue &value, ShareError *error)
    {
        return stringWithObject(value, true, error);
    }

private:
    // Defined in TQJSON.cpp, so it can be instantiated only there; an inline caller in this header
    // would not link for a new T.
    template<typename T>
    std::optional<T> finish(std::optional<T> result, const TQJsonBase &side, ShareError *error);

    TQJsonParser m_parser;
    TQJsonWriter m_writer;
};
