/*
 * Turns one frame into display text, symbol flags and a unit. initFromByte hands the frame to
 * protocalDataProcess, which gets the point position from locationFromHexCode, builds Value and
 * then spreads four status bytes over the flags. The unit is joined last because the getUnitPart
 * functions read those flags.
 */
#include "protocal7260b.h"

protocal7260b &protocal7260b::initFromByte(const quint8 *frame)
{
    protocalDataProcess(frame);
    return *this;
}

// Locations count from the left, so in a text from byteToBinNumberString bit n stands at location
// 7 - n. A location outside the text reads as 0.
int protocal7260b::getIntValueFromBinStringSP(const QString &bits, int location)
{
    if (location < 0 || location >= bits.size())
        return 0;
    return bits[location] == u'1' ? 1 : 0;
}

QString protocal7260b::stringFromSignHexCode(quint8 byte)
{
    return QString(QChar(QLatin1Char(char(byte))));
}

// Three results despite the name: -1 for minus, 1 for plus, 0 for any other byte.
int protocal7260b::boolFromSignHexCode(quint8 byte)
{
    if (byte == '-')
        return -1;
    if (byte == '+')
        return 1;
    return 0;
}

int protocal7260b::locationFromHexCode(quint8 byte)
{
    switch (byte) {
    case '1': return 1;
    case '2': return 2;
    case '3': return 3;
    case '4': return 4;
    default: return 0;
    }
}

QString protocal7260b::byteToBinNumberString(quint8 byte)
{
    // Padding keeps the positions fixed: 5 gives "101" and then "00000101".
    return QString::number(byte, 2).rightJustified(8, u'0');
}

void protocal7260b::protocalDataProcess(const quint8 *frame)
{
    // Codes "3" and "4" both put the point after the third digit.
    const int location = locationFromHexCode(frame[6]);
    if (frame[1] == 0x3f && frame[2] == 0x30 && frame[3] == 0x3a && frame[4] == 0x3f) {
        // The sign byte plays no part in an overload text. locationFromHexCode returns 0 to 4, so
        // the five entries cover every index.
        static const QString overload[] = {QStringLiteral("0L"), QStringLiteral(".0L"), QStringLiteral("0.L"),
                                           QStringLiteral("0L."), QStringLiteral("0L")};
        Value = overload[location];
    } else {
        // Sign, four display characters and the point, made as one text per reading.
        char text[6];
        // A sign, four digits and one point fill the six characters exactly. No terminator is
        // written, so the size must go along to fromLatin1.
        int size = 0;
        if (frame[0] != '+')
            text[size++] = char(frame[0]);
        // With sign '-', digits 1234 and code '2' the point follows k = 2 and Value is "-12.34";
        // code '4' is cut to 3 and gives "-123.4".
        for (int k = 1; k <= 4; ++k) {
            text[size++] = char(frame[k]);
            if (location >= 1 && k == qMin(location, 3))
                text[size++] = '.';
        }
        Value = QString::fromLatin1(text, size);
    }

    // Bit 0 is the lowest bit. The assignments below run for every frame, overload included, so a
    // reused object keeps none of these symbols from the frame before.
    auto bit = [](quint8 byte, int n) { return ((byte >> n) & 1) != 0; };
    const quint8 s1 = frame[7], s2 = frame[8], s3 = frame[9], s4 = frame[10];
    obj_isAutoEnable = bit(s1, 5);
    obj_isDCEnable = bit(s1, 4);
    obj_isACEnable = bit(s1, 3);
    obj_isRELEnable = bit(s1, 2);
    obj_isHOLDEnable = bit(s1, 1);
    obj_isBPNEnable = bit(s1, 0);
    obj_isMaxEnable = bit(s2, 5);
    obj_isMinEnable = bit(s2, 4);
    obj_isAPOEnable = bit(s2, 3);
    obj_isBatEnable = bit(s2, 2);
    obj_isnEnable = bit(s2, 1);
    obj_isuEnable = bit(s3, 7);
    obj_ismEnable = bit(s3, 6);
    obj_iskEnable = bit(s3, 5);
    obj_isMEnable = bit(s3, 4);
    obj_isBeepEnable = bit(s3, 3);
    obj_isDiodeEnable = bit(s3, 2);
    obj_isPercentageEnable = bit(s3, 1);
    obj_isZ4Enable__ = bit(s3, 0);
    obj_isVEnable = bit(s4, 7);
    obj_isAEnable = bit(s4, 6);
    obj_isOhmEnable = bit(s4, 5);
    obj_ishFEEnable__ = bit(s4, 4);
    obj_isHzEnable = bit(s4, 3);
    obj_isFenable = bit(s4, 2);
    obj_isTempCelsiusEnable = bit(s4, 1);
    obj_isTempFahrenheitEnable = bit(s4, 0);

    // Mostly one part is shown: that text is kept as it is rather than joined anew.
    const QString parts[] = {getUnitPart(), getUnitPart1(), getUnitPart2()};
    Unit = QString();
    for (const QString &part : parts) {
        if (part.isEmpty())
            continue;
        if (Unit.isEmpty())
            Unit = part;
        else
            Unit += part;
    }
    // A frame without unit symbols ends with an empty string that is not null.
    if (Unit.isNull())
        Unit = QStringLiteral("");
}

QString protocal7260b::getUnitPart() const
{
    return obj_isnEnable ? QStringLiteral("n") : QStringLiteral("");
}

// At most one of these is returned; when several flags are set, the order of the tests decides.
QString protocal7260b::getUnitPart1() const
{
    if (obj_isPercentageEnable)
        return QStringLiteral("%");
    if (obj_isMEnable)
        return QStringLiteral("M");
    if (obj_iskEnable)
        return QStringLiteral("k");
    if (obj_ismEnable)
        return QStringLiteral("m");
    if (obj_isuEnable)
        return QStringLiteral("\u03BC");
    return QStringLiteral("");
}

// The last part of the unit, again first match wins: with obj_ismEnable and obj_isVEnable set, the
// joined Unit is "mV".
QString protocal7260b::getUnitPart2() const
{
    if (obj_isTempFahrenheitEnable)
        return QStringLiteral("\u00B0F");
    if (obj_isTempCelsiusEnable)
        return QStringLiteral("\u00B0C");
    if (obj_isFenable)
        return QStringLiteral("F");
    if (obj_isHzEnable)
        return QStringLiteral("Hz");
    if (obj_ishFEEnable__)
        return QStringLiteral("hFE");
    if (obj_isOhmEnable)
        return QStringLiteral("\u03A9");
    if (obj_isAEnable)
        return QStringLiteral("A");
    if (obj_isVEnable)
        return QStringLiteral("V");
    return QStringLiteral("");
}
