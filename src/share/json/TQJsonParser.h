#pragma once

#include "JsonValue.h"
#include "TQJsonBase.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <optional>

// Strict JSON parser. The text ends at its first NUL byte; a null QString or QByteArray is
// "no text" (code 12), as is a byte text that is not valid UTF-8. Containers are tracked on
// an explicit stack, so any nesting depth is safe when maxDepth is 0. Each failure leaves
// its chain of errors in errorTrace().
class TQJsonParser : public TQJsonBase
{
public:
    // Any JSON value, scalars included.
    std::optional<JsonValue> fragmentWithString(const QString &text);
    std::optional<JsonValue> fragmentWithData(const QByteArray &utf8);
    // An object or an array only; another value fails with code 4.
    std::optional<JsonValue> objectWithString(const QString &text);
    std::optional<JsonValue> objectWithData(const QByteArray &utf8);

private:
    struct Frame;
    struct Scratch;
    std::optional<JsonValue> parse(const QByteArray &utf8, bool objectOnly);
    bool scanValue(JsonValue &out, std::vector<Frame> &stack);
    // A text without escapes of up to shareUpTo bytes may be one made before in this parse.
    bool scanRestOfString(QString &out, std::size_t shareUpTo);
    bool scanUnicodeChar(char32_t &out);
    bool scanHexQuad(char16_t &out);
    bool scanNumber(JsonValue &out);
    bool scanIsAtEnd();
    void skipWhitespace();
    bool failChildOf(std::vector<Frame> &stack);

    const char *c = nullptr;
    Scratch *m_scratch = nullptr;  // during a parse
};
