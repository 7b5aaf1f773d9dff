#pragma once

#include "FrameStream.h"

// 7260 frames in a byte stream: 14 bytes from a sign character ("+" or "-") to CR LF. The
// six display bytes after the sign (digits, a blank, the point code) are never a sign, so a
// stray sign before a frame cannot take that frame's bytes: the CR LF it would need falls
// among the display bytes of the real frame.
class FrameStream7260 : public FrameStream
{
protected:
    Match matchAt(QByteArrayView rest) const override;
};
