/*
 * Recognises 7260 frames purely by which characters may stand at each of their positions.
 * candidateFrom jumps to the next sign character, and matchAt then tests the bytes from there
 * against fits.
 */
#include "FrameStream7260.h"

#include "protocal7260b.h"

namespace {

// A display character: a digit, a blank, or one of ":;<=>?" (the overload shows "?0:?").
bool isDisplay(quint8 c)
{
    return c == ' ' || (c >= '0' && c <= '?');
}

bool fits(qsizetype k, quint8 c)
{
    switch (k) {
    case 0:
        return c == '+' || c == '-';
    case 1: case 2: case 3: case 4: case 6:
        return isDisplay(c);
    case 5:
        return c != '+' && c != '-';
    case 12:
        return c == '\r';
    case 13:
        return c == '\n';
    // Positions 7 to 11 may hold any byte, so they never rule a frame out.
    default:
        return true;
    }
}

} // namespace

qsizetype FrameStream7260::candidateFrom(QByteArrayView bytes, qsizetype from) const
{
    const char *b = bytes.data();
    const qsizetype size = bytes.size();
    while (from < size && b[from] != '+' && b[from] != '-')
        ++from;
    return from;
}

FrameStream::Match FrameStream7260::matchAt(QByteArrayView rest) const
{
    constexpr qsizetype length = protocal7260b::FrameLength;
    const qsizetype seen = qMin(rest.size(), length);
    for (qsizetype k = 0; k < seen; ++k) {
        // One misfit ends the candidate even before all 14 bytes are in, so Partial means that
        // every byte so far fits.
        if (!fits(k, quint8(rest[k])))
            return {};
    }
    if (seen < length)
        return {Verdict::Partial};
    return {Verdict::Frame, length};
}
