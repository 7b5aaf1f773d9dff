/*
 * Writes a JsonValue as JSON text, either into a QString or straight into UTF-8 bytes. The public
 * calls choose the output type and whether a scalar root is allowed; write then resets the trace
 * and depth and runs appendValue. That walks the tree with its own stack of frames and sends
 * output through the put and putString overloads, so one template serves both types. On failure
 * the partial text is dropped and the trace names the keys on the way to the bad value.
 */
#include "TQJsonWriter.h"

#include <algorithm>
#include <numeric>

namespace {

// The writer's output, as UTF-16 text or as UTF-8 bytes.
void put(QString &out, QLatin1StringView ascii)
{
    out.append(ascii);
}

void put(QByteArray &out, QLatin1StringView ascii)
{
    out.append(ascii.data(), ascii.size());
}

void put(QString &out, char ascii)
{
    out.append(QLatin1Char(ascii));
}

void put(QByteArray &out, char ascii)
{
    out.append(ascii);
}

// An empty result means there is no short form, and putEscaped then falls back to a hex escape.
QLatin1StringView escapeOf(char16_t ch)
{
    switch (ch) {
    case '"': return QLatin1StringView("\\\"");
    case '\\': return QLatin1StringView("\\\\");
    case '\t': return QLatin1StringView("\\t");
    case '\n': return QLatin1StringView("\\n");
    case '\r': return QLatin1StringView("\\r");
    case 0x08: return QLatin1StringView("\\b");
    case 0x0C: return QLatin1StringView("\\f");
    default: return {};
    }
}

bool needsEscape(char16_t ch)
{
    return ch < 0x20 || ch == u'"' || ch == u'\\';
}

template<typename Text>
void putEscaped(Text &out, char16_t ch)
{
    const QLatin1StringView named = escapeOf(ch);
    if (!named.isEmpty()) {
        put(out, named);
        return;
    }
    static const char hex[] = "0123456789abcdef";
    const char u[6] = {'\\', 'u', '0', '0', hex[(ch >> 4) & 0xF], hex[ch & 0xF]};
    put(out, QLatin1StringView(u, 6));
}

void putString(QString &out, const QString &s)
{
    out.append(QLatin1Char('"'));
    // Text that needs no escape is appended in one piece. Unlike the byte version below, this one
    // copies a surrogate without its other half unchanged.
    if (std::none_of(s.begin(), s.end(), [](QChar ch) { return needsEscape(ch.unicode()); })) {
        out.append(s);
    } else {
        for (const QChar ch : s) {
            if (needsEscape(ch.unicode()))
                putEscaped(out, ch.unicode());
            else
                out.append(ch);
        }
    }
    out.append(QLatin1Char('"'));
}

// Takes the text in turns: a run of plain ASCII copied unit by unit, one escape, or a run from
// 0x80 on that is encoded. Each turn moves p forward, and the loop ends when p reaches end.
void putString(QByteArray &out, const QString &s)
{
    out.append('"');
    const char16_t *p = reinterpret_cast<const char16_t *>(s.constData());
    const char16_t *const end = p + s.size();
    while (p < end) {
        const char16_t *run = p;
        while (p < end && *p < 0x80 && !needsEscape(*p))
            ++p;
        if (p > run) {
            const qsizetype at = out.size();
            out.resize(at + (p - run));
            char *to = out.data() + at;
            for (const char16_t *q = run; q < p; ++q)
                *to++ = char(*q);
        }
        if (p == end)
            break;
        if (*p < 0x80) {
            putEscaped(out, *p++);
            continue;
        }
        // A run from 0x80 on, encoded as QString::toUtf8 does it: a surrogate without its
        // other half becomes '?'.
        run = p;
        while (p < end && *p >= 0x80)
            ++p;
        const qsizetype at = out.size();
        // Three bytes a unit is the most a run can need: a surrogate pair takes four bytes for its
        // two units. The surplus is cut off after the loop.
        out.resize(at + 3 * (p - run));
        char *to = out.data() + at;
        for (const char16_t *q = run; q < p; ++q) {
            const char32_t u = *q;
            // Units here are at least 0x80, so two bytes is the shortest form: 0xE9 becomes C3 A9.
            if (u < 0x800) {
                *to++ = char(0xC0 | (u >> 6));
                *to++ = char(0x80 | (u & 0x3F));
            } else if (!QChar::isSurrogate(u)) {
                *to++ = char(0xE0 | (u >> 12));
                *to++ = char(0x80 | ((u >> 6) & 0x3F));
                *to++ = char(0x80 | (u & 0x3F));
            } else if (QChar::isHighSurrogate(u) && q + 1 < p && QChar::isLowSurrogate(q[1])) {
                const char32_t c = QChar::surrogateToUcs4(char16_t(u), q[1]);
                ++q;
                *to++ = char(0xF0 | (c >> 18));
                *to++ = char(0x80 | ((c >> 12) & 0x3F));
                *to++ = char(0x80 | ((c >> 6) & 0x3F));
                *to++ = char(0x80 | (c & 0x3F));
            } else {
                *to++ = '?';
            }
        }
        out.resize(to - out.constData());
    }
    out.append('"');
}

} // namespace

template<typename Text>
std::optional<Text> TQJsonWriter::write(const JsonValue &value, bool objectOnly)
{
    clearErrorTrace();
    if (objectOnly && !value.isContainer()) {
        addErrorWithCode(4, QStringLiteral("Not valid type for JSON"));
        return std::nullopt;
    }
    // A write that failed inside a container leaves depth above zero, which would shift the limit
    // and the indentation of the next one.
    depth = 0;
    Text out;
    out.reserve(128);
    if (!appendValue(value, out))
        return std::nullopt;
    return out;
}

std::optional<QString> TQJsonWriter::stringWithFragment(const JsonValue &value)
{
    return write<QString>(value, false);
}

std::optional<QString> TQJsonWriter::stringWithObject(const JsonValue &value)
{
    return write<QString>(value, true);
}

std::optional<QByteArray> TQJsonWriter::dataWithFragment(const JsonValue &value)
{
    return write<QByteArray>(value, false);
}

std::optional<QByteArray> TQJsonWriter::dataWithObject(const JsonValue &value)
{
    return write<QByteArray>(value, true);
}

template<typename Text>
void TQJsonWriter::indent(Text &out) const
{
    put(out, '\n');
    for (std::uint32_t i = 0; i < depth; ++i)
        put(out, QLatin1StringView("  "));
}

// Frames hold pointers into the tree under root, which must stay unchanged until this returns.
// Each round of the outer loop writes one scalar or opening bracket, and the inner loop then picks
// the next value to write.
template<typename Text>
bool TQJsonWriter::appendValue(const JsonValue &root, Text &out)
{
    struct Frame
    {
        const JsonValue *value;
        std::size_t next = 0;
        std::vector<std::size_t> order; // member order when keys are sorted
    };
    std::vector<Frame> stack;
    // A failed value: each enclosing object names the key it was writing, innermost first.
    auto fail = [&]() {
        // next has already moved past the member being written, hence next - 1, looked up through
        // order when keys are sorted. Arrays add no error of their own: an infinite number in
        // {"a":[...]} gives the non-finite error and then one for key a.
        for (auto it = stack.rbegin(); it != stack.rend(); ++it)
            if (it->value->isObject())
                addErrorWithCode(1, QStringLiteral("Unsupported value for key %1 in object")
                                        .arg(it->value->objectMembers()[it->order.empty() ? it->next - 1
                                                                                           : it->order[it->next - 1]]
                                                 .first));
        return false;
    };

    const JsonValue *current = &root;
    for (;;) {
        switch (current->type()) {
        case JsonValue::Type::Null:
            put(out, QLatin1StringView("null"));
            break;
        case JsonValue::Type::Bool:
            put(out, current->toBool() ? QLatin1StringView("true") : QLatin1StringView("false"));
            break;
        case JsonValue::Type::Number:
            if (!current->isFiniteNumber()) {
                addErrorWithCode(1, QStringLiteral("JSON serialisation not supported for non-finite number"));
                return fail();
            }
            put(out, QLatin1StringView(current->numberText()));
            break;
        case JsonValue::Type::String:
            putString(out, current->toString());
            break;
        case JsonValue::Type::Array:
        case JsonValue::Type::Object: {
            ++depth;
            // The refused container has no frame yet, so fail names only the objects around it.
            // With a limit of 2 the third level fails, as depth is then 3.
            if (maxDepth() != 0 && depth > maxDepth()) {
                addErrorWithCode(7, QStringLiteral("Nested too deep"));
                return fail();
            }
            Frame f{current, 0, {}};
            // Sorts positions and leaves the value itself untouched: keys b, a give the order 1,
            // 0. When order is empty, members go out as they are stored.
            if (current->isObject() && m_sortKeys) {
                const auto &members = current->objectMembers();
                f.order.resize(members.size());
                std::iota(f.order.begin(), f.order.end(), std::size_t(0));
                // QString's operator< compares UTF-16 code units.
                std::stable_sort(f.order.begin(), f.order.end(),
                                 [&](std::size_t a, std::size_t b) { return members[a].first < members[b].first; });
            }
            put(out, current->isObject() ? '{' : '[');
            stack.push_back(std::move(f));
            break;
        }
        }

        // Next element or member, closing every container that is done.
        current = nullptr;
        // Ends with either a child in current or an empty stack. Closing one container may
        // complete its parent as well, so several brackets can be written before the next value.
        while (!stack.empty() && !current) {
            Frame &f = stack.back();
            const std::size_t count = std::size_t(f.value->size());
            if (f.next < count) {
                if (f.next > 0)
                    put(out, ',');
                if (m_humanReadable)
                    indent(out);
                if (f.value->isObject()) {
                    const auto &member = f.value->objectMembers()[f.order.empty() ? f.next : f.order[f.next]];
                    putString(out, member.first);
                    put(out, m_humanReadable ? QLatin1StringView(" : ") : QLatin1StringView(":"));
                    current = &member.second;
                } else {
                    current = &f.value->arrayItems()[f.next];
                }
                // Must advance before the child is written, because fail counts on next being one
                // past it.
                ++f.next;
            } else {
                // Lowered before the indent so that the closing bracket lines up with the line its
                // container began on. An empty container skips the line break and stays [] or {}.
                --depth;
                if (m_humanReadable && count > 0)
                    indent(out);
                put(out, f.value->isObject() ? '}' : ']');
                stack.pop_back();
            }
        }
        // No value is left and the containers are closed; a scalar root gets here in the first
        // round.
        if (!current)
            return true;
    }
}
