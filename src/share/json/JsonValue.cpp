/*
 * Implements a tagged union: m_type says which union member is alive, and the code here starts and
 * ends those lifetimes by hand with placement new and explicit destructor calls. Construction,
 * copy and move go through takeFrom() or copyTreeFrom(), which expect a target holding nothing,
 * while reset() brings a value back to that state. Whole-tree work (copy, release, compare) keeps
 * its own list of pending nodes on the heap. Const accessors answer a wrong type with a shared
 * empty object, whereas the mutable ones convert the value.
 */
#include "JsonValue.h"

#include <charconv>
#include <cmath>
#include <new>

namespace {

// The accessors return references, so a value of the wrong type needs something that outlives the
// call to refer to. This static and the three below serve that purpose and are built on first use.
const QString &noString()
{
    static const QString none;
    return none;
}

const QByteArray &noNumber()
{
    static const QByteArray none;
    return none;
}

const JsonValue::Array &noArray()
{
    static const JsonValue::Array none;
    return none;
}

const JsonValue::Object &noObject()
{
    static const JsonValue::Object none;
    return none;
}

} // namespace

JsonValue::JsonValue(std::int64_t n) : m_type(Type::Number)
{
    // The union starts with no live member, so the byte array has to be constructed in place; a
    // plain assignment would act on an object that does not exist.
    new (&m_number) QByteArray(QByteArray::number(qlonglong(n)));
}

JsonValue::JsonValue(double d) : m_type(Type::Number)
{
    new (&m_number) QByteArray();
    if (!std::isfinite(d))
        return; // empty text: the writer refuses it
    char buf[64];
    // Without a precision to_chars gives the shortest text that reads back as the same double, in
    // any locale: 0.1 becomes "0.1". The longest such text is well under 64 characters, so the
    // result's error code needs no check.
    const auto res = std::to_chars(buf, buf + sizeof buf, d);
    m_number = QByteArray(buf, int(res.ptr - buf));
}

JsonValue JsonValue::numberFromText(QByteArray text)
{
    JsonValue v;
    v.m_type = Type::Number;
    new (&v.m_number) QByteArray(std::move(text));
    return v;
}

// The compiler does not destroy union members, so the one named by m_type is ended here. Setting
// the type to Null afterwards makes a second call harmless and leaves the storage ready for a new
// member.
void JsonValue::reset() noexcept
{
    switch (m_type) {
    case Type::Number: m_number.~QByteArray(); break;
    case Type::String: m_string.~QString(); break;
    case Type::Array: m_array.~Array(); break;
    case Type::Object: m_object.~Object(); break;
    case Type::Null:
    case Type::Bool: break;
    }
    m_type = Type::Null;
}

// This value must hold nothing on entry, because the new member is constructed straight over the
// storage. A moved-from member is still a live object, so other.reset() has to end it.
void JsonValue::takeFrom(JsonValue &other) noexcept
{
    m_type = other.m_type;
    m_bool = other.m_bool;
    switch (m_type) {
    case Type::Number: new (&m_number) QByteArray(std::move(other.m_number)); break;
    case Type::String: new (&m_string) QString(std::move(other.m_string)); break;
    case Type::Array: new (&m_array) Array(std::move(other.m_array)); break;
    case Type::Object: new (&m_object) Object(std::move(other.m_object)); break;
    case Type::Null:
    case Type::Bool: break;
    }
    other.reset();
}

void JsonValue::copyShallowFrom(const JsonValue &other)
{
    m_type = other.m_type;
    m_bool = other.m_bool;
    switch (m_type) {
    case Type::Number: new (&m_number) QByteArray(other.m_number); break;
    case Type::String: new (&m_string) QString(other.m_string); break;
    case Type::Array: new (&m_array) Array(); break;
    case Type::Object: new (&m_object) Object(); break;
    case Type::Null:
    case Type::Bool: break;
    }
}

JsonValue::JsonValue(JsonValue &&other) noexcept
{
    takeFrom(other);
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
// addresses stay valid while they wait on the list. `this` holds nothing yet.
void JsonValue::copyTreeFrom(const JsonValue &source)
{
    std::vector<std::pair<const JsonValue *, JsonValue *>> pending{{&source, this}};
    while (!pending.empty()) {
        // Taken by value, since pop_back() destroys the list's entry and the emplace_back() calls
        // below may reallocate the list.
        const auto [from, to] = pending.back();
        pending.pop_back();
        to->copyShallowFrom(*from);
        if (from->m_type == Type::Array) {
            // Sized once and never again during the copy, as growth would move the children and
            // break the addresses on the list. For [1,[2]] two nulls are made here and queued; the
            // inner array is later filled the same way.
            to->m_array.resize(from->m_array.size());
            for (std::size_t i = 0; i < from->m_array.size(); ++i)
                pending.emplace_back(&from->m_array[i], &to->m_array[i]);
        } else if (from->m_type == Type::Object) {
            to->m_object.reserve(from->m_object.size());
            for (const auto &member : from->m_object)
                to->m_object.emplace_back(member.first, JsonValue());
            for (std::size_t i = 0; i < from->m_object.size(); ++i) {
                // The placeholder is null and holds nothing: made again as the source's copy.
                pending.emplace_back(&from->m_object[i].second, &to->m_object[i].second);
            }
        }
    }
}

JsonValue &JsonValue::operator=(JsonValue &&other) noexcept
{
    if (this != &other) {
        // Taken out first: `other` may live inside this value.
        JsonValue taken(std::move(other));
        releaseChildren();
        reset();
        takeFrom(taken);
    }
    return *this;
}

JsonValue::~JsonValue()
{
    releaseChildren();
    reset();
}

// Moves every descendant onto one flat list first, so that each value's own destructor
// finds no children and the nesting depth never becomes call depth.
void JsonValue::releaseChildren() noexcept
{
    // Only non-empty containers need the list; scalars and empty containers can be destroyed in
    // place by clear(). For [[1,2],3] the inner array is moved to the list and 3 dies with the
    // outer items; the inner array is then taken off, and its two numbers go the same way.
    const auto hasChildren = [](const JsonValue &v) {
        return (v.m_type == Type::Array && !v.m_array.empty()) || (v.m_type == Type::Object && !v.m_object.empty());
    };
    if (!hasChildren(*this))
        return;
    std::vector<JsonValue> pending;
    auto take = [&pending, &hasChildren](JsonValue &v) {
        if (v.m_type == Type::Array) {
            for (auto &item : v.m_array)
                if (hasChildren(item))
                    pending.push_back(std::move(item));
            v.m_array.clear();
        } else if (v.m_type == Type::Object) {
            for (auto &member : v.m_object)
                if (hasChildren(member.second))
                    pending.push_back(std::move(member.second));
            v.m_object.clear();
        }
    };
    take(*this);
    while (!pending.empty()) {
        JsonValue last = std::move(pending.back());
        pending.pop_back();
        take(last);
    }
}

const QString &JsonValue::toString() const
{
    return m_type == Type::String ? m_string : noString();
}

const QByteArray &JsonValue::numberText() const
{
    return m_type == Type::Number ? m_number : noNumber();
}

const JsonValue::Array &JsonValue::arrayItems() const
{
    return m_type == Type::Array ? m_array : noArray();
}

const JsonValue::Object &JsonValue::objectMembers() const
{
    return m_type == Type::Object ? m_object : noObject();
}

// Switching type discards the old content, so calling this on a string loses the string. Code that
// only reads should go through a const value, which is left unchanged.
JsonValue::Array &JsonValue::arrayItems()
{
    if (m_type != Type::Array) {
        reset();
        new (&m_array) Array();
        m_type = Type::Array;
    }
    return m_array;
}

JsonValue::Object &JsonValue::objectMembers()
{
    if (m_type != Type::Object) {
        reset();
        new (&m_object) Object();
        m_type = Type::Object;
    }
    return m_object;
}

std::optional<double> JsonValue::toDouble() const
{
    if (!isFiniteNumber())
        return std::nullopt;
    double d = 0;
    const auto res = std::from_chars(m_number.constData(), m_number.constData() + m_number.size(), d);
    // The whole text must be consumed and the value must fit: "1e999" is out of range and gives
    // nullopt, not infinity.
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

// A linear search, so its cost grows with the number of members, and the first match wins if a key
// occurs twice. A member holding null gives a pointer to that null, while a missing key or a
// non-object gives nullptr.
const JsonValue *JsonValue::value(const QString &key) const
{
    for (const auto &member : objectMembers())
        if (member.first == key)
            return &member.second;
    return nullptr;
}

void JsonValue::insert(const QString &key, JsonValue value)
{
    Object &members = objectMembers();
    for (auto &member : members)
        if (member.first == key) {
            member.second = std::move(value);
            return;
        }
    // Appending may reallocate the members, so pointers obtained earlier from value() must not be
    // used after an insert.
    members.emplace_back(key, std::move(value));
}

qsizetype JsonValue::size() const
{
    if (isArray())
        return qsizetype(m_array.size());
    if (isObject())
        return qsizetype(m_object.size());
    // Scalars count as 0, strings included, whatever their length.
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
        // Keys are compared position by position, so order matters: {"a":1,"b":2} differs from
        // {"b":2,"a":1}.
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
        // The check above has established equal types and lengths, so x's indices are valid in y
        // too. For a value that is no array arrayItems() is empty and the loop does nothing; the
        // object loop works alike.
        for (std::size_t i = 0; i < x->arrayItems().size(); ++i)
            pending.emplace_back(&x->m_array[i], &y->m_array[i]);
        for (std::size_t i = 0; i < x->objectMembers().size(); ++i)
            pending.emplace_back(&x->m_object[i].second, &y->m_object[i].second);
    }
    return true;
}
