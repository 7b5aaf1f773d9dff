#pragma once

#include "FrameStream.h"

// 7140 frames in a byte stream: 14 bytes whose high halves count 1 to 14. A frame that
// fails its zero-sum check is rejected whole.
class FrameStream7140 : public FrameStream
{
protected:
    Match matchAt(QByteArrayView rest) const override;
    qsizetype candidateFrom(QByteArrayView bytes, qsizetype from) const override;
};
