/*
 * Finds 7370 frames by their three-byte header and fixed length, and gives up one that another
 * header interrupts.
 */
#include "FrameStream7370.h"

#include "VK7370protocal.h"

namespace {
constexpr QByteArrayView Header("\xf0\xaa\x55", 3);
} // namespace

qsizetype FrameStream7370::candidateFrom(QByteArrayView bytes, qsizetype from) const
{
    return findByte(bytes, from, Header.front());
}

FrameStream::Match FrameStream7370::matchAt(QByteArrayView rest) const
{
    constexpr qsizetype length = VK7370protocal::FrameLength;
    if (!Header.startsWith(rest.first(qMin(rest.size(), Header.size()))))
        return {};
    if (rest.size() < length)
        return {Verdict::Partial};
    // The search starts at 1 to pass over the frame's own header. An inner header at 20 rejects 20
    // bytes, and reading resumes there.
    if (const qsizetype inner = rest.first(length).indexOf(Header, 1); inner > 0)
        return {Verdict::Rejected, inner, inner};
    return {Verdict::Frame, length};
}
