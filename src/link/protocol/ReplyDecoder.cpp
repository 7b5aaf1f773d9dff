/*
 * Cuts named fields out of received bytes by way of their hex text. The data is written once as
 * text between angle brackets; then each entry of the command has its digit range checked, its
 * slice taken and the slice stored as text, number or bytes, as the form asks. Digit i belongs to
 * byte i / 2, which links the text positions to the data when bit fields are read. No state is
 * kept between calls, and an entry that cannot be used costs only itself.
 */
#include "ReplyDecoder.h"

#include "Logging.h"
#include "ProfileNumbers.h"
#include "ZPRMobileConvertor.h"

#include <limits>

namespace {

const QString kDataLength = QStringLiteral("data_length");

// The -1 for any other character is what ends a number in hexValue and what keeps the closing
// bracket out of raw bytes.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

struct FieldRange
{
    qint64 begin = 0;
    qint64 end = 0;
};

// The field's digit positions, or none when they do not lie in the hex text (whose closing
// ">" counts as inside) or name no digit at all.
std::optional<FieldRange> rangeOf(const QVariantMap &field, qsizetype hexTextSize)
{
    // Two bytes make a text of 6 characters, so end may be 4 at most: digits 0 to 3, and the
    // closing bracket as position 4.
    const FieldRange r{ProfileNumbers::integer(field.value(QStringLiteral("begin"))),
                       ProfileNumbers::integer(field.value(QStringLiteral("end")))};
    // Digit i stands at position i + 1; the last position is the closing ">".
    if (r.begin < 0 || r.end < r.begin || r.end > qint64(hexTextSize) - 2)
        return std::nullopt;
    return r;
}

// Bit fields of the field's first byte, stored as "field-bit"; stops at an entry of the
// wrong kind, keeping what was stored before.
void readBits(const QString &name, const QVariantMap &field, const FieldRange &r, const QByteArray &data,
              QVariantMap &result)
{
    const auto bitsIt = field.constFind(QStringLiteral("Bits"));
    if (bitsIt == field.constEnd())
        return;
    if (bitsIt->typeId() != QMetaType::QVariantMap) {
        qCWarning(lcLink).noquote() << "receive field" << name << "has \"Bits\" that is no dictionary";
        return;
    }
    const qint64 index = r.begin / 2;
    // A field of a single digit holds no whole byte, so its bits read as 0. A field beginning at
    // digit 4 takes its bits from byte 2.
    const quint8 byte = (r.end > r.begin && index < data.size()) ? quint8(data[qsizetype(index)]) : 0;
    const QVariantMap bits = bitsIt->toMap();
    for (auto it = bits.constBegin(); it != bits.constEnd(); ++it) {
        if (it->typeId() != QMetaType::QVariantMap) {
            qCWarning(lcLink).noquote() << "receive bit field" << it.key() << "is no dictionary";
            return;
        }
        const QVariantMap bit = it->toMap();
        const qint64 beginBit = ProfileNumbers::integer(bit.value(QStringLiteral("beginBit")));
        const qint64 endBit = ProfileNumbers::integer(bit.value(QStringLiteral("endBit")));
        // Stays 0 when the bit positions are refused, so the key is stored all the same. With byte
        // b4 and bits 4 to 6, the shift gives 0b and the mask 07 leaves 3.
        int value = 0;
        // Both ends checked before any arithmetic: profile numbers can be anything.
        if (beginBit >= 0 && beginBit <= 7 && endBit >= beginBit && endBit <= beginBit + 7)
            value = (byte >> beginBit) & ReplyDecoder::rightShiftByte(int(endBit - beginBit + 1));
        result.insert(name + QLatin1Char('-') + it.key(), QString::number(value));
    }
}

} // namespace

QString ReplyDecoder::hexText(const QByteArray &data)
{
    return QLatin1Char('<') + QString::fromLatin1(data.toHex()) + QLatin1Char('>');
}

quint8 ReplyDecoder::rightShiftByte(int n)
{
    if (n < 1 || n > 8)
        return 0;
    // Computed in unsigned int, so n = 8 gives 256 - 1 = 255 without overflow; n = 3 gives 7.
    return quint8((1u << n) - 1);
}

quint64 ReplyDecoder::hexValue(QStringView text)
{
    quint64 value = 0;
    for (QChar c : text) {
        const int d = hexDigit(c);
        if (d < 0)
            break;
        // Checked before the shift: a value over 60 bits would lose its top digit. Leading zeros
        // do not count towards this.
        if (value > (std::numeric_limits<quint64>::max() >> 4))
            return std::numeric_limits<quint64>::max();
        value = (value << 4) | quint64(d);
    }
    return value;
}

std::optional<QStringList> ReplyDecoder::getFunction(const QByteArray &data)
{
    if (data.size() < 3)
        return std::nullopt;
    // A byte of 2a gives "2" and "10".
    const quint8 byte = quint8(data[2]);
    return QStringList{QString::number(byte >> 4), QString::number(byte & 0x0f)};
}

QVariantMap ReplyDecoder::decode(const QVariantMap &command, const QByteArray &data, Form form)
{
    const QString hex = hexText(data);
    const QString length = QString::number(data.size());
    QVariantMap result;
    for (auto it = command.constBegin(); it != command.constEnd(); ++it) {
        if (it->typeId() != QMetaType::QVariantMap) {
            qCWarning(lcLink).noquote() << "receive command entry" << it.key() << "is no field; skipped";
            continue;
        }
        const QVariantMap field = it->toMap();
        // Stored before the range check, so the length is present even if no field fits; a command
        // without a single dictionary entry gets none in this form.
        if (form == Form::Number)
            result.insert(kDataLength, length);
        const std::optional<FieldRange> r = rangeOf(field, hex.size());
        if (!r)
            continue;
        // The + 1 steps over the opening bracket. In "<a0b1c2d3>", begin 4 and end 7 take four
        // characters from position 5: "c2d3". The view points into hex, which must stay unchanged
        // while it is used.
        const QStringView text = QStringView(hex).mid(qsizetype(r->begin) + 1, qsizetype(r->end - r->begin) + 1);
        if (form == Form::Hex) {
            result.insert(it.key(), text.toString());
            continue;
        }
        if (form == Form::Raw && ProfileNumbers::flag(field.value(QStringLiteral("raw")))) {
            // Only whole pairs of hex digits make bytes; the closing ">" is none.
            if (text.size() % 2 != 0)
                continue;
            bool allHex = true;
            for (QChar c : text)
                allHex = allHex && hexDigit(c) >= 0;
            if (!allHex)
                continue;
            const auto bytes = ZPRMobileConvertor::defaultConvertor().stringToData(
                ZPRMobileConvertor::defaultConvertor().insertSpaceIntoString(text.toString()));
            if (bytes)
                result.insert(it.key(), *bytes);
            // Ends before readBits, so a raw field stores no bit fields.
            continue;
        }
        readBits(it.key(), field, *r, data, result);
        // Printed as signed 64 bits: up to fifteen digits the text is not negative, while sixteen
        // digits f read as "-1".
        result.insert(it.key(), QString::number(qint64(hexValue(text))));
    }
    // Inserted last, so the length replaces a field that has the same name.
    if (form != Form::Number)
        result.insert(kDataLength, length);
    return result;
}
