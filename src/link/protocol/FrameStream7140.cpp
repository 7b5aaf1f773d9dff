#include "FrameStream7140.h"

#include "protocal7140b.h"

qsizetype FrameStream7140::candidateFrom(QByteArrayView bytes, qsizetype from) const
{
    // Only a byte whose high half is 1 can begin a frame.
    const auto *b = reinterpret_cast<const quint8 *>(bytes.data());
    const qsizetype size = bytes.size();
    while (from < size && (b[from] >> 4) != 1)
        ++from;
    return from;
}

FrameStream::Match FrameStream7140::matchAt(QByteArrayView rest) const
{
    constexpr qsizetype length = protocal7140b::FrameLength;
    const auto *b = reinterpret_cast<const quint8 *>(rest.data());
    const qsizetype seen = qMin(rest.size(), length);
    for (qsizetype k = 0; k < seen; ++k) {
        if ((b[k] >> 4) != k + 1)
            return {};
    }
    if (seen < length)
        return {Verdict::Partial};
    // The position halves leave no room for another frame inside this one.
    if (!protocal7140b::checkPasses(b))
        return {Verdict::Rejected, length, length};
    return {Verdict::Frame, length};
}
