/*
 * Decodes one record into display texts, flags and a note of the first problem found. Byte 1 picks
 * the handler; types 80 to 84 share analyzeMeasured and differ in the offsets they pass it, while
 * 85 and 86 have steps of their own. In the shared path the order matters: the unit text sets the
 * divisor, the divisor scales reading and limit, and only then are over range, limit and decimals
 * judged. Handlers write just what their type carries, so initValue must run before each record.
 */
#include "VK73Sprotocal.h"

#include <QtEndian>

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// Bytes after this length are not copied. The highest byte that a handler reads is 28.
constexpr int LongestRecord = 59;

float readFloat(const quint8 *r, int offset)
{
    // The value is assembled from bytes, so the address needs no alignment. Any bit pattern can
    // come out, NaN and infinity included, which is why readings go through overRange.
    return qFromLittleEndian<float>(r + offset);
}

} // namespace

void VK73Sprotocal::initValue()
{
    // Without this, a sign such as "REL" would stay on from an earlier record of another type. The
    // divisor m_coef is not reset here; the handlers that use it do that themselves.
    strDataValue = strUnit = strFun = strChannel = strAutosign = strPeaksign = strMaxsign =
        strMinsign = strAvgsign = strRefersign = strRelsign = strHoldsign = QStringLiteral("");
    flag_diode = flag_call = false;
    m_problem = Problem::None;
}

void VK73Sprotocal::setProblem(Problem problem)
{
    if (m_problem == Problem::None)
        m_problem = problem;
}

QString VK73Sprotocal::problemText(Problem problem)
{
    switch (problem) {
    case Problem::None:
        return QString();
    // Both share one text because both end the same way: the reading is shown as over range and
    // the record is not malformed.
    case Problem::NotFinite:
    case Problem::Implausible:
        return QStringLiteral("A0 reading not finite or past any display, shown as over range:");
    case Problem::UnitControlCharacter:
        return QStringLiteral("A0 record with a control character in its unit, dropped:");
    case Problem::UnsupportedDecimals:
        return QStringLiteral("A0 record with a decimals code no display has, dropped:");
    }
    return QString();
}

bool VK73Sprotocal::overRange(float shown)
{
    // The test is on the scaled value: 250000 with the unit "ko" is judged as 250. A value of
    // exactly PlausibleLimit is already over range.
    if (std::isfinite(shown) && std::fabs(shown) < PlausibleLimit)
        return false;
    setProblem(std::isfinite(shown) ? Problem::Implausible : Problem::NotFinite);
    // NaN has no side: it reads as the plain overload.
    strDataValue = shown < 0.0f ? QStringLiteral("-OL") : QStringLiteral("OL");
    return true;
}

QString VK73Sprotocal::returnType(quint8 code)
{
    // Made once: a copy of a literal costs nothing, a text made anew would with every record.
    static const QString names[] = {
        QStringLiteral(""),         QStringLiteral("VAC"),       QStringLiteral("VDC"),
        QStringLiteral("mVDC"),     QStringLiteral("RES"),       QStringLiteral("CAP"),
        QStringLiteral("Temperature"), QStringLiteral("ADC"),    QStringLiteral("mADC"),
        QStringLiteral("uADC"),     QStringLiteral("4-20mA"),    QStringLiteral("mVAC"),
        QStringLiteral("AAC"),      QStringLiteral("mAAC"),      QStringLiteral("uAAC"),
        QStringLiteral("Diode"),    QStringLiteral("HZ"),        QStringLiteral("VAC-LO"),
        QStringLiteral(""),         QStringLiteral(""),          QStringLiteral(""),
        QStringLiteral("DC+AC(V)"), QStringLiteral("DC+AC(mV)"), QStringLiteral("DC+AC(A)"),
        QStringLiteral("DC+AC(mA)"), QStringLiteral("DC+AC(uA)"),
    };
    // The code is the index, so the empty entries 0 and 18 to 20 must keep their places. Codes
    // from 26 up give an empty text.
    if (code >= std::size(names))
        return QStringLiteral("");
    return names[code];
}

QString VK73Sprotocal::FloatToString(float value, int decimals)
{
    if (decimals < 0 || decimals > 4)
        return QStringLiteral("");
    double x = value;
    // Negative zero compares equal to zero, so it is replaced here by the positive one.
    if (x == 0.0)
        x = 0.0; // no "-0"
    // to_chars: correctly rounded like printf, but never the user's decimal comma.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed,
                                      decimals == 0 ? 6 : decimals);
    // A finite float has at most 39 digits before the point, so the buffer has ample room for the
    // decimals too.
    if (result.ec != std::errc())
        return QStringLiteral("");
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString VK73Sprotocal::byteToString(const quint8 *record, int offset)
{
    // The four bytes as Latin-1 text, read in place: a record comes ten times a second.
    char text[4];
    // Counts the characters kept. Blanks are dropped wherever they stand, so "k o " also becomes
    // "ko".
    int size = 0;
    for (int k = 0; k < 4; ++k) {
        const quint8 c = record[offset + k];
        // A 00 byte pads like a blank: no NUL inside a unit text.
        if (c == 0x20 || c == 0x00)
            continue;
        // Any other control byte (C0, DEL, C1) is no unit a meter sends: a damaged record.
        if (c < 0x20 || (c >= 0x7f && c < 0xa0))
            setProblem(Problem::UnitControlCharacter);
        text[size++] = char(c);
    }
    // Four blank bytes give a null text and leave m_coef as the caller set it.
    if (size == 0)
        return QString();
    // Trimmed as QString::trimmed() does (a Latin-1 no-break space or NEL counts as blank).
    int first = 0;
    while (first < size && QChar::isSpace(uint(quint8(text[first]))))
        ++first;
    while (size > first && QChar::isSpace(uint(quint8(text[size - 1]))))
        --size;
    const QLatin1StringView raw(text + first, size - first);
    struct Entry { QLatin1StringView raw; QString unit; int coef; };
    // The last number is the divisor from the sent value to the shown unit. Resistance is sent in
    // ohms, so 12000 with "ko" shows as 12; capacitance counts in nF, so 4700 with "uF" shows as
    // 4.7.
    static const Entry table[] = {
        {QLatin1StringView("s"), QStringLiteral("\u00B0C"), 1},
        {QLatin1StringView("h"), QStringLiteral("\u00B0F"), 1},
        {QLatin1StringView("o"), QStringLiteral("\u03A9"), 1},
        {QLatin1StringView("o@"), QStringLiteral("\u03A9"), 1},
        {QLatin1StringView("ko"), QStringLiteral("K\u03A9"), 1000},
        {QLatin1StringView("Mo"), QStringLiteral("M\u03A9"), 1000000},
        {QLatin1StringView("VE"), QStringLiteral("V"), 1},
        {QLatin1StringView("uF"), QStringLiteral("uF"), 1000},
        {QLatin1StringView("mF"), QStringLiteral("mF"), 1000000},
        {QLatin1StringView("nF"), QStringLiteral("nF"), 1},
        {QLatin1StringView("kHZ"), QStringLiteral("kHZ"), 1000},
        {QLatin1StringView("MHZ"), QStringLiteral("MHZ"), 1000000},
    };
    // The match is exact and minds upper and lower case.
    for (const Entry &e : table) {
        if (raw == e.raw) {
            m_coef = e.coef;
            return e.unit;
        }
    }
    // A text not in the table is passed on as it came, and the divisor stays as it was before the
    // call.
    return raw.isEmpty() ? QStringLiteral("") : QString(raw);
}

void VK73Sprotocal::analyzeMeasured(const quint8 *r, const Layout &layout)
{
    strFun = returnType(r[2]);
    // Bit 0 is hold, bit 1 manual range and bit 2 the call flag; the layout says which of the last
    // two this record type has.
    const quint8 flags = r[3];
    strHoldsign = (flags & 0x01) ? QStringLiteral("HOLD") : QStringLiteral("");
    if (layout.hasRangeBit)
        strAutosign = (flags & 0x02) ? QStringLiteral("Manual Range") : QStringLiteral("Auto Range");
    if (layout.hasCallBit)
        flag_call = (flags & 0x04) != 0;

    float reading = readFloat(r, layout.reading);
    float limit = readFloat(r, layout.limit);
    // Must come before byteToString, which sets the divisor only for units in its table; otherwise
    // the divisor of an earlier record would scale this one.
    m_coef = 1;
    strUnit = byteToString(r, layout.unit);
    reading /= float(m_coef);
    // Scaled like the reading, so that the two can be compared: 61000 against 60000 in "ko" is 61
    // against 60, and gives "OL".
    limit /= float(m_coef);
    // Must come before the limit test: NaN is not greater than anything, so it would pass that
    // test and be printed as a value.
    if (overRange(reading))
        return;
    if (reading > limit) {
        strDataValue = QStringLiteral("OL");
        return;
    }
    // Some layouts use the whole byte as the code, others only its low two bits: 42 then gives
    // code 2.
    showWithCode(reading, layout.wholeDecimalsByte ? r[layout.decimals] : (r[layout.decimals] & 0x03));
}

bool VK73Sprotocal::showWithCode(float reading, int code)
{
    // Any other code would leave an empty text, stored as a plausible 0.
    if (code < 1 || code > 5) {
        setProblem(Problem::UnsupportedDecimals);
        return false;
    }
    // A higher code means fewer decimals: code 2 gives 3, so 12.3456 is shown as "12.346".
    point = 5 - code;
    strDataValue = FloatToString(reading, point);
    return true;
}

void VK73Sprotocal::AnalyzeCurrentData(const quint8 *r)
{
    // The numbers are the offsets of reading, limit, unit and decimals, in that order.
    analyzeMeasured(r, {4, 8, 12, 16, true, true, true});
}

void VK73Sprotocal::AnalyzeMaxminData(const quint8 *r)
{
    // Here the decimals byte, 24, stands before the unit text, which fills bytes 25 to 28.
    analyzeMeasured(r, {4, 20, 25, 24, false, false, true});
    strAutosign = QStringLiteral("");
    strMaxsign = QStringLiteral("MAX");
    strMinsign = QStringLiteral("MIN");
}

void VK73Sprotocal::AnalyzeRelData(const quint8 *r)
{
    // The reading starts at byte 12; bytes 4 to 11 are not used. The signs below are set even when
    // the reading is over range, since analyzeMeasured returns here either way.
    analyzeMeasured(r, {12, 16, 20, 24, false, false, true});
    strAutosign = QStringLiteral("Manual Range");
    strPeaksign = QStringLiteral("REL");
}

void VK73Sprotocal::AnalyzePEAKData(const quint8 *r)
{
    // The range bit is read for this type, so the range text varies from record to record, unlike
    // for type 82.
    analyzeMeasured(r, {4, 20, 24, 28, false, true, true});
    strPeaksign = QStringLiteral("PEAK");
}

void VK73Sprotocal::AnalyzeACDCData(const quint8 *r)
{
    // The unit text stands between the reading and the limit. There is no call bit, so flag_call
    // stays false as initValue left it.
    analyzeMeasured(r, {12, 20, 16, 24, true, true, false});
}

void VK73Sprotocal::AnalyzeACDBData(const quint8 *r)
{
    // This type has no function code: byte 2 already holds the flags, so the name is fixed. No
    // unit text is read either, so the unit stays empty and the reading is not scaled.
    strFun = QStringLiteral("VAC");
    strHoldsign = (r[2] & 0x01) ? QStringLiteral("HOLD") : QStringLiteral("");
    strAutosign = (r[2] & 0x02) ? QStringLiteral("Manual Range") : QStringLiteral("Auto Range");
    const float reading = readFloat(r, Type85ReadingOffset);
    const float limit = readFloat(r, 12);
    m_coef = 1;
    if (overRange(reading))
        return;
    if (reading > limit) {
        strDataValue = QStringLiteral("OL");
        return;
    }
    // The whole of byte 11 is the code, so anything outside 1 to 5 makes the record malformed.
    showWithCode(reading, r[11]);
}

void VK73Sprotocal::AnalyzeHZData(const quint8 *r)
{
    strFun = QStringLiteral("HZ");
    strHoldsign = (r[2] & 0x01) ? QStringLiteral("HOLD") : QStringLiteral("");
    strAutosign = (r[2] & 0x02) ? QStringLiteral("Manual Range") : QStringLiteral("Auto Range");
    const double hertz = readFloat(r, Type86ReadingOffset);
    // Chosen from the unscaled hertz, before the unit changes: 50 Hz shows as "50.000", while 1250
    // Hz keeps two decimals and shows as 1.25 KHZ.
    const int decimals = hertz > 100 ? 2 : hertz > 10 ? 3 : 4;
    float shown = float(hertz);
    strUnit = QStringLiteral("HZ");
    // The units change at half of the next one, so 750 Hz already shows as "0.75" KHZ and 750000
    // Hz as "0.75" MHZ.
    if (hertz > 500000) {
        shown = float(hertz / 1000000);
        strUnit = QStringLiteral("MHZ");
    } else if (hertz > 500) {
        shown = float(hertz / 1000);
        strUnit = QStringLiteral("KHZ");
    }
    // NaN fails each comparison above and arrives here unscaled, in HZ, to be caught. The test
    // comes after scaling, so 2000000 Hz is judged as 2.
    if (overRange(shown))
        return;
    strDataValue = FloatToString(shown, decimals);
}

void VK73Sprotocal::ReleasePacket(QByteArrayView record)
{
    initValue();
    // Every layout lies inside the longest record; a shorter block reads as zero-filled.
    quint8 r[LongestRecord + 1] = {};
    std::memcpy(r, record.data(), size_t(qMin<qsizetype>(record.size(), LongestRecord)));
    switch (r[1]) {
    case 0x80: AnalyzeCurrentData(r); break;
    case 0x81: AnalyzeMaxminData(r); break;
    case 0x82: AnalyzeRelData(r); break;
    case 0x83: AnalyzePEAKData(r); break;
    case 0x84: AnalyzeACDCData(r); break;
    case 0x85: AnalyzeACDBData(r); break;
    case 0x86: AnalyzeHZData(r); break;
    // An unknown type leaves the texts empty and records no problem, so isMalformed() is false;
    // the empty value is the only sign.
    default: break;
    }
}
