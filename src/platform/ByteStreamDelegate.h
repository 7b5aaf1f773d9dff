#pragma once

class ByteStream;

// Receives a byte stream's events; the codes are ByteStream::Event values.
class ByteStreamDelegate
{
public:
    virtual ~ByteStreamDelegate() = default;
    virtual void streamHandleEvent(ByteStream *stream, int eventCode) = 0;
};
