/*
 * Reads one whole binary record into a set of display texts. A record is accepted when its first
 * byte is A0 and its type byte and exact length match an entry of kinds; the index of that entry
 * is the kind that selects the unit offset and the field layout. initFromData clears the texts,
 * checks the record, copies it into a zeroed buffer and then formats little-endian floats from
 * fixed offsets. Readings above the limit carried in the record become "0L".
 */
#include "proVK715.h"

#include "Logging.h"

#include <QtEndian>

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// A record type byte with the exact record length that goes with it, and the size of the layout it
// is copied into.
struct Kind
{
    quint8 type;
    int length;
    int layoutSize;
};
// The position in this table is the kind number used by unitOffsets and the switch in
// initFromData, so entries must not be reordered.
constexpr Kind kinds[] = {
    {0x80, 27, 28}, {0x81, 59, 60}, {0x82, 35, 36}, {0x83, 47, 48}, {0x84, 36, 40}, {0x86, 30, 32},
};

QString hexDump(QByteArrayView bytes)
{
    QString out;
    // Without the unsigned cast a byte such as A0 could be sign-extended and print as FFFFFFA0.
    for (char c : bytes)
        out += QString::asprintf("%02X ", unsigned(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

// Clears the texts and leaves the two type numbers as they are.
void proVK715::initSturct()
{
    m_testdata.unit = m_testdata.value = m_testdata.value1 = m_testdata.value2 =
        m_testdata.value3 = QStringLiteral("");
}

int proVK715::getDataType(const quint8 *bytes, qsizetype length)
{
    // Must come before the loop, which reads bytes[1].
    if (length < 3)
        return -1;
    for (int k = 0; k < int(std::size(kinds)); ++k) {
        if (bytes[1] == kinds[k].type && length == kinds[k].length)
            return k;
    }
    return -1;
}

bool proVK715::isAVK715RevData(const quint8 *bytes, qsizetype length)
{
    return length > 0 && bytes[0] == 0xa0;
}

bool proVK715::is715RevData(QByteArrayView record)
{
    const auto *bytes = reinterpret_cast<const quint8 *>(record.data());
    return getDataType(bytes, record.size()) >= 0 && isAVK715RevData(bytes, record.size());
}

// Leaves out the first byte and the last three: for a record of 27 bytes it adds indexes 1 to 23.
quint32 proVK715::getNumSum(const quint8 *bytes, qsizetype length)
{
    quint32 sum = 0;
    for (qsizetype i = 1; i <= length - 4; ++i)
        sum += bytes[i];
    return sum;
}

quint16 proVK715::getNumCheckSum(quint8 high, quint8 low)
{
    return quint16(high * 256 + low);
}

QString proVK715::subUnitString(const QString &text)
{
    QString out = text;
    out.replace(u's', u'\u2103');
    out.replace(u'h', u'\u2109');
    out.replace(u'o', u'\u03A9');
    out.remove(u'E');
    out.remove(u'@');
    return out;
}

// Writes four decimals and cuts trailing zeros: 12.5 goes from "12.5000" to "12.5", and 100 from
// "100.0000" to "100".
QString proVK715::floatStringFormat(float value)
{
    if (value == 0.0f)
        return QStringLiteral("0");
    // No finite number is no reading either: this reader's overload text, never "nan".
    if (!std::isfinite(value))
        return value < 0.0f ? QStringLiteral("-0L") : QStringLiteral("0L");
    char buffer[64];
    // to_chars ignores the locale and writes no terminating zero, so the text length comes from
    // result.ptr. The largest float needs 39 digits before the point and fits the buffer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, double(value),
                                      std::chars_format::fixed, 4);
    QString text = result.ec == std::errc() ? QString::fromLatin1(buffer, result.ptr - buffer)
                                            : QString::number(double(value), 'f', 4);
    // The point stops this loop, so zeros of the whole part survive.
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

bool proVK715::initFromData(QByteArrayView record)
{
    // Comes before the check so that a rejected record leaves no texts of an earlier one behind.
    initSturct();
    if (!is715RevData(record)) {
        qCWarning(lcFrames).noquote() << "not vk715 data!\n " << hexDump(record);
        return false;
    }
    qCDebug(lcFrames).noquote() << hexDump(record);

    const auto *raw = reinterpret_cast<const quint8 *>(record.data());
    // Cannot be -1 here, since is715RevData has already matched the record.
    const int kind = getDataType(raw, record.size());
    // Copy only the record into the layout; the rest stays zero.
    quint8 r[64] = {};
    std::memcpy(r, raw, size_t(qMin<qsizetype>(record.size(), kinds[kind].layoutSize)));
    auto number = [&r](int offset) { return qFromLittleEndian<float>(r + offset); };
    auto chars = [&r](int offset) {
        QString text;
        for (int k = 0; k < 4; ++k)
            text += QChar(QLatin1Char(char(r[offset + k])));
        return text;
    };

    TestData &t = m_testdata;
    t.data_type = (kind == 0 || kind == 5) ? 0 : 1;
    static constexpr int unitOffsets[] = {12, 25, 20, 24, 16, -1};
    // Kind 5 has no unit field; its offset of -1 must never reach chars.
    const QString rawUnit = kind == 5 ? QString() : chars(unitOffsets[kind]);
    t.unit = kind == 5 ? QStringLiteral("Hz") : rawUnit;

    // Tests the upper side only: with a limit of 600, 612.3 shows "0L". A reading that is not a
    // number fails the comparison and gets its text from floatStringFormat.
    auto limited = [&](int offset, float limit) {
        const float v = number(offset);
        return v > limit ? QStringLiteral("0L") : floatStringFormat(v);
    };
    const QString blanks14(14, u' ');
    const QString u = subUnitString(rawUnit);
    switch (kind) {
    case 0: {
        const float limit = number(8);
        t.value = limited(4, limit);
        qCDebug(lcFrames) << "===value====" << number(4);
        qCDebug(lcFrames) << "===unit====" << t.unit;
        break;
    }
    case 1:
    // Both kinds share one layout and differ in the labels. The average sits at 16, behind the
    // minimum at 12, so the offsets do not follow the line order.
    case 3: {
        const float limit = number(20);
        t.value = limited(4, limit);
        const bool peak = kind == 3;
        const QString sep(4, u' ');
        t.value1 = QLatin1StringView(peak ? "PMAX      " : "MAX      ") + limited(8, limit) + sep + u;
        t.value2 = QLatin1StringView(peak ? "PAVG      " : "AVG      ") + limited(16, limit) + sep + u;
        t.value3 = QLatin1StringView(peak ? "PMIN      " : "MIN      ") + limited(12, limit) + sep + u;
        break;
    }
    case 2: {
        const float limit = number(16);
        t.value = limited(12, limit);
        const QString sep(5, u' ');
        t.value2 = QLatin1StringView("REF        ") + limited(8, limit) + sep + u;
        t.value3 = blanks14 + limited(4, limit) + sep + u;
        break;
    }
    case 4: {
        const float limit = number(20);
        t.value = limited(12, limit);
        QString bare = subUnitString(rawUnit);
        // Removes the padding blanks so that '~' and '=' follow the unit directly.
        bare.remove(u' ');
        const QString sep(5, u' ');
        t.value2 = blanks14 + limited(8, limit) + sep + bare + u'~';
        t.value3 = blanks14 + limited(4, limit) + sep + bare + u'=';
        break;
    }
    case 5: {
        t.value = floatStringFormat(number(4));
        const QString sep(5, u' ');
        // With 0x10 in this byte just the main reading is shown. Otherwise the second line takes
        // "ms" or the record's own text, neither of which goes through subUnitString.
        if (r[3] == 0x10) {
            t.value1 = t.value2 = t.value3 = QStringLiteral("");
        } else {
            const QString second = r[3] == 0x20 ? QStringLiteral("ms") : chars(16);
            t.value2 = blanks14 + floatStringFormat(number(12)) + sep + second;
            // The field is a fraction: 0.5 is shown as 50 %.
            t.value3 = blanks14 + floatStringFormat(number(8) * 100) + sep + u'%';
        }
        break;
    }
    default:
        break;
    }
    t.unit = subUnitString(t.unit);
    return true;
}
