#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <optional>

// Decoder of one 7370 frame: 50 bytes beginning f0 aa 55 with a signed 32-bit count, a
// power-of-ten divisor code, a function code and symbol bits.
class VK7370protocal
{
public:
    static constexpr int FrameLength = 50;

    // Decodes one frame; a shorter block reads as if zero-filled to 50 bytes.
    void ReleasePacket(QByteArrayView frame);
    // The value text of a count for a divisor (10, 100, 1000, 10000); empty for any other.
    static QString GetDatatoShow(int divisor, qint64 count);

    std::optional<QString> GetDatavalue() const { return strDataValue; }
    std::optional<QString> GetUnit() const { return strUnit; }
    std::optional<QString> GetFun() const { return strChannel; }
    QString GetAutosign() const { return strAutosign; }
    QString GetPeaksign() const { return strPeaksign; }
    QString GetMaxsign() const { return strMaxsign; }
    QString GetMinsign() const { return strMinsign; }
    QString GetHoldsign() const { return strHoldsign; }
    bool GetFlagDiode() const { return flag_diode; }
    bool GetFlagCall() const { return flag_call; }

private:
    std::optional<QString> strDataValue;
    std::optional<QString> strUnit;
    QString strFun;
    std::optional<QString> strChannel;
    QString strAutosign;
    QString strPeaksign;
    QString strMaxsign;
    QString strMinsign;
    QString strHoldsign;
    bool flag_diode = false;
    bool flag_call = false;
};
