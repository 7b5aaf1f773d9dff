/*
 * Turns UTF-8 JSON text into a JsonValue by walking one pointer, c, over the bytes up to the
 * closing NUL, which stops the scanning loops. The public calls all go through parse, which resets
 * the shared state, runs scanValue and then checks what is left. scanValue loops instead of
 * recursing: open containers are Frames, and finished members and items wait on the two stacks in
 * Scratch until their container closes. On failure the innermost cause is recorded first and the
 * enclosing levels add theirs after it.
 */
#include "TQJsonParser.h"

#include <QHash>

#include <array>
#include <charconv>
#include <cstdint>
#include <iterator>

namespace {

// The parser's stop set: a run of plain string bytes ends at a quotation mark, a backslash,
// a control byte 0x01-0x1F or the end of the text.
constexpr std::array<bool, 256> makeCtrl()
{
    std::array<bool, 256> t{};
    // Entry 0 keeps a run from going past the end of the text. Bytes from 0x80 on stay false, so
    // multi-byte characters pass as plain bytes.
    t[0] = true;
    t['"'] = true;
    t['\\'] = true;
    for (int b = 1; b < 0x20; ++b)
        t[b] = true;
    return t;
}
constexpr std::array<bool, 256> ctrl = makeCtrl();

bool isDigit(char ch)
{
    return ch >= '0' && ch <= '9';
}

bool isSpace(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

QString hexText(unsigned char byte)
{
    return QStringLiteral("'0x%1'").arg(uint(byte), 0, 16);
}

// True when a number text whose conversion was out of range lies above the double range
// (rather than below it, which reads as zero and keeps its exact text).
bool overflowsDouble(const QByteArray &text)
{
    const char *p = text.constData();
    const char *end = p + text.size();
    if (*p == '-')
        ++p;
    // With the value seen as 0.ddd times a power of ten, this is that power before the exponent is
    // added: 2 for 12.5, 0 for 0.5, -2 for 0.005.
    long order = 0; // decimal position of the first significant digit
    const char *intStart = p;
    while (p < end && isDigit(*p))
        ++p;
    const bool intIsZero = (p - intStart == 1 && *intStart == '0');
    if (!intIsZero)
        order = long(p - intStart);
    if (p < end && *p == '.') {
        ++p;
        if (intIsZero) {
            long zeros = 0;
            while (p < end && *p == '0') {
                ++zeros;
                ++p;
            }
            order = -zeros;
        }
        while (p < end && isDigit(*p))
            ++p;
    }
    long exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = false;
        if (*p == '+' || *p == '-')
            negative = (*p++ == '-');
        while (p < end && isDigit(*p)) {
            // Further digits are dropped past this bound, which holds exponent to 9999999 at most,
            // so a long row of digits cannot overflow it.
            if (exponent < 1000000)
                exponent = exponent * 10 + (*p - '0');
            ++p;
        }
        if (negative)
            exponent = -exponent;
    }
    // The sign is enough, as an out-of-range value lies far from 1 on one side or the other: 1e400
    // gives 401 and counts as overflow, 1e-400 gives -399 and does not.
    return order + exponent > 0;
}

} // namespace

// One open object or array. Its finished children lie in Scratch from start to the top of the
// stack, because a nested container takes its own off before it is delivered. key is the name the
// next value is stored under, and failChildOf puts it in its message.
struct TQJsonParser::Frame
{
    bool object = false;
    std::size_t start = 0;           // its first member (item) on the scratch stack
    QString key;
    QHash<QString, qsizetype> index; // key positions from start, once an object grows large
};

// What one parse works with: the members and items of the open containers, one stack each,
// so a container is made once at its close at its exact size; and the texts made so far of
// keys, short strings and short numbers, which a reply repeats over and over, so a repeat
// shares the one made first instead of taking memory of its own.
struct TQJsonParser::Scratch
{
    std::vector<JsonValue::Member> members;
    std::vector<JsonValue> items;

    static constexpr std::size_t kShortText = 16;   // bytes
    static constexpr std::size_t kShortNumber = 8;  // characters

    struct Text
    {
        QByteArray utf8;
        QString text;
    };
    std::vector<Text> texts;         // 512 slots once used
    std::vector<QByteArray> numbers; // the same

    // The mask yields 0 to 511 and must stay in step with the 512 slots made below. Different
    // texts may share a slot, so the callers compare the bytes before they reuse an entry.
    static std::size_t slot(const char *p, std::size_t n)
    {
        std::uint32_t h = 2166136261u;
        for (std::size_t i = 0; i < n; ++i)
            h = (h ^ static_cast<unsigned char>(p[i])) * 16777619u;
        return (h ^ (h >> 15)) & 511;
    }

    QString text(const char *p, std::size_t n)
    {
        if (texts.empty())
            texts.resize(512);
        Text &t = texts[slot(p, n)];
        // A null utf8 marks a slot not yet filled. On a clash the newcomer replaces the older
        // text; strings handed out before keep their own reference to their data.
        if (t.utf8.isNull() || QByteArrayView(t.utf8) != QByteArrayView(p, qsizetype(n))) {
            t.utf8 = QByteArray(p, qsizetype(n));
            t.text = QString::fromUtf8(p, qsizetype(n));
        }
        return t.text;
    }

    QByteArray number(const char *p, std::size_t n)
    {
        if (numbers.empty())
            numbers.resize(512);
        QByteArray &kept = numbers[slot(p, n)];
        if (kept.isNull() || QByteArrayView(kept) != QByteArrayView(p, qsizetype(n)))
            kept = QByteArray(p, qsizetype(n));
        return kept;
    }
};

std::optional<JsonValue> TQJsonParser::fragmentWithString(const QString &text)
{
    return parse(text.isNull() ? QByteArray() : text.toUtf8(), false);
}

std::optional<JsonValue> TQJsonParser::fragmentWithData(const QByteArray &utf8)
{
    return parse(utf8, false);
}

std::optional<JsonValue> TQJsonParser::objectWithString(const QString &text)
{
    return parse(text.isNull() ? QByteArray() : text.toUtf8(), true);
}

std::optional<JsonValue> TQJsonParser::objectWithData(const QByteArray &utf8)
{
    return parse(utf8, true);
}

std::optional<JsonValue> TQJsonParser::parse(const QByteArray &utf8, bool objectOnly)
{
    clearErrorTrace();
    // The text ends at its first NUL; what follows is never looked at.
    const qsizetype length = utf8.isNull() ? 0 : qstrnlen(utf8.constData(), size_t(utf8.size()));
    // A null array gives code 12, while an empty one that is not null passes here and fails in
    // scanValue with code 11. Validity is checked once, up to the NUL, so the scanners need not
    // examine bytes from 0x80 on.
    if (utf8.isNull() || !QByteArrayView(utf8.constData(), length).isValidUtf8()) {
        addErrorWithCode(12, QStringLiteral("Input was 'nil'"));
        return std::nullopt;
    }
    // A parse that failed inside a container leaves depth above zero.
    depth = 0;
    c = utf8.constData();
    Scratch scratch;
    m_scratch = &scratch;
    // Resets m_scratch on each way out, since it points at a local that ends with this call.
    struct Done
    {
        Scratch *&scratch;
        ~Done() { scratch = nullptr; }
    } done{m_scratch};
    std::vector<Frame> stack;
    JsonValue result;
    if (!scanValue(result, stack))
        return std::nullopt;
    // This comes before the objectOnly test, so the text 1 2 gives code 10 in either mode, and a
    // lone 1 gives code 4 only when a container is required.
    if (!scanIsAtEnd()) {
        addErrorWithCode(10, QStringLiteral("Garbage after JSON"));
        return std::nullopt;
    }
    if (objectOnly && !result.isContainer()) {
        addErrorWithCode(4, QStringLiteral("Valid fragment, but not JSON"));
        return std::nullopt;
    }
    return result;
}

bool TQJsonParser::scanIsAtEnd()
{
    skipWhitespace();
    return *c == '\0';
}

void TQJsonParser::skipWhitespace()
{
    while (isSpace(*c))
        ++c;
}

// A value inside the innermost container failed: every open container adds its own line,
// innermost first, as the recursive descent would on its way out.
bool TQJsonParser::failChildOf(std::vector<Frame> &stack)
{
    // For {"a":[tru]} the trace reads: Expected 'true', then Expected value while parsing array,
    // then Object value expected for key: a.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (it->object)
            addErrorWithCode(3, QStringLiteral("Object value expected for key: %1").arg(it->key));
        else
            addErrorWithCode(3, QStringLiteral("Expected value while parsing array"));
    }
    return false;
}

// Scans one complete value with all it contains. out is the hand-over place: a finished scalar or
// closed container is put there, moved into the container around it, and out is filled again; once
// the stack is empty it holds the result. A failing step must add its own error before it calls
// failChildOf or failSelf, which add only the enclosing levels.
bool TQJsonParser::scanValue(JsonValue &out, std::vector<Frame> &stack)
{
    // The innermost container failed on its own account: it is closed, the others add theirs.
    auto failSelf = [&]() {
        stack.pop_back();
        return failChildOf(stack);
    };
    // The first letter is already consumed. The closing NUL matches no letter of rest, so a
    // cut-off tru stops there, and out is set only after a full match.
    auto literal = [&](const char *rest, const char *message, JsonValue value) {
        for (const char *r = rest; *r; ++r, ++c)
            if (*c != *r) {
                addErrorWithCode(3, QString::fromLatin1(message));
                return false;
            }
        out = std::move(value);
        return true;
    };
    // Where the next member or element begins (right after the opening bracket or a comma).
    // Returns 1 to scan a value, 0 when the container closed (its value is in `out`), -1 on failure.
    auto openNext = [&](bool afterComma) -> int {
        Frame &f = stack.back();
        // Tested before whitespace is skipped: a lone [ reports the end of input here, while [ and
        // a blank go on to the value scan, which reports an unexpected end of string.
        if (*c == '\0') {
            addErrorWithCode(11, f.object ? QStringLiteral("End of input while parsing object")
                                          : QStringLiteral("End of input while parsing array"));
            return -1;
        }
        skipWhitespace();
        const char close = f.object ? '}' : ']';
        if (*c == close) {
            if (afterComma) {
                addErrorWithCode(9, f.object ? QStringLiteral("Trailing comma disallowed in object")
                                             : QStringLiteral("Trailing comma disallowed in array"));
                return -1;
            }
            ++c;
            --depth;
            // Moves the container's own entries off the top of the stack and erases what is left
            // of them. This has to come before pop_back, which destroys f and its start.
            if (f.object) {
                auto &members = m_scratch->members;
                const auto first = members.begin() + std::ptrdiff_t(f.start);
                out = JsonValue(JsonValue::Object(std::make_move_iterator(first), std::make_move_iterator(members.end())));
                members.erase(first, members.end());
            } else {
                auto &items = m_scratch->items;
                const auto first = items.begin() + std::ptrdiff_t(f.start);
                out = JsonValue(JsonValue::Array(std::make_move_iterator(first), std::make_move_iterator(items.end())));
                items.erase(first, items.end());
            }
            stack.pop_back();
            return 0;
        }
        if (!f.object)
            return 1;
        if (*c != '"') {
            addErrorWithCode(3, QStringLiteral("Object key string expected"));
            return -1;
        }
        ++c;
        // SIZE_MAX lets non-empty keys without escapes be shared whatever their length; string
        // values are shared only up to kShortText bytes.
        if (!scanRestOfString(f.key, SIZE_MAX)) {
            addErrorWithCode(3, QStringLiteral("Object key string expected"));
            return -1;
        }
        skipWhitespace();
        if (*c != ':') {
            addErrorWithCode(3, QStringLiteral("Expected ':' separating key and value"));
            return -1;
        }
        ++c;
        return 1;
    };

    for (;;) {
        // Scan one value into `out`; containers open a frame and continue at their first member.
        bool delivered = false;
        skipWhitespace();
        const char ch = *c;
        // At the end c stays on the NUL, so it never moves past the text.
        if (ch != '\0')
            ++c;
        switch (ch) {
        case '\0':
            addErrorWithCode(11, QStringLiteral("Unexpected end of string"));
            return failChildOf(stack);
        case '"': {
            QString s;
            if (!scanRestOfString(s, Scratch::kShortText))
                return failChildOf(stack);
            out = JsonValue(std::move(s));
            delivered = true;
            break;
        }
        case '+':
            addErrorWithCode(2, QStringLiteral("Leading + disallowed in number"));
            return failChildOf(stack);
        case 't':
            if (!literal("rue", "Expected 'true'", JsonValue(true)))
                return failChildOf(stack);
            delivered = true;
            break;
        case 'f':
            if (!literal("alse", "Expected 'false'", JsonValue(false)))
                return failChildOf(stack);
            delivered = true;
            break;
        case 'n':
            if (!literal("ull", "Expected 'null'", JsonValue()))
                return failChildOf(stack);
            delivered = true;
            break;
        case '[':
        case '{': {
            // Checked before the frame is pushed, so failChildOf covers just the containers around
            // the refused one. With a limit of 2, the third bracket of [[[1]]] fails as 2 + 1 > 2,
            // and two array errors follow.
            if (maxDepth() != 0 && depth + 1 > maxDepth()) {
                addErrorWithCode(7, QStringLiteral("Nested too deep"));
                return failChildOf(stack);
            }
            ++depth;
            Frame &f = stack.emplace_back();
            f.object = (ch == '{');
            // In {"a":1,"b":{"c":2}} the inner object starts at 1, above a. At its close it takes
            // c off again, and b then lands at position 1.
            f.start = f.object ? m_scratch->members.size() : m_scratch->items.size();
            const int next = openNext(false);
            if (next < 0)
                return failSelf();
            delivered = (next == 0);
            break;
        }
        default:
            if (ch == '-' || isDigit(ch)) {
                --c;
                if (!scanNumber(out))
                    return failChildOf(stack);
                delivered = true;
                break;
            }
            addErrorWithCode(3, QStringLiteral("Unrecognised leading character"));
            return failChildOf(stack);
        }

        // Hand finished values to their containers; closing a container finishes it in turn.
        while (delivered) {
            if (stack.empty())
                return true;
            Frame &f = stack.back();
            if (f.object) {
                auto &members = m_scratch->members;
                const qsizetype count = qsizetype(members.size() - f.start);
                // Up to 16 members are searched one by one. With 17 or more in place the index is
                // built once and then extended with each new key. Its positions count from start,
                // so they still hold when the member stack reallocates.
                if (count > 16 && f.index.isEmpty())
                    for (qsizetype i = 0; i < count; ++i)
                        f.index.insert(members[f.start + size_t(i)].first, i);
                qsizetype at = -1;
                if (!f.index.isEmpty()) {
                    at = f.index.value(f.key, -1);
                } else {
                    for (qsizetype i = 0; i < count; ++i)
                        if (members[f.start + size_t(i)].first == f.key) {
                            at = i;
                            break;
                        }
                }
                // A repeated key keeps its first place and takes the later value.
                if (at >= 0) {
                    members[f.start + size_t(at)].second = std::move(out);
                } else {
                    if (!f.index.isEmpty())
                        f.index.insert(f.key, count);
                    members.emplace_back(f.key, std::move(out));
                }
            } else {
                m_scratch->items.push_back(std::move(out));
            }
            skipWhitespace();
            const char close = f.object ? '}' : ']';
            int next;
            // After a value only a comma, the closing bracket or the end of the text is handed to
            // openNext. It is told of the comma so that [1,] fails with code 9 while [1] and []
            // close.
            if (*c == ',') {
                ++c;
                skipWhitespace();
                next = openNext(true);
            } else if (*c == close || *c == '\0') {
                next = openNext(false);
            } else {
                addErrorWithCode(3, f.object ? QStringLiteral("Expected ',' or '}' while parsing object")
                                             : QStringLiteral("Expected ',' or ']' while parsing array"));
                next = -1;
            }
            if (next < 0)
                return failSelf();
            delivered = (next == 0);
        }
    }
}

// Expects c just behind the opening quotation mark and on success leaves it behind the closing
// one. Each round appends one plain run and then one decoded escape.
bool TQJsonParser::scanRestOfString(QString &out, std::size_t shareUpTo)
{
    out.clear();
    for (bool first = true;; first = false) {
        const char *start = c;
        while (!ctrl[static_cast<unsigned char>(*c)])
            ++c;
        const std::size_t n = std::size_t(c - start);
        // Only a text that is one unbroken run can come from the table. An empty one falls through
        // and returns out as cleared above.
        if (first && *c == '"' && n > 0 && n <= shareUpTo) {
            ++c;
            out = m_scratch->text(start, n);
            return true;
        }
        if (c > start) {
            if (out.isEmpty())
                out = QString::fromUtf8(start, c - start);
            else
                out.append(QString::fromUtf8(start, c - start));
        }
        const char ch = *c;
        if (ch == '"') {
            ++c;
            return true;
        }
        // The NUL lands here too: a text cut off in a plain run, such as "ab, gives code 5 with
        // '0x0', while one cut off right after a complete escape gives code 11 below.
        if (ch != '\\') {
            addErrorWithCode(5, QStringLiteral("Unescaped control character %1").arg(hexText(uchar(ch))));
            return false;
        }
        ++c;
        const char e = *c;
        switch (e) {
        case '"':
        case '/':
        case '\\':
            out.append(QLatin1Char(e));
            ++c;
            break;
        case 'b': out.append(QChar(0x08)); ++c; break;
        case 'f': out.append(QChar(0x0C)); ++c; break;
        case 'n': out.append(QChar(0x0A)); ++c; break;
        case 'r': out.append(QChar(0x0D)); ++c; break;
        case 't': out.append(QChar(0x09)); ++c; break;
        case 'u': {
            ++c;
            char32_t u = 0;
            if (!scanUnicodeChar(u)) {
                addErrorWithCode(6, QStringLiteral("Broken unicode character"));
                return false;
            }
            const char32_t cp[1] = {u};
            out.append(QString::fromUcs4(cp, 1));
            break;
        }
        default:
            addErrorWithCode(8, QStringLiteral("Illegal escape sequence %1").arg(hexText(uchar(e))));
            return false;
        }
        if (*c == '\0') {
            addErrorWithCode(11, QStringLiteral("Unexpected EOF while parsing string"));
            return false;
        }
    }
}

bool TQJsonParser::scanUnicodeChar(char32_t &out)
{
    char16_t hi = 0;
    if (!scanHexQuad(hi)) {
        addErrorWithCode(6, QStringLiteral("Missing hex quad"));
        return false;
    }
    if (hi >= 0xDC00 && hi <= 0xDFFF) {
        addErrorWithCode(6, QStringLiteral("Invalid high character in surrogate pair"));
        return false;
    }
    if (hi < 0xD800 || hi > 0xDBFF) {
        out = hi;
        return true;
    }
    // c[1] is read only when c[0] is a backslash, so the test cannot reach past the closing NUL.
    if (c[0] != '\\' || c[1] != 'u') {
        addErrorWithCode(6, QStringLiteral("Missing low character in surrogate pair"));
        return false;
    }
    c += 2;
    char16_t lo = 0;
    if (!scanHexQuad(lo)) {
        addErrorWithCode(6, QStringLiteral("Missing hex quad"));
        return false;
    }
    if (lo < 0xDC00 || lo > 0xDFFF) {
        addErrorWithCode(6, QStringLiteral("Invalid low surrogate char"));
        return false;
    }
    out = QChar::surrogateToUcs4(hi, lo);
    return true;
}

bool TQJsonParser::scanHexQuad(char16_t &out)
{
    out = 0;
    for (int i = 0; i < 4; ++i) {
        const char ch = *c;
        int v;
        if (ch >= '0' && ch <= '9')
            v = ch - '0';
        else if (ch >= 'a' && ch <= 'f')
            v = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F')
            v = ch - 'A' + 10;
        else {
            addErrorWithCode(6, QStringLiteral("Missing hex digit in quad"));
            return false;
        }
        // Each digit moves the earlier ones up four bits: 00e9 goes 0, 0, 0xE, 0xE9.
        out = char16_t((out << 4) | v);
        ++c;
    }
    return true;
}

// Checks the grammar byte by byte and passes on the text itself, so no digits are lost to rounding
// here; the double made further down serves as a range test and is dropped.
bool TQJsonParser::scanNumber(JsonValue &out)
{
    const char *start = c;
    if (*c == '-')
        ++c;
    // A leading 0 must be the whole integer part: 0.5 and -0 pass, 01 fails.
    if (*c == '0') {
        ++c;
        if (isDigit(*c)) {
            addErrorWithCode(2, QStringLiteral("Leading 0 disallowed in number"));
            return false;
        }
    } else if (!isDigit(*c)) {
        addErrorWithCode(2, QStringLiteral("No digits after initial minus"));
        return false;
    } else {
        while (isDigit(*c))
            ++c;
    }
    const std::ptrdiff_t intDigits = c - start - (*start == '-' ? 1 : 0);
    if (*c == '.') {
        ++c;
        if (!isDigit(*c)) {
            addErrorWithCode(2, QStringLiteral("No digits after decimal point"));
            return false;
        }
        while (isDigit(*c))
            ++c;
    }
    const bool exponent = (*c == 'e' || *c == 'E');
    if (exponent) {
        ++c;
        if (*c == '-' || *c == '+')
            ++c;
        if (!isDigit(*c)) {
            addErrorWithCode(2, QStringLiteral("No digits after exponent"));
            return false;
        }
        while (isDigit(*c))
            ++c;
    }
    const std::size_t n = std::size_t(c - start);
    // Without an exponent, fewer than 309 digits before the point never pass the double range.
    if (exponent || intDigits > 308) {
        double d = 0;
        const auto res = std::from_chars(start, c, d);
        // from_chars reports the same error for values too large and too small, and only the first
        // kind is refused.
        if (res.ec == std::errc::result_out_of_range && overflowsDouble(QByteArray(start, qsizetype(n)))) {
            addErrorWithCode(2, QStringLiteral("Failed creating decimal instance"));
            return false;
        }
    }
    out = JsonValue::numberFromText(n <= Scratch::kShortNumber ? m_scratch->number(start, n)
                                                               : QByteArray(start, qsizetype(n)));
    return true;
}
