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

JsonValue::JsonValue(const JsonValue &other)
{
    copyTreeFrom(other);
}

JsonValue &JsonValue::operator=(const JsonValue &other)
{
    if (this != &other) {
        // Copied first: `other` may live inside this value.
        JsonValue copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Walks the source with a list of pending (from, to) pairs instead of the call stack; each
// container's children are made in place before their addresses are taken, so the
// addresses stay valid while they wait on the list.
void JsonValue::copyTreeFrom(const JsonValue &source)
{
    std::vector<std::pair<const JsonValue *, JsonValue *>> pending{{&source, this}};
    while (!pending.empty()) {
        const auto [from, to] = pending.back();
        pending.pop_back();
        to->m_type = from->m_type;
        to->m_bool = from->m_bool;
        to->m_number = from->m_number;
        to->m_string = from->m_string;
        to->m_array.resize(from->m_array.size());
        for (std::size_t i = 0; i < from->m_array.size(); ++i)
            pending.emplace_back(&from->m_array[i], &to->m_array[i]);
        to->m_object.reserve(from->m_object.size());
        for (const auto &member : from->m_object)
            to->m_object.emplace_back(member.first, JsonValue());
        for (std::size_t i = 0; i < from->m_object.size(); ++i)
            pending.emplace_back(&from->m_object[i].second, &to->m_object[i].second);
    }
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

// This value alone: its type, its scalar, and for a container its length and keys.
bool JsonValue::sameScalarAndShape(const JsonValue &other) const
{
    if (m_type != other.m_type)
        return false;
    switch (m_type) {
    case Type::Null:
        return true;
    case Type::Bool:
        return m_bool == other.m_bool;
    case Type::Number:
        return m_number == other.m_number;
    case Type::String:
        return m_string == other.m_string;
    case Type::Array:
        return m_array.size() == other.m_array.size();
    case Type::Object:
        if (m_object.size() != other.m_object.size())
            return false;
        for (std::size_t i = 0; i < m_object.size(); ++i)
            if (m_object[i].first != other.m_object[i].first)
                return false;
        return true;
    }
    return false;
}

bool operator==(const JsonValue &a, const JsonValue &b)
{
    std::vector<std::pair<const JsonValue *, const JsonValue *>> pending{{&a, &b}};
    while (!pending.empty()) {
        const auto [x, y] = pending.back();
        pending.pop_back();
        if (!x->sameScalarAndShape(*y))
            return false;
        for (std::size_t i = 0; i < x->m_array.size(); ++i)
            pending.emplace_back(&x->m_array[i], &y->m_array[i]);
        for (std::size_t i = 0; i < x->m_object.size(); ++i)
            pending.emplace_back(&x->m_object[i].second, &y->m_object[i].second);
    }
    return true;
}
