#include "JsonValue.h"

#include <charconv>
#include <cmath>

JsonValue::JsonValue(std::int64_t n) : m_type(Type::Number), m_number(QByteArray::number(qlonglong(n))) {}

JsonValue::JsonValue(double d) : m_type(Type::Number)
{
    if (!std::isfinite(d))
        return; // empty text: the writer refuses it
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, d);
    m_number = QByteArray(buf, int(res.ptr - buf));
}

JsonValue JsonValue::numberFromText(QByteArray text)
{
    JsonValue v;
    v.m_type = Type::Number;
    v.m_number = std::move(text);
    return v;
}

JsonValue &JsonValue::operator=(JsonValue &&other) noexcept
{
    if (this != &other) {
        releaseChildren();
        m_type = other.m_type;
        m_bool = other.m_bool;
        m_number = std::move(other.m_number);
        m_string = std::move(other.m_string);
        m_array = std::move(other.m_array);
        m_object = std::move(other.m_object);
    }
    return *this;
}

JsonValue::~JsonValue()
{
    releaseChildren();
}

// Moves every descendant onto one flat list first, so that each value's own destructor
// finds no children and the nesting depth never becomes call depth.
void JsonValue::releaseChildren() noexcept
{
    if (m_array.empty() && m_object.empty())
        return;
    std::vector<JsonValue> pending;
    auto take = [&pending](JsonValue &v) {
        for (auto &item : v.m_array)
            pending.push_back(std::move(item));
        for (auto &member : v.m_object)
            pending.push_back(std::move(member.second));
        v.m_array.clear();
        v.m_object.clear();
    };
    take(*this);
    while (!pending.empty()) {
        JsonValue last = std::move(pending.back());
        pending.pop_back();
        take(last);
    }
}

std::optional<double> JsonValue::toDouble() const
{
    if (!isFiniteNumber())
        return std::nullopt;
    double d = 0;
    const auto res = std::from_chars(m_number.constData(), m_number.constData() + m_number.size(), d);
    if (res.ec != std::errc() || res.ptr != m_number.constData() + m_number.size())
        return std::nullopt;
    return d;
}

std::optional<std::int64_t> JsonValue::toInt64() const
{
    if (!isFiniteNumber())
        return std::nullopt;
    std::int64_t n = 0;
    const auto res = std::from_chars(m_number.constData(), m_number.constData() + m_number.size(), n);
    if (res.ec != std::errc() || res.ptr != m_number.constData() + m_number.size())
        return std::nullopt;
    return n;
}

const JsonValue *JsonValue::value(const QString &key) const
{
    for (const auto &member : m_object)
        if (member.first == key)
            return &member.second;
    return nullptr;
}

void JsonValue::insert(const QString &key, JsonValue value)
{
    m_type = Type::Object;
    for (auto &member : m_object)
        if (member.first == key) {
            member.second = std::move(value);
            return;
        }
    m_object.emplace_back(key, std::move(value));
}

qsizetype JsonValue::size() const
{
    if (isArray())
        return qsizetype(m_array.size());
    if (isObject())
        return qsizetype(m_object.size());
    return 0;
}

bool operator==(const JsonValue &a, const JsonValue &b)
{
    if (a.m_type != b.m_type)
        return false;
    switch (a.m_type) {
    case JsonValue::Type::Null:
        return true;
    case JsonValue::Type::Bool:
        return a.m_bool == b.m_bool;
    case JsonValue::Type::Number:
        return a.m_number == b.m_number;
    case JsonValue::Type::String:
        return a.m_string == b.m_string;
    case JsonValue::Type::Array:
        return a.m_array == b.m_array;
    case JsonValue::Type::Object:
        return a.m_object == b.m_object;
    }
    return false;
}
