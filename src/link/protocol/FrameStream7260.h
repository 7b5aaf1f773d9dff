#pragma once

#include "FrameStream.h"

// 7260 frames in a byte stream: 14 bytes from a sign character ("+" or "-") to CR LF, with
// four display characters and a point code (digits, blanks, ":;<=>?") between. None of the
// six bytes after the sign is a sign, so a stray sign before a frame cannot take that
// frame's bytes: the CR LF it would need falls among the display bytes of the real frame.
// Random bytes pass for a frame about once in 10^11.
class FrameStream7260 : public FrameStream
{
protected:
    Match matchAt(QByteArrayView rest) const override;
    qsizetype candidateFrom(QByteArrayView bytes, qsizetype from) const override;
};
