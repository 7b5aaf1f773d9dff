#pragma once

#include "ByteStreamDelegate.h"

#include <QtGlobal>

// One direction of a meter connection. Events reach the delegate from the event loop
// while the stream is open; reads and writes never block.
class ByteStream
{
public:
    enum Event : int {
        EventNone = 0,
        OpenCompleted = 1,
        HasBytesAvailable = 2,
        HasSpaceAvailable = 4,
        ErrorOccurred = 8,
        EndEncountered = 16,
    };

    virtual ~ByteStream() = default;

    void setDelegate(ByteStreamDelegate *delegate) { m_delegate = delegate; }
    ByteStreamDelegate *delegate() const { return m_delegate; }

    virtual void open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    virtual bool hasBytesAvailable() const { return false; }
    // Bytes read (0..maxLength), or -1 on a stream error.
    virtual qint64 read(char *buffer, qint64 maxLength);
    virtual bool hasSpaceAvailable() const { return false; }
    // Bytes taken (0..length), or -1 on a stream error.
    virtual qint64 write(const char *data, qint64 length);

protected:
    void notifyDelegate(int eventCode);

private:
    ByteStreamDelegate *m_delegate = nullptr;
};
