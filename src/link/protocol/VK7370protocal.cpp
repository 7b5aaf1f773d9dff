/*
 * Decodes one frame of fixed length into display texts and two flags. ReleasePacket reads the
 * symbol bits first, because the AC or DC they give is part of the unit chosen next by the
 * function code in byte 3. The count and its divisor then make the value text, which the overload
 * bit replaces at the very end. The leading bytes are not checked here, so the caller must pass a
 * block that starts at the frame's first byte.
 */
#include "VK7370protocal.h"

#include "FixedPointText.h"

#include <QtEndian>

#include <cstring>

QString VK7370protocal::GetDatatoShow(int divisor, qint64 count)
{
    // A divisor of 100 means two decimals, so a count of -12345 is passed on as a minus sign, the
    // magnitude 12345 and 2.
    int decimals = 0;
    switch (divisor) {
    case 10: decimals = 1; break;
    case 100: decimals = 2; break;
    case 1000: decimals = 3; break;
    case 10000: decimals = 4; break;
    default: break;
    }
    if (decimals == 0)
        return count < 0 ? QStringLiteral("-") : QStringLiteral("");
    // 64 bits: the magnitude of the most negative 32-bit count does not fit in 32.
    return fixedPointText(count < 0, count < 0 ? 0 - quint64(count) : quint64(count), decimals);
}

void VK7370protocal::ReleasePacket(QByteArrayView frame)
{
    // The full-length buffer lets the fixed indexes below be read without a length check; bytes
    // after the 50th are ignored.
    quint8 b[FrameLength] = {};
    std::memcpy(b, frame.data(), size_t(qMin<qsizetype>(frame.size(), FrameLength)));

    // Symbols are only set below, not cleared, so those of the previous frame must go first. The
    // unit, channel and value need no reset here: each path below assigns or resets them.
    strAutosign = strPeaksign = strMaxsign = strMinsign = strHoldsign = strFun = QStringLiteral("");
    flag_diode = flag_call = false;

    auto bit = [](quint8 byte, int n) { return ((byte >> n) & 1) != 0; };
    if (bit(b[6], 7))
        strMaxsign = QStringLiteral("MAX");
    if (bit(b[6], 6))
        strMinsign = QStringLiteral("MIN");
    if (bit(b[6], 5))
        strHoldsign = QStringLiteral("HOLD");
    if (bit(b[5], 1))
        strAutosign = QStringLiteral("AUTO");
    if (bit(b[5], 0))
        strPeaksign = QStringLiteral("PEAK");
    if (bit(b[5], 5))
        strFun = QStringLiteral("AC");
    // Tested after AC, so DC wins when both bits are set.
    if (bit(b[5], 3))
        strFun = QStringLiteral("DC");

    switch (b[3]) {
    case 1: case 2: case 3: case 4: case 5: {
        // Every unit with each coupling, made once rather than joined per reading.
        static const QString units[5][3] = {
            {QStringLiteral("uA"), QStringLiteral("uAAC"), QStringLiteral("uADC")},
            {QStringLiteral("mA"), QStringLiteral("mAAC"), QStringLiteral("mADC")},
            {QStringLiteral("A"), QStringLiteral("AAC"), QStringLiteral("ADC")},
            {QStringLiteral("V"), QStringLiteral("VAC"), QStringLiteral("VDC")},
            {QStringLiteral("mV"), QStringLiteral("mVAC"), QStringLiteral("mVDC")},
        };
        // The column is 0 without coupling, 1 for AC and 2 for DC; the row is the function code
        // less one. Code 4 with the DC bit gives "VDC".
        const int coupling = strFun.isEmpty() ? 0 : strFun == u"AC" ? 1 : 2;
        strUnit = units[b[3] - 1][coupling];
        strChannel = strUnit;
        break;
    }
    case 6:
        strChannel = QStringLiteral("RBD");
        // The low two bits of byte 9 split function 6 into ohms, ohms with flag_call, and volts
        // with flag_diode. The value 3 keeps the channel but has no unit.
        switch (b[9] & 0x03) {
        case 0:
            strUnit = QStringLiteral("\u03A9");
            if (bit(b[7], 4))
                strUnit = QStringLiteral("K\u03A9");
            // The later test wins, so M replaces K when both bits are set.
            if (bit(b[7], 5))
                strUnit = QStringLiteral("M\u03A9");
            break;
        case 1:
            strUnit = QStringLiteral("\u03A9");
            flag_call = true;
            break;
        case 2:
            strUnit = QStringLiteral("V");
            flag_diode = true;
            break;
        default:
            strUnit.reset();
            break;
        }
        break;
    case 7:
        strChannel = QStringLiteral("CAP");
        // The unit when neither range bit is set.
        strUnit = QStringLiteral("mF");
        if (bit(b[8], 4))
            strUnit = QStringLiteral("nF");
        if (bit(b[8], 5))
            strUnit = QStringLiteral("uF");
        break;
    case 8:
        strChannel = QStringLiteral("Hz%");
        strUnit.reset();
        // KHz and MHz are ranges of the Hz function, so they count only with bit 0 set.
        if (bit(b[8], 0)) {
            strUnit = QStringLiteral("Hz");
            if (bit(b[8], 1))
                strUnit = QStringLiteral("KHz");
            if (bit(b[8], 2))
                strUnit = QStringLiteral("MHz");
        }
        // Tested last, so the percent sign replaces a frequency unit.
        if (bit(b[6], 0))
            strUnit = QStringLiteral("%");
        break;
    case 9:
        strChannel = QStringLiteral("Temperature");
        strUnit.reset();
        if (bit(b[7], 7))
            strUnit = QStringLiteral("\u00B0C");
        if (bit(b[7], 6))
            strUnit = QStringLiteral("\u00B0F");
        break;
    default:
        strChannel.reset();
        strUnit.reset();
        break;
    }

    int divisor = 1;
    // One bit of the high half stands for each divisor: a byte of 20 gives code 2, so 100. No bit,
    // or several at once, leaves 1.
    switch (b[9] >> 4) {
    case 1: divisor = 10; break;
    case 2: divisor = 100; break;
    case 4: divisor = 1000; break;
    case 8: divisor = 10000; break;
    default: break;
    }
    // The low byte comes first: 39 30 00 00 is 12345.
    const qint32 count = qFromLittleEndian<qint32>(b + 10);
    strDataValue = GetDatatoShow(divisor, count);

    // Overload replaces whatever the count gave, and its sign comes from a bit of byte 5, not from
    // the count.
    if (bit(b[9], 3))
        strDataValue = bit(b[5], 4) ? QStringLiteral("   -OL") : QStringLiteral("    OL");
}
