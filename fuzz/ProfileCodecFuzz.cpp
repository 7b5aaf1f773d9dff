// libFuzzer target for the command profile codec: the input describes a send command
// (groups of fields with shifts, limits, defaults, raw flags and lengths), the values given
// to it, a receive command and a reply. Every encoder and decoder runs on them; none may
// crash, allocate without bound or give more bytes than the description allows.
#include "CommandEncoder.h"
#include "ReplyDecoder.h"

#include <QLoggingCategory>
#include <QVariantList>
#include <QVariantMap>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Hands out the fuzz bytes front to back. Past the end byte() gives 0, so a short input still
// yields a complete, repeatable description.
class Input
{
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    bool done() const { return m_pos >= m_size; }
    uint8_t byte() { return done() ? 0 : m_data[m_pos++]; }
    qint64 number()
    {
        // Mostly small numbers, sometimes a full 64-bit one.
        const uint8_t kind = byte();
        // Kinds 0 to 199 take one more byte as a signed value, -128 to 127; 200 to 255 take eight
        // bytes, highest first.
        if (kind < 200)
            return qint64(int8_t(byte()));
        qint64 v = 0;
        for (int i = 0; i < 8; ++i)
            v = (v << 8) | byte();
        return v;
    }
    QVariant profileNumber()
    {
        // The number is read before its form is chosen, so each form uses up the same input. 5 may
        // become the text "5", "  5junk", an invalid QVariant or the integer 5.
        const qint64 n = number();
        switch (byte() % 4) {
        case 0: return QString::number(n);
        case 1: return QStringLiteral("  %1junk").arg(n);
        case 2: return QVariant();
        default: return qlonglong(n);
        }
    }
    QByteArray bytes(int max)
    {
        // A length byte is reduced to 0..max, and the result is shorter when the input runs out: a
        // length of 16 with 3 bytes left gives 3.
        const int n = byte() % (max + 1);
        QByteArray out;
        for (int i = 0; i < n && !done(); ++i)
            out.append(char(byte()));
        return out;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

const QString names[] = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("zova.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input in(data, size);
    QVariantList groups;
    // One map serves all groups while field names repeat from group to group, so a later group can
    // overwrite the value given for an earlier one.
    QVariantMap values;
    const int groupCount = in.byte() % 5;
    for (int g = 0; g < groupCount; ++g) {
        QVariantMap bits;
        const int fieldCount = in.byte() % 4;
        for (int f = 0; f < fieldCount; ++f) {
            // A braced list is evaluated left to right, so the same input bytes always land in the
            // same keys and a crashing input replays.
            QVariantMap field{{QStringLiteral("shift"), in.profileNumber()},
                              {QStringLiteral("max"), in.profileNumber()},
                              {QStringLiteral("min"), in.profileNumber()},
                              {QStringLiteral("default"), in.profileNumber()}};
            // 1 gives a boolean flag and 2 a text one; 0, 3 and 4 leave the key out.
            const uint8_t rawKind = in.byte() % 5;
            if (rawKind == 1)
                field.insert(QStringLiteral("raw"), true);
            else if (rawKind == 2)
                field.insert(QStringLiteral("raw"), QStringLiteral("Yes"));
            bits.insert(names[f], field);
            // The last case adds no value, but one set for this name by an earlier group stays. An
            // empty string is a case apart from a missing value.
            switch (in.byte() % 4) {
            case 0: values.insert(names[f], QString::number(in.number())); break;
            case 1: values.insert(names[f], in.bytes(16)); break;
            case 2: values.insert(names[f], QString()); break;
            default: break;
            }
        }
        QVariantMap group{{QStringLiteral("Bits"), bits}};
        if (in.byte() % 2)
            group.insert(QStringLiteral("total_length"), QVariantMap{{QStringLiteral("length"), in.profileNumber()}});
        groups << group;
    }
    const QVariantMap send{{QStringLiteral("Config"), groups}, {QStringLiteral("package_header"), QStringLiteral("ff")}};

    // No group is wider than 9 bytes, a padded group than the length bound; raw values
    // are at most 16 bytes each.
    const qsizetype bound = groupCount * (CommandEncoder::kMaxGroupLength + 4 * 16 + 9);
    // An encoder may refuse a description by returning nothing, which passes; only the size of a
    // result is checked. Four groups allow 36 bytes here.
    if (const auto out = CommandEncoder::plain(send, values))
        check(out->size() <= groupCount * 9);
    // Two characters for the "ff" header and two for each byte: four groups allow 2 + 2 * 36 = 74.
    if (const auto out = CommandEncoder::head(send, values, true))
        check(out->size() <= 2 + 2 * groupCount * 9);
    if (const auto out = CommandEncoder::raw(send, values))
        check(out->size() <= bound);
    if (const auto out = CommandEncoder::rawHead(send, values, true))
        check(out->size() <= 2 + 2 * bound);

    // The receive side is built from the bytes the send side left over, so with a short input it
    // is empty and only the fixed entries can be decoded.
    QVariantMap receive;
    const int fieldCount = in.byte() % 4;
    for (int f = 0; f < fieldCount; ++f) {
        QVariantMap field{{QStringLiteral("begin"), in.profileNumber()}, {QStringLiteral("end"), in.profileNumber()}};
        if (in.byte() % 2)
            field.insert(QStringLiteral("raw"), true);
        if (in.byte() % 2) {
            field.insert(QStringLiteral("Bits"),
                         QVariantMap{{QStringLiteral("x"), QVariantMap{{QStringLiteral("beginBit"), in.profileNumber()},
                                                                      {QStringLiteral("endBit"), in.profileNumber()}}}});
        }
        receive.insert(names[f], field);
    }
    // Read last, so the bytes still left become the reply; it may be empty.
    const QByteArray reply = in.bytes(255);
    for (ReplyDecoder::Form form : {ReplyDecoder::Form::Hex, ReplyDecoder::Form::Number, ReplyDecoder::Form::Raw}) {
        const QVariantMap decoded = ReplyDecoder::decode(receive, reply, form);
        // Room for each field and its one "x" bit entry, plus one more: three fields allow 7
        // entries.
        check(decoded.size() <= 2 * fieldCount + 1);
        for (const QVariant &v : decoded)
            check(v.toByteArray().size() <= 2 * reply.size() + 22);  // hex text, or a 64-bit decimal
    }
    (void)ReplyDecoder::getFunction(reply);
    return 0;
}
