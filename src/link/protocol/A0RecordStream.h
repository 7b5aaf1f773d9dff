#pragma once

#include "FrameStream.h"

#include <QtGlobal>

// A0 records in a byte stream: a0, a type 80 to 86 that fixes the length, a1 as the last
// byte. A record that does not end in a1 is rejected and only its a0 byte is dropped, so a
// header inside junk never takes the record behind it.
class A0RecordStream : public FrameStream
{
public:
    // Byte length of the record type, 0 when unknown (type 86 is longer on the 715).
    static int recordLength(quint8 type, int deviceType);

    void setDeviceType(int deviceType) { m_deviceType = deviceType; }

protected:
    Match matchAt(QByteArrayView rest) const override;
    qsizetype candidateFrom(QByteArrayView bytes, qsizetype from) const override;

private:
    int m_deviceType = 0;
};
