#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

// Decoder of one A0 record (types 80 to 86): a reading and a range limit as little-endian
// floats, a unit text that scales both, and the decimals to show. A reading that is not a
// finite number, or lies past what a meter's display can show, reads as over range ("OL",
// "-OL" below zero; NaN as "OL"), never as a number. A unit text with a control character,
// or a decimals code no display has, makes the whole record malformed: it gives no reading
// (a unit problem stays one when the value is over range too).
class VK73Sprotocal
{
public:
    // Offset of the reading in records of types 85 and 86: the 715 layout, used for every
    // meter (the record head holds no reading).
    static constexpr int Type85ReadingOffset = 4;
    static constexpr int Type86ReadingOffset = 4;
    // A shown reading of this size or more is no display's: five digits at most, and the
    // value an overload is stored as, so no stored reading passes it.
    static constexpr float PlausibleLimit = 100000.0f;

    enum class Problem { None, NotFinite, Implausible, UnitControlCharacter, UnsupportedDecimals };
    // The log text of a problem, naming what becomes of the record.
    static QString problemText(Problem problem);

    VK73Sprotocal() { initValue(); }

    // Decodes one whole record (from the a0 byte on). Bytes past the record read as 0.
    void ReleasePacket(QByteArrayView record);

    void initValue();
    static QString returnType(quint8 code);
    static QString FloatToString(float value, int decimals);
    // Translated unit text of the four bytes at offset; sets the divisor of the readings.
    QString byteToString(const quint8 *record, int offset);

    QString GetDatavalue() const { return strDataValue; }
    QString GetUnit() const { return strUnit; }
    QString GetFun() const { return strFun; }
    QString GetAutosign() const { return strAutosign; }
    QString GetPeaksign() const { return strPeaksign; }
    QString GetMaxsign() const { return strMaxsign; }
    QString GetMinsign() const { return strMinsign; }
    QString GetAvgsign() const { return strAvgsign; }
    QString GetHoldsign() const { return strHoldsign; }
    bool GetFlagDiode() const { return flag_diode; }
    bool GetFlagCall() const { return flag_call; }
    // What was first wrong with the last record.
    Problem problem() const { return m_problem; }
    // True when the last record gives no reading.
    bool isMalformed() const
    {
        return m_problem == Problem::UnitControlCharacter || m_problem == Problem::UnsupportedDecimals;
    }

private:
    struct Layout
    {
        int reading;
        int limit;
        int unit;
        int decimals;
        bool wholeDecimalsByte;
        bool hasRangeBit;
        bool hasCallBit;
    };
    void analyzeMeasured(const quint8 *r, const Layout &layout);
    void AnalyzeCurrentData(const quint8 *r);
    void AnalyzeMaxminData(const quint8 *r);
    void AnalyzeRelData(const quint8 *r);
    void AnalyzePEAKData(const quint8 *r);
    void AnalyzeACDCData(const quint8 *r);
    void AnalyzeACDBData(const quint8 *r);
    void AnalyzeHZData(const quint8 *r);
    // Sets the over-range text for a shown reading that is not finite or not plausible.
    bool overRange(float shown);
    // The value text with the decimals of a display code (1 to 5); false for another code.
    bool showWithCode(float reading, int code);
    // Keeps the first problem: a later one must not hide that the record is malformed.
    void setProblem(Problem problem);

    QString strDataValue;
    QString strUnit;
    QString strFun;
    QString strChannel;
    QString strAutosign;
    QString strPeaksign;
    QString strMaxsign;
    QString strMinsign;
    QString strAvgsign;
    QString strRefersign;
    QString strRelsign;
    QString strHoldsign;
    bool flag_diode = false;
    bool flag_call = false;
    // Working values of one decode.
    int m_coef = 1;
    int point = 0;
    Problem m_problem = Problem::None;
};
