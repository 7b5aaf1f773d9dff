#pragma once

#include "JsonValue.h"

#include <QString>

#include <optional>

// The one-call conveniences: each uses a fresh parser or writer and logs one line with the
// error trace when it fails.
namespace TQJsonCategories {
std::optional<QString> JSONFragment(const JsonValue &value);
std::optional<QString> JSONRepresentation(const JsonValue &value);
std::optional<JsonValue> JSONFragmentValue(const QString &text);
std::optional<JsonValue> JSONValue(const QString &text);
} // namespace TQJsonCategories
