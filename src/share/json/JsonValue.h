#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <new>
#include <optional>
#include <utility>
#include <vector>

// A JSON value as the parser builds it and the writer takes it. Numbers keep their exact
// text (no binary rounding on the way through); objects keep their key order. Copying,
// comparing and destruction never recurse, so a value nested to any depth is safe to handle.
// A value holds only what its type needs (32 bytes besides that), as a large reply has a
// million of them.
class JsonValue
{
public:
    enum class Type { Null, Bool, Number, String, Array, Object };
    using Array = std::vector<JsonValue>;
    using Member = std::pair<QString, JsonValue>;
    using Object = std::vector<Member>;

    JsonValue() {} // null
    JsonValue(std::nullptr_t) {}
    JsonValue(bool b) : m_type(Type::Bool), m_bool(b) {}
    JsonValue(int n) : JsonValue(static_cast<std::int64_t>(n)) {}
    JsonValue(std::int64_t n);
    // A non-finite double makes a number the writer refuses.
    JsonValue(double d);
    JsonValue(const QString &s) : m_type(Type::String) { new (&m_string) QString(s); }
    JsonValue(QString &&s) : m_type(Type::String) { new (&m_string) QString(std::move(s)); }
    JsonValue(const char *s) : JsonValue(QString::fromUtf8(s)) {}
    JsonValue(Array items) : m_type(Type::Array) { new (&m_array) Array(std::move(items)); }
    JsonValue(Object members) : m_type(Type::Object) { new (&m_object) Object(std::move(members)); }

    // A number from its JSON text, taken as is (the parser has checked it).
    static JsonValue numberFromText(QByteArray text);
    static JsonValue array(std::initializer_list<JsonValue> items) { return JsonValue(Array(items)); }
    static JsonValue object(std::initializer_list<Member> members) { return JsonValue(Object(members)); }

    JsonValue(const JsonValue &other);
    JsonValue(JsonValue &&other) noexcept;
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
    // Empty for a value that is no string.
    const QString &toString() const;
    // The number's text ("-0.5e-3"); empty for a non-finite number made from a double, and
    // for a value that is no number.
    const QByteArray &numberText() const;
    bool isFiniteNumber() const { return isNumber() && !m_number.isEmpty(); }
    // The number's value by the C locale; nullopt when it is no number or out of range.
    std::optional<double> toDouble() const;
    std::optional<std::int64_t> toInt64() const;

    // Empty for a value that is no array (no object).
    const Array &arrayItems() const;
    const Object &objectMembers() const;
    // For changing them: a value of another type becomes an empty array (object) first.
    Array &arrayItems();
    Object &objectMembers();

    // Object member by key, or nullptr.
    const JsonValue *value(const QString &key) const;
    // Sets a member: a key already present keeps its place and takes the new value. A value
    // that is no object becomes an empty one first.
    void insert(const QString &key, JsonValue value);
    // Adds an item; a value that is no array becomes an empty one first.
    void append(JsonValue value) { arrayItems().push_back(std::move(value)); }
    qsizetype size() const;

    // Deep equality; numbers compare by their text.
    friend bool operator==(const JsonValue &a, const JsonValue &b);

private:
    void releaseChildren() noexcept;
    // Ends the held member and leaves a null.
    void reset() noexcept;
    // Takes over other's type and member (other is left null).
    void takeFrom(JsonValue &other) noexcept;
    // Copies other's type and scalar; a container's members are made empty.
    void copyShallowFrom(const JsonValue &other);
    void copyTreeFrom(const JsonValue &source);
    bool sameScalarAndShape(const JsonValue &other) const;

    Type m_type = Type::Null;
    bool m_bool = false;
    union {
        QByteArray m_number;  // Number
        QString m_string;     // String
        Array m_array;        // Array
        Object m_object;      // Object
    };
};
