#pragma once

#include "FrameStream.h"

// 7370 frames in a byte stream: 50 bytes beginning f0 aa 55. A frame in which another
// header begins was cut short; it is dropped up to that header.
class FrameStream7370 : public FrameStream
{
protected:
    Match matchAt(QByteArrayView rest) const override;
    qsizetype candidateFrom(QByteArrayView bytes, qsizetype from) const override;
};
