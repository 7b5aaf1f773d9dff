/*
 * Forwards JSON reading and writing to the parser and writer members and gives both the same
 * failure handling. Each conversion picks the call that accepts a bare scalar or the one that does
 * not, then passes the outcome through finish(), which copies the errors of the side that did the
 * work.
 */
#include "TQJSON.h"

void TQJSON::setMaxDepth(std::uint32_t maxDepth)
{
    TQJsonBase::setMaxDepth(maxDepth);
    m_parser.setMaxDepth(maxDepth);
    m_writer.setMaxDepth(maxDepth);
}

template<typename T>
std::optional<T> TQJSON::finish(std::optional<T> result, const TQJsonBase &side, ShareError *error)
{
    // Success touches neither the trace nor *error, so callers must judge by the returned
    // optional, not by what the error holds.
    if (result)
        return result;
    setErrorTrace(side.errorTrace());
    // A null error pointer is allowed and skips this copy; the trace is set either way.
    if (error)
        *error = side.lastError().value_or(ShareError{});
    return std::nullopt;
}

std::optional<JsonValue> TQJSON::objectWithString(const QString &text)
{
    return finish(m_parser.objectWithString(text), m_parser, nullptr);
}

std::optional<QString> TQJSON::stringWithObject(const JsonValue &value)
{
    return finish(m_writer.stringWithObject(value), m_writer, nullptr);
}

std::optional<JsonValue> TQJSON::objectWithString(const QString &text, bool allowScalar, ShareError *error)
{
    return finish(allowScalar ? m_parser.fragmentWithString(text) : m_parser.objectWithString(text), m_parser,
                  error);
}

std::optional<JsonValue> TQJSON::objectWithData(const QByteArray &utf8, bool allowScalar, ShareError *error)
{
    return finish(allowScalar ? m_parser.fragmentWithData(utf8) : m_parser.objectWithData(utf8), m_parser, error);
}

std::optional<QString> TQJSON::stringWithObject(const JsonValue &value, bool allowScalar, ShareError *error)
{
    return finish(allowScalar ? m_writer.stringWithFragment(value) : m_writer.stringWithObject(value), m_writer,
                  error);
}
