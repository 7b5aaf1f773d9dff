#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

// A JSON value as the parser builds it and the writer takes it. Numbers keep their exact
// text (no binary rounding on the way through); objects keep their key order. Copying,
// comparing and destruction never recurse, so a value nested to any depth is safe to handle.
class JsonValue
{
public:
    enum class Type { Null, Bool, Number, String, Array, Object };
    using Array = std::vector<JsonValue>;
    using Member = std::pair<QString, JsonValue>;
    using Object = std::vector<Member>;

    JsonValue() = default; // null
    JsonValue(std::nullptr_t) {}
    JsonValue(bool b) : m_type(Type::Bool), m_bool(b) {}
    JsonValue(int n) : JsonValue(static_cast<std::int64_t>(n)) {}
    JsonValue(std::int64_t n);
    // A non-finite double makes a number the writer refuses.
    JsonValue(double d);
    JsonValue(const QString &s) : m_type(Type::String), m_string(s) {}
    JsonValue(const char *s) : m_type(Type::String), m_string(QString::fromUtf8(s)) {}
    JsonValue(Array items) : m_type(Type::Array), m_array(std::move(items)) {}
    JsonValue(Object members) : m_type(Type::Object), m_object(std::move(members)) {}

    // A number from its JSON text, taken as is (the parser has checked it).
    static JsonValue numberFromText(QByteArray text);
    static JsonValue array(std::initializer_list<JsonValue> items) { return JsonValue(Array(items)); }
    static JsonValue object(std::initializer_list<Member> members) { return JsonValue(Object(members)); }

    JsonValue(const JsonValue &other);
    JsonValue(JsonValue &&) noexcept = default;
    JsonValue &operator=(const JsonValue &other);
    JsonValue &operator=(JsonValue &&other) noexcept;
    ~JsonValue();

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    bool isBool() const { return m_type == Type::Bool; }
    bool isNumber() const { return m_type == Type::Number; }
    bool isString() const { return m_type == Type::String; }
    bool isArray() const { return m_type == Type::Array; }
    bool isObject() const { return m_type == Type::Object; }
    bool isContainer() const { return isArray() || isObject(); }

    bool toBool() const { return m_bool; }
    const QString &toString() const { return m_string; }
    // The number's text ("-0.5e-3"); empty for a non-finite number made from a double.
    const QByteArray &numberText() const { return m_number; }
    bool isFiniteNumber() const { return isNumber() && !m_number.isEmpty(); }
    // The number's value by the C locale; nullopt when it is no number or out of range.
    std::optional<double> toDouble() const;
    std::optional<std::int64_t> toInt64() const;

    const Array &arrayItems() const { return m_array; }
    Array &arrayItems() { return m_array; }
    const Object &objectMembers() const { return m_object; }
    Object &objectMembers() { return m_object; }

    // Object member by key, or nullptr.
    const JsonValue *value(const QString &key) const;
    // Sets a member: a key already present keeps its place and takes the new value.
    void insert(const QString &key, JsonValue value);
    void append(JsonValue value) { m_array.push_back(std::move(value)); }
    qsizetype size() const;

    // Deep equality; numbers compare by their text.
    friend bool operator==(const JsonValue &a, const JsonValue &b);

private:
    void releaseChildren() noexcept;
    void copyTreeFrom(const JsonValue &source);
    bool sameScalarAndShape(const JsonValue &other) const;

    Type m_type = Type::Null;
    bool m_bool = false;
    QByteArray m_number;
    QString m_string;
    Array m_array;
    Object m_object;
};
