/*
 * Runs each conversion on a parser or writer that lives just for that call, and passes the outcome
 * through one helper that reports failures.
 */
#include "TQJsonCategories.h"

#include "Logging.h"
#include "TQJsonParser.h"
#include "TQJsonWriter.h"

namespace TQJsonCategories {

namespace {
// Tests whether the optional holds a value, not the value itself, so a parsed null or false counts
// as success. side must still hold the trace of the call that gave result.
template<typename Side, typename Result>
Result logged(const Side &side, Result result, const char *name)
{
    if (!result)
        qCWarning(lcShare).noquote() << QStringLiteral("-%1 failed. Error trace is: %2")
                                            .arg(QLatin1String(name), side.traceText());
    return result;
}
} // namespace

std::optional<QString> JSONFragment(const JsonValue &value)
{
    TQJsonWriter writer;
    return logged(writer, writer.stringWithFragment(value), "JSONFragment");
}

std::optional<QString> JSONRepresentation(const JsonValue &value)
{
    TQJsonWriter writer;
    return logged(writer, writer.stringWithObject(value), "JSONRepresentation");
}

std::optional<JsonValue> JSONFragmentValue(const QString &text)
{
    TQJsonParser parser;
    return logged(parser, parser.fragmentWithString(text), "JSONFragmentValue");
}

std::optional<JsonValue> JSONValue(const QString &text)
{
    TQJsonParser parser;
    return logged(parser, parser.objectWithString(text), "JSONValue");
}

} // namespace TQJsonCategories
