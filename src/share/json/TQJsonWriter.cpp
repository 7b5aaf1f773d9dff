#include "TQJsonWriter.h"

#include <algorithm>
#include <numeric>

std::optional<QString> TQJsonWriter::stringWithFragment(const JsonValue &value)
{
    clearErrorTrace();
    depth = 0;
    QString out;
    out.reserve(128);
    if (!appendValue(value, out))
        return std::nullopt;
    return out;
}

std::optional<QString> TQJsonWriter::stringWithObject(const JsonValue &value)
{
    if (value.isContainer())
        return stringWithFragment(value);
    clearErrorTrace();
    addErrorWithCode(4, QStringLiteral("Not valid type for JSON"));
    return std::nullopt;
}

void TQJsonWriter::indent(QString &out) const
{
    out.append(QLatin1Char('\n'));
    out.append(QString(qsizetype(depth) * 2, QLatin1Char(' ')));
}

void TQJsonWriter::appendString(const QString &s, QString &out) const
{
    out.append(QLatin1Char('"'));
    const auto needsEscape = [](QChar ch) { return ch.unicode() < 0x20 || ch == u'"' || ch == u'\\'; };
    if (std::none_of(s.begin(), s.end(), needsEscape)) {
        out.append(s);
    } else {
        for (const QChar ch : s) {
            switch (ch.unicode()) {
            case '"': out.append(QLatin1String("\\\"")); break;
            case '\\': out.append(QLatin1String("\\\\")); break;
            case '\t': out.append(QLatin1String("\\t")); break;
            case '\n': out.append(QLatin1String("\\n")); break;
            case '\r': out.append(QLatin1String("\\r")); break;
            case 0x08: out.append(QLatin1String("\\b")); break;
            case 0x0C: out.append(QLatin1String("\\f")); break;
            default:
                if (ch.unicode() < 0x20)
                    out.append(QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0')));
                else
                    out.append(ch);
            }
        }
    }
    out.append(QLatin1Char('"'));
}

bool TQJsonWriter::appendValue(const JsonValue &root, QString &out)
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
            out.append(QLatin1String("null"));
            break;
        case JsonValue::Type::Bool:
            out.append(current->toBool() ? QLatin1String("true") : QLatin1String("false"));
            break;
        case JsonValue::Type::Number:
            if (!current->isFiniteNumber()) {
                addErrorWithCode(1, QStringLiteral("JSON serialisation not supported for non-finite number"));
                return fail();
            }
            out.append(QLatin1String(current->numberText()));
            break;
        case JsonValue::Type::String:
            appendString(current->toString(), out);
            break;
        case JsonValue::Type::Array:
        case JsonValue::Type::Object: {
            ++depth;
            if (maxDepth() != 0 && depth > maxDepth()) {
                addErrorWithCode(7, QStringLiteral("Nested too deep"));
                return fail();
            }
            Frame f{current, 0, {}};
            if (current->isObject() && m_sortKeys) {
                const auto &members = current->objectMembers();
                f.order.resize(members.size());
                std::iota(f.order.begin(), f.order.end(), std::size_t(0));
                // QString's operator< compares UTF-16 code units.
                std::stable_sort(f.order.begin(), f.order.end(),
                                 [&](std::size_t a, std::size_t b) { return members[a].first < members[b].first; });
            }
            out.append(current->isObject() ? QLatin1Char('{') : QLatin1Char('['));
            stack.push_back(std::move(f));
            break;
        }
        }

        // Next element or member, closing every container that is done.
        current = nullptr;
        while (!stack.empty() && !current) {
            Frame &f = stack.back();
            const std::size_t count = std::size_t(f.value->size());
            if (f.next < count) {
                if (f.next > 0)
                    out.append(QLatin1Char(','));
                if (m_humanReadable)
                    indent(out);
                if (f.value->isObject()) {
                    const auto &member = f.value->objectMembers()[f.order.empty() ? f.next : f.order[f.next]];
                    appendString(member.first, out);
                    out.append(m_humanReadable ? QLatin1String(" : ") : QLatin1String(":"));
                    current = &member.second;
                } else {
                    current = &f.value->arrayItems()[f.next];
                }
                ++f.next;
            } else {
                --depth;
                if (m_humanReadable && count > 0)
                    indent(out);
                out.append(f.value->isObject() ? QLatin1Char('}') : QLatin1Char(']'));
                stack.pop_back();
            }
        }
        if (!current)
            return true;
    }
}
