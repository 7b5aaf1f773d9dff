#pragma once

#include <QString>
#include <QtGlobal>

// Decoder of one 7140 frame: 14 bytes whose high halves number the bytes and whose low
// halves carry seven data bytes, the last a zero-sum check.
class protocal7140b
{
public:
    static constexpr int FrameLength = 14;

    struct ProtocalData2
    {
        QString LetterSymbols;
        QString Sign;
        int dataType = -1;
        int dataPoint = 0;
    };
    struct StallsType
    {
        int thisKey = -1;
        int thisKeyUse = -1;
        int useUnit = -1;
        int decideUnit = -1;
    };

    protocal7140b() { initValue(); }
    // Decodes the 14 bytes at frame.
    explicit protocal7140b(const quint8 *frame) { initFromByte(frame); }

    protocal7140b &initFromByte(const quint8 *frame);
    void initValue();
    void protocalDataProcess(const quint8 *frame);

    // False when the frame failed its zero-sum check (every text stays empty).
    bool checkPassed() const { return m_checkPassed; }
    // The zero-sum check of the 14 bytes at frame.
    static bool checkPasses(const quint8 *frame);

    static QString InsertStr(const QString &text, const QString &insert, int index);
    QString LEDShow(int d5);
    static int decideUnitGetNumberPoint(int decideUnit, int dataPoint);
    StallsType protocalStallsType(int d4);
    ProtocalData2 protocalData2(int d3);
    static int getNumber(int byte1, int byte2) { return byte1 * 256 + byte2; }
    static int getunint(int value) { return value < 0 ? value + 256 : value; }

    QString getDataValue() const { return dataValue; }
    QString getUnit() const;
    QString getFun() const;
    QString getAutoSign() const { return QStringLiteral(""); }
    QString getPeakSign() const { return QStringLiteral(""); }
    QString getMaxSign() const { return QStringLiteral(""); }
    QString getMinSign() const { return QStringLiteral(""); }
    QString getHoldSign() const { return m_protocalData2.LetterSymbols; }
    bool getFlagDiode() const { return false; }
    bool getFlagCall() const { return false; }

    const ProtocalData2 &data2() const { return m_protocalData2; }
    const StallsType &stalls() const { return stallsType; }
    bool holdShown() const { return isHold; }

private:
    ProtocalData2 m_protocalData2;
    StallsType stallsType;
    QString dataValue;
    bool isHold = false;
    bool m_checkPassed = false;
};
