/*
 * Builds the raw bytes of one meter frame from a SimReading, in one of four formats. Three
 * encoders send the value as a whole-number count from displayCount, with the decimals, unit and
 * flags coded in the bytes around it; the A0 encoder sends floats, scaled by the factor a0UnitFor
 * gives. A function, unit or digit count that an encoder does not accept gives nullopt, while a
 * flag the chosen format has no bit for is left out silently. No state is kept between calls, so
 * the encoders can be called in any order.
 */
#include "MeterEncoders.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

double power10(int n)
{
    return std::pow(10.0, n);
}

// Count the display shows for a value: |value| scaled by its decimals.
std::optional<qint64> displayCount(double value, int decimals, qint64 limit)
{
    // NaN and infinity have no count, so they are refused here before the rounding.
    if (!std::isfinite(value) || decimals < 0 || decimals > 9)
        return std::nullopt;
    // The magnitude alone is scaled, because the encoders carry the sign in different ways.
    // Rounding absorbs the binary error of the product: 4.7 with 3 decimals gives exactly 4700.
    const double scaled = std::llround(std::fabs(value) * power10(decimals));
    // The limit is checked after rounding: with a limit of 9999, 99.996 at 2 decimals becomes
    // 10000 and is refused.
    if (scaled > double(limit))
        return std::nullopt;
    return qint64(scaled);
}

// --- 7140 -------------------------------------------------------------------------------

struct Cell7140
{
    // The low half of data byte 4 in the frame; range is the high half, so code 4 with range 1 is
    // sent as 0x14.
    int code;
    int range;
    const char16_t *fun;
    const char16_t *unit;
    // The index is the point code that is sent, the value is the number of decimals it stands for.
    std::vector<int> decimals;
};

// The order within each list is part of the protocol, and so are the repeats: removing a repeated
// 2 or 4 would shift the point codes after it. The encoder takes the first match, so 3 decimals in
// dotDCV become point code 2.
const std::vector<int> dotA{3, 3, 3, 3, 3}, dotUA{2, 1}, dot20MA{2}, dotMA{3, 2},
    dotACV{2, 4, 3, 2, 1}, dotDCV{2, 4, 3, 2, 1}, dotMV{2}, dotFRE{3, 2, 4, 3, 2, 4, 3, 2},
    dotRES{2, 4, 3, 2, 4, 3}, dotCAP{4, 3, 2, 4, 3, 2, 4, 3}, dotTEMP{1};

// The same function text occurs under several codes (DCA is 5, 6 or 8 for A, mA and μA), so a row
// is identified by function and unit together.
const std::vector<Cell7140> &cells7140()
{
    static const std::vector<Cell7140> cells = {
        {0, 0, u"ACV", u"V", dotACV},        {0, 1, u"FRE", u"Hz", dotFRE},
        {0, 2, u"DCM", u"%", dotUA},         {1, 0, u"DCV", u"V", dotDCV},
        {3, 0, u"RES", u"\u03A9", dotRES},   {3, 1, u"Diode", u"V", dotDCV},
        {3, 2, u"Beep", u"\u03A9", dotRES},  {3, 3, u"CAP", u"nF", dotCAP},
        {4, 0, u"Temp", u"\u00B0C", dotTEMP}, {4, 1, u"Temp", u"\u00B0F", dotTEMP},
        {5, 0, u"DCA", u"A", dotA},          {5, 1, u"ACA", u"A", dotA},
        {6, 0, u"DCA", u"mA", dotMA},        {6, 1, u"ACA", u"mA", dotMA},
        {7, 0, u"4~20mA", u"%", dot20MA},    {8, 0, u"DCA", u"\u03BCA", dotUA},
        {8, 1, u"ACA", u"\u03BCA", dotUA},   {9, 0, u"DCV", u"mV", dotMV},
        {9, 1, u"ACV", u"mV", dotMV},
    };
    return cells;
}

// Spreads seven data bytes over 14 frame bytes, high half first. The upper four bits of each frame
// byte hold its position from 1 to 14, the lower four the data. With d[1] = 0x2E, bytes 2 and 3
// become 0x32 and 0x4E.
QByteArray frame7140(const int (&d)[7])
{
    QByteArray frame(14, '\0');
    for (int k = 0; k < 7; ++k) {
        frame[2 * k] = char(((2 * k + 1) << 4) | ((d[k] >> 4) & 0x0F));
        frame[2 * k + 1] = char(((2 * k + 2) << 4) | (d[k] & 0x0F));
    }
    return frame;
}

// --- A0 ---------------------------------------------------------------------------------

void putFloat(QByteArray &record, int offset, float value)
{
    qToLittleEndian<float>(value, record.data() + offset);
}

// Units shorter than four characters are padded with spaces. Anything past four would be cut off,
// which is why encodeA0 refuses longer texts first.
void putUnit(QByteArray &record, int offset, const QByteArray &raw)
{
    for (int k = 0; k < 4; ++k)
        record[offset + k] = k < raw.size() ? raw[k] : ' ';
}

} // namespace

// Looks up the row for the function and unit, finds the point code for the decimals, then packs
// count, point, code and flags into seven data bytes. 12.0 V DCV with 3 decimals has count 12000 =
// 0x2EE0 and point code 2, so the data bytes are 00 2E E0 02 01 00 EF.
std::optional<QByteArray> MeterEncoders::encode7140(const SimReading &r)
{
    const Cell7140 *cell = nullptr;
    for (const Cell7140 &c : cells7140()) {
        if (r.function == QStringView(c.fun) && r.unit == QStringView(c.unit)) {
            cell = &c;
            break;
        }
    }
    if (!cell)
        return std::nullopt;

    int count = 0;
    int point = -1;
    bool negative = false;
    // An overload is sent as a fixed count and point code for the unit; the value, its sign and
    // its decimals are ignored.
    if (r.overload) {
        // The meter's overload patterns exist only for ohm and temperature ranges.
        if (cell->unit == std::u16string_view(u"\u03A9"))
            count = 42105, point = 1;
        else if (cell->unit == std::u16string_view(u"\u00B0C"))
            count = 13460, point = 0;
        else if (cell->unit == std::u16string_view(u"\u00B0F"))
            count = 24548, point = 0;
        else
            return std::nullopt;
    } else {
        for (int p = 0; p < 4 && p < int(cell->decimals.size()); ++p) {
            if (cell->decimals[p] == r.decimals) {
                point = p;
                break;
            }
        }
        // An index past the table shows no decimals.
        if (point < 0 && r.decimals == 0 && cell->decimals.size() < 4)
            point = int(cell->decimals.size());
        if (point < 0)
            return std::nullopt;
        // The count has two bytes in the frame, hence the limit of 65535.
        const auto shown = displayCount(r.value, r.decimals, 65535);
        if (!shown)
            return std::nullopt;
        count = int(*shown);
        // A value that rounds to zero loses its minus, so -0.001 at 2 decimals is sent as plain
        // zero.
        negative = r.value < 0 && count != 0;
        // A plain value that would read as an overload pattern cannot be shown.
        if ((cell->unit == std::u16string_view(u"\u03A9") && count == 42105 && r.decimals == 4)
            || (cell->unit == std::u16string_view(u"\u00B0C") && count == 13460 && r.decimals == 1)
            || (cell->unit == std::u16string_view(u"\u00B0F") && count == 24548 && r.decimals == 1))
            return std::nullopt;
    }

    int d[7] = {};
    d[1] = (count >> 8) & 0xFF;
    d[2] = count & 0xFF;
    // The low bits hold the point code, 0x10 the minus sign and 0x80 the AC+DC mark.
    d[3] = point | (negative ? 0x10 : 0) | (r.acdc == u"AC+DC" ? 0x80 : 0);
    d[4] = cell->code | (cell->range << 4);
    // Only one of the three marks is sent: hold wins over rel, and rel over peak.
    d[5] = r.hold ? 0x80 : r.rel ? 0x40 : r.peak ? 0x10 : 0;
    const int sum = (d[0] + d[1] + d[2] + d[3] + d[4] + d[5]) % 256;
    // Makes the seven data bytes add up to 0 modulo 256. The second modulo is for a sum of 0,
    // where 256 would not fit in a byte.
    d[6] = (256 - sum) % 256;
    return frame7140(d);
}

// Lays out ASCII text around four flag bytes: sign, four digits, a '0', the point code, flags in
// bytes 7 to 10 and CR LF at the end. The function text is not looked at; unit, coupling and flags
// alone decide what is shown.
std::optional<QByteArray> MeterEncoders::encode7260(const SimReading &r)
{
    QByteArray frame(14, '\0');
    frame[5] = '0';
    frame[12] = '\r';
    frame[13] = '\n';

    // Apart from '0' for no decimals, the code is the number of digits before the point: 12.00 is
    // sent as digits 1200 with code '2'.
    char pointCode;
    switch (r.decimals) {
    case 0: pointCode = '0'; break;
    case 3: pointCode = '1'; break;
    case 2: pointCode = '2'; break;
    case 1: pointCode = '3'; break;
    default: return std::nullopt;
    }
    frame[6] = pointCode;
    if (r.overload) {
        frame[0] = r.value < 0 ? '-' : '+';
        // These four characters stand in the place of the digits to mark an overload, so the value
        // gives no more than the sign.
        std::memcpy(frame.data() + 1, "?0:?", 4);
    } else {
        const auto shown = displayCount(r.value, r.decimals, 9999);
        if (!shown)
            return std::nullopt;
        frame[0] = (r.value < 0 && *shown != 0) ? '-' : '+';
        // The digit field is always four wide, so 4.7 at 2 decimals is sent as "0470".
        const QByteArray digits = QByteArray::number(*shown).rightJustified(4, '0');
        std::memcpy(frame.data() + 1, digits.constData(), 4);
    }

    quint8 s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    if (r.autoRange) s1 |= 0x20;
    if (r.acdc == u"DC") s1 |= 0x10;
    if (r.acdc == u"AC") s1 |= 0x08;
    if (r.rel) s1 |= 0x04;
    if (r.hold) s1 |= 0x02;
    if (r.max) s2 |= 0x20;
    if (r.min) s2 |= 0x10;
    if (r.beep) s3 |= 0x08;
    if (r.diode) s3 |= 0x04;

    // The unit is taken apart from the left: an optional n, then one prefix character, then a base
    // that must match whole. "kΩ" sets 0x20 in s3 for the k and 0x20 in s4 for the Ω. "%" leaves
    // nothing behind, which is accepted without a base.
    QStringView unit(r.unit);
    if (unit.startsWith(u'n')) {
        s2 |= 0x02;
        unit = unit.mid(1);
    }
    if (!unit.isEmpty()) {
        switch (unit.front().unicode()) {
        case u'%': s3 |= 0x02; unit = unit.mid(1); break;
        case u'M': s3 |= 0x10; unit = unit.mid(1); break;
        case u'k': s3 |= 0x20; unit = unit.mid(1); break;
        case u'm': s3 |= 0x40; unit = unit.mid(1); break;
        case u'\u03BC': s3 |= 0x80; unit = unit.mid(1); break;
        default: break;
        }
    }
    struct Base { const char16_t *text; quint8 bit; };
    static const Base bases[] = {{u"V", 0x80}, {u"A", 0x40}, {u"\u03A9", 0x20}, {u"hFE", 0x10},
                                 {u"Hz", 0x08}, {u"F", 0x04}, {u"\u00B0C", 0x02}, {u"\u00B0F", 0x01}};
    if (!unit.isEmpty()) {
        bool known = false;
        for (const Base &b : bases) {
            if (unit == QStringView(b.text)) {
                s4 |= b.bit;
                known = true;
            }
        }
        if (!known)
            return std::nullopt;
    }
    frame[7] = char(s1);
    frame[8] = char(s2);
    frame[9] = char(s3);
    frame[10] = char(s4);
    return frame;
}

// Fills a 50-byte binary frame: three fixed header bytes, a function code in byte 3, flag bytes 5
// to 9 and a signed little-endian count at byte 10. 4.7 KΩ under RBD with 3 decimals gives code 6,
// 0x10 in byte 7, 0x40 in byte 9 and the count 4700 as 5C 12 00 00.
std::optional<QByteArray> MeterEncoders::encode7370(const SimReading &r)
{
    QByteArray frame(50, '\0');
    frame[0] = char(0xf0);
    frame[1] = char(0xaa);
    frame[2] = char(0x55);
    quint8 b5 = 0, b6 = 0, b7 = 0, b8 = 0, b9 = 0;
    if (r.autoRange) b5 |= 0x02;
    if (r.peak) b5 |= 0x01;
    if (r.max) b6 |= 0x80;
    if (r.min) b6 |= 0x40;
    if (r.hold) b6 |= 0x20;

    quint8 code = 0;
    // The position in this list plus one is the function code. For these functions the unit must
    // repeat the function text; what follows the prefix is the coupling, so "mVAC" gives code 5
    // and the AC bit 0x20.
    static const char16_t *const prefixes[] = {u"uA", u"mA", u"A", u"V", u"mV"};
    for (int k = 0; k < 5 && code == 0; ++k) {
        const QStringView prefix(prefixes[k]);
        if (!QStringView(r.function).startsWith(prefix) || r.unit != r.function)
            continue;
        const QStringView coupling = QStringView(r.function).mid(prefix.size());
        if (coupling.isEmpty()) {
            code = quint8(k + 1);
        } else if (coupling == u"AC") {
            code = quint8(k + 1);
            b5 |= 0x20;
        } else if (coupling == u"DC") {
            code = quint8(k + 1);
            b5 |= 0x08;
        }
    }
    if (code == 0) {
        if (r.function == u"RBD") {
            code = 6;
            // Beep and diode count only together with their own unit. Volts without the diode flag
            // match no branch and are refused.
            if (r.unit == u"\u03A9" && r.beep) b9 |= 1;
            else if (r.unit == u"V" && r.diode) b9 |= 2;
            else if (r.unit == u"\u03A9") {}
            else if (r.unit == u"K\u03A9") b7 |= 0x10;
            else if (r.unit == u"M\u03A9") b7 |= 0x20;
            else return std::nullopt;
        } else if (r.function == u"CAP") {
            code = 7;
            if (r.unit == u"nF") b8 |= 0x10;
            else if (r.unit == u"uF") b8 |= 0x20;
            else if (r.unit != u"mF") return std::nullopt;
        } else if (r.function == u"Hz%") {
            code = 8;
            if (r.unit == u"Hz") b8 |= 0x01;
            else if (r.unit == u"KHz") b8 |= 0x03;
            else if (r.unit == u"MHz") b8 |= 0x05;
            else if (r.unit == u"%") b6 |= 0x01;
            else return std::nullopt;
        } else if (r.function == u"Temperature") {
            code = 9;
            if (r.unit == u"\u00B0C") b7 |= 0x80;
            else if (r.unit == u"\u00B0F") b7 |= 0x40;
            else return std::nullopt;
        } else {
            return std::nullopt;
        }
    }

    // One bit per number of decimals, moved to the upper half of b9 because the lower half holds
    // beep, diode and overload. Zero decimals has no bit and is refused.
    static const quint8 divisorCodes[] = {0, 1, 2, 4, 8};
    if (r.decimals < 1 || r.decimals > 4)
        return std::nullopt;
    b9 |= quint8(divisorCodes[r.decimals] << 4);
    const auto shown = displayCount(r.value, r.decimals, 0x7FFFFFFF);
    if (!shown)
        return std::nullopt;
    // The sign travels in the count itself; the separate minus bit in b5 is set only for an
    // overload.
    const qint32 count = qint32(r.value < 0 ? -*shown : *shown);
    if (r.overload) {
        b9 |= 0x08;
        if (r.value < 0)
            b5 |= 0x10;
    }
    frame[3] = char(code);
    frame[5] = char(b5);
    frame[6] = char(b6);
    frame[7] = char(b7);
    frame[8] = char(b8);
    frame[9] = char(b9);
    qToLittleEndian<qint32>(count, frame.data() + 10);
    return frame;
}

// Gives the unit text as sent and the factor that takes the value to the base unit. Capacitance is
// based on nF, so 2 uF is sent as 2000 with the text "uF". A unit not in the table, such as "V=",
// goes out as it is with factor 1.
MeterEncoders::A0Unit MeterEncoders::a0UnitFor(const QString &unit)
{
    struct Entry { const char16_t *unit; const char *raw; double factor; };
    static const Entry table[] = {
        {u"\u00B0C", "s", 1},     {u"\u00B0F", "h", 1},     {u"\u03A9", "o", 1},
        {u"K\u03A9", "ko", 1e3},  {u"M\u03A9", "Mo", 1e6},  {u"V", "VE", 1},
        {u"uF", "uF", 1e3},       {u"mF", "mF", 1e6},       {u"nF", "nF", 1},
        {u"kHZ", "kHZ", 1e3},     {u"MHZ", "MHZ", 1e6},
    };
    for (const Entry &e : table) {
        if (unit == QStringView(e.unit))
            return {QByteArray(e.raw), e.factor};
    }
    return {unit.toLatin1(), 1.0};
}

int MeterEncoders::a0FunctionCode(const QString &function)
{
    // The index is the function code, so the empty entries must stay: they keep DC+AC(V) at 21.
    static const char *const names[] = {
        "", "VAC", "VDC", "mVDC", "RES", "CAP", "Temperature", "ADC", "mADC", "uADC",
        "4-20mA", "mVAC", "AAC", "mAAC", "uAAC", "Diode", "HZ", "VAC-LO", "", "", "",
        "DC+AC(V)", "DC+AC(mV)", "DC+AC(A)", "DC+AC(mA)", "DC+AC(uA)",
    };
    // Must come before the search, or an empty function would match the first empty entry, at 18.
    if (function.isEmpty())
        return 0;
    for (int k = 1; k < int(std::size(names)); ++k) {
        if (function == QLatin1StringView(names[k]))
            return k;
    }
    return -1;
}

// Picks the byte offsets for the record type from a table, then writes the fields they point to
// between the 0xa0 and 0xa1 markers. Max, min, rel and peak have no flag here; the caller tells
// them by the type it asks for.
std::optional<QByteArray> MeterEncoders::encodeA0(const SimReading &r, int type, int deviceType)
{
    // Offsets count from the start of the record, and -1 means that the type has no such field.
    // With twoBitDecimals the decimals code may only be 1 to 3.
    struct Layout { int length, reading, limit, unit, decimals, flags; bool twoBitDecimals; };
    Layout layout{};
    switch (type) {
    case 0x80: layout = {27, 4, 8, 12, 16, 3, false}; break;
    case 0x81: layout = {59, 4, 20, 25, 24, 3, true}; break;
    case 0x82: layout = {35, 12, 16, 20, 24, 3, true}; break;
    case 0x83: layout = {47, 4, 20, 24, 28, 3, true}; break;
    case 0x84: layout = {36, 12, 20, 16, 24, 3, false}; break;
    case 0x85: layout = {34, 4, 12, -1, 11, 2, false}; break;
    case 0x86: layout = {deviceType == 715 ? 30 : 21, 4, -1, -1, -1, 2, false}; break;
    default: return std::nullopt;
    }
    QByteArray record(layout.length, '\0');
    record[0] = char(0xa0);
    record[1] = char(type);
    record[layout.length - 1] = char(0xa1);

    quint8 flags = 0;
    if (r.hold) flags |= 0x01;
    // The bit means manual range, so it is set when autoRange is off.
    if (!r.autoRange) flags |= 0x02;
    if (r.beep && type <= 0x83) flags |= 0x04;
    record[layout.flags] = char(flags);

    // This type has no unit or decimals field: the value is sent in plain hertz, so 1.2345 KHZ
    // goes out as 1234.5. An overload is not sent either.
    if (type == 0x86) {
        double factor = 1;
        if (r.unit == u"KHZ") factor = 1e3;
        else if (r.unit == u"MHZ") factor = 1e6;
        else if (r.unit != u"HZ") return std::nullopt;
        putFloat(record, 4, float(r.value * factor));
        return record;
    }

    // The code counts down as decimals go up: 4 decimals is 1 and none is 5. Types with
    // twoBitDecimals therefore refuse readings with fewer than 2 decimals.
    int code = 5 - r.decimals;
    if (code < 1 || code > 5 || (layout.twoBitDecimals && code > 3))
        return std::nullopt;
    record[layout.decimals] = char(code);

    double factor = 1;
    if (type != 0x85) {
        const int function = a0FunctionCode(r.function);
        if (function < 0)
            return std::nullopt;
        record[2] = char(function);
        const A0Unit unit = a0UnitFor(r.unit);
        if (unit.raw.size() > 4)
            return std::nullopt;
        putUnit(record, layout.unit, unit.raw);
        factor = unit.factor;
    } else if (!r.unit.isEmpty() || r.function != u"VAC") {
        // Type 0x85 has no room for a function or unit, so only VAC with an empty unit can be sent
        // in it.
        return std::nullopt;
    }

    const float reading = float(r.value * factor);
    // Overload is told by a limit below the reading: 470 gets -1, and -5 gets -11. Otherwise the
    // limit lies well above: 4.7 KΩ is sent as 4700 with the limit 10400.
    const float limit = r.overload ? reading - (std::fabs(reading) + 1.0f)
                                   : float((std::fabs(r.value) * 2 + 1) * factor);
    putFloat(record, layout.reading, reading);
    putFloat(record, layout.limit, limit);
    // The further values of the multi-value records: near the reading.
    for (int offset : {8, 12, 16}) {
        // Fills only those offsets that the layout does not already use and that end before the
        // decimals byte: all three for 0x81 and 0x83, just 8 for 0x82 and 0x84.
        if (offset != layout.reading && offset != layout.limit && offset != layout.unit
            && offset + 4 <= layout.decimals && type != 0x80 && type != 0x85)
            putFloat(record, offset, reading);
    }
    return record;
}
