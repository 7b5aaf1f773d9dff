/*
 * Decides whether the bytes at a position form a whole A0 record: candidateFrom finds the next a0
 * byte, and matchAt looks up the length by type and then checks the last byte.
 */
#include "A0RecordStream.h"

int A0RecordStream::recordLength(quint8 type, int deviceType)
{
    switch (type) {
    case 0x80: return 27;
    case 0x81: return 59;
    case 0x82: return 35;
    case 0x83: return 47;
    case 0x84: return 36;
    case 0x85: return 34;
    case 0x86: return deviceType == 715 ? 30 : 21;
    default: return 0;
    }
}

qsizetype A0RecordStream::candidateFrom(QByteArrayView bytes, qsizetype from) const
{
    return findByte(bytes, from, char(0xa0));
}

FrameStream::Match A0RecordStream::matchAt(QByteArrayView rest) const
{
    if (quint8(rest[0]) != 0xa0)
        return {};
    if (rest.size() < 2)
        return {Verdict::Partial};
    const qsizetype length = recordLength(quint8(rest[1]), m_deviceType);
    if (length == 0)
        return {};
    // Type 80 needs 27 bytes: 26 give Partial, and with 27 the byte rest[26] must be a1.
    if (rest.size() < length)
        return {Verdict::Partial};
    if (quint8(rest[length - 1]) != 0xa1)
        return {Verdict::Rejected, length, 1};
    return {Verdict::Frame, length};
}
