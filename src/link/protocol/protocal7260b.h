/*
 * Holds the result of the last decoded frame: symbol flags, the value text and the unit text.
 * Decoding replaces them together, through the constructor or initFromByte, and the getters only
 * read what was stored. The static helpers work on single bytes or bit texts and need no object.
 */
#pragma once

#include <QString>
#include <QtGlobal>

// Decoder of one 7260 frame: 14 bytes carrying the display as characters (sign, four
// digits), a decimal point code and four status bytes of display symbols, then CR LF.
class protocal7260b
{
public:
    // The decoder reads nothing past index 10 and does not check the length itself, so the caller
    // must have a complete frame in hand.
    static constexpr int FrameLength = 14;

    protocal7260b() = default;
    // The pointer is read during the call and not kept, so the buffer may be reused afterwards.
    explicit protocal7260b(const quint8 *frame) { initFromByte(frame); }

    // Returns this same object, so one decoder can be refilled and read in a single expression.
    protocal7260b &initFromByte(const quint8 *frame);
    void protocalDataProcess(const quint8 *frame);

    // These flags stay false until a first frame is decoded.
    bool isAuto() const { return obj_isAutoEnable; }
    bool isDC() const { return obj_isDCEnable; }
    bool isAC() const { return obj_isACEnable; }
    bool isREL() const { return obj_isRELEnable; }
    bool isHOLD() const { return obj_isHOLDEnable; }
    bool isBPN() const { return obj_isBPNEnable; }
    bool isMAX() const { return obj_isMaxEnable; }
    bool isMIN() const { return obj_isMinEnable; }
    bool isAPO() const { return obj_isAPOEnable; }
    bool isBat() const { return obj_isBatEnable; }
    bool isBeep() const { return obj_isBeepEnable; }
    bool isDiode() const { return obj_isDiodeEnable; }

    // The text forms give the display word while the symbol is lit and an empty string otherwise,
    // so they can be joined without a test.
    QString getAuto() const { return obj_isAutoEnable ? QStringLiteral("AUTO") : QStringLiteral(""); }
    QString getDC() const { return obj_isDCEnable ? QStringLiteral("DC") : QStringLiteral(""); }
    QString getAC() const { return obj_isACEnable ? QStringLiteral("AC") : QStringLiteral(""); }
    QString getHOLD() const { return obj_isHOLDEnable ? QStringLiteral("HOLD") : QStringLiteral(""); }
    QString getMAX() const { return obj_isMaxEnable ? QStringLiteral("MAX") : QStringLiteral(""); }
    QString getMIN() const { return obj_isMinEnable ? QStringLiteral("MIN") : QStringLiteral(""); }
    // Text rather than a number, since an overload such as "0.L" has no numeric value.
    QString getValue() const { return Value; }
    QString getUnit() const { return Unit; }

    // The parts are computed from the flags at each call, while getUnit returns the text joined
    // during decoding.
    QString getUnitPart() const;
    QString getUnitPart1() const;
    QString getUnitPart2() const;

    static int getIntValueFromBinStringSP(const QString &bits, int location);
    static QString stringFromSignHexCode(quint8 byte);
    static int boolFromSignHexCode(quint8 byte);
    static int locationFromHexCode(quint8 byte);
    static QString byteToBinNumberString(quint8 byte);

private:
    // Only protocalDataProcess writes the flags. They are independent of each other, so several
    // can be true at once.
    bool obj_isAutoEnable = false;
    bool obj_isDCEnable = false;
    bool obj_isACEnable = false;
    bool obj_isRELEnable = false;
    bool obj_isHOLDEnable = false;
    bool obj_isBPNEnable = false;
    bool obj_isZ1Enable__ = false;
    bool obj_isZ2Enable__ = false;
    bool obj_isMaxEnable = false;
    bool obj_isMinEnable = false;
    bool obj_isAPOEnable = false;
    bool obj_isBatEnable = false;
    bool obj_isnEnable = false;
    bool obj_isZ3Enable__ = false;
    bool obj_isuEnable = false;
    bool obj_ismEnable = false;
    bool obj_iskEnable = false;
    bool obj_isMEnable = false;
    bool obj_isBeepEnable = false;
    bool obj_isDiodeEnable = false;
    bool obj_isPercentageEnable = false;
    bool obj_isZ4Enable__ = false;
    bool obj_isVEnable = false;
    bool obj_isAEnable = false;
    bool obj_isOhmEnable = false;
    bool obj_ishFEEnable__ = false;
    bool obj_isHzEnable = false;
    bool obj_isFenable = false;
    bool obj_isTempCelsiusEnable = false;
    bool obj_isTempFahrenheitEnable = false;
    QString Unit;
    QString Value;
};
