#include "FrameStream7370.h"

#include "VK7370protocal.h"

namespace {

constexpr quint8 Header[] = {0xf0, 0xaa, 0x55};

bool headerAt(QByteArrayView b, qsizetype p)
{
    for (qsizetype k = 0; k < 3; ++k) {
        if (quint8(b[p + k]) != Header[k])
            return false;
    }
    return true;
}

} // namespace

FrameStream::Match FrameStream7370::matchAt(QByteArrayView rest) const
{
    constexpr qsizetype length = VK7370protocal::FrameLength;
    const qsizetype seen = qMin<qsizetype>(rest.size(), 3);
    for (qsizetype k = 0; k < seen; ++k) {
        if (quint8(rest[k]) != Header[k])
            return {};
    }
    if (rest.size() < length)
        return {Verdict::Partial};
    for (qsizetype p = 1; p + 3 <= length; ++p) {
        if (headerAt(rest, p))
            return {Verdict::Rejected, p, p};
    }
    return {Verdict::Frame, length};
}
