#include "FrameStream7260.h"

#include "protocal7260b.h"

namespace {

bool fits(qsizetype k, quint8 c)
{
    const bool sign = c == '+' || c == '-';
    if (k == 0)
        return sign;
    if (k <= 6)
        return !sign;
    if (k == 12)
        return c == '\r';
    if (k == 13)
        return c == '\n';
    return true;
}

} // namespace

FrameStream::Match FrameStream7260::matchAt(QByteArrayView rest) const
{
    constexpr qsizetype length = protocal7260b::FrameLength;
    const qsizetype seen = qMin(rest.size(), length);
    for (qsizetype k = 0; k < seen; ++k) {
        if (!fits(k, quint8(rest[k])))
            return {};
    }
    if (seen < length)
        return {Verdict::Partial};
    return {Verdict::Frame, length};
}
