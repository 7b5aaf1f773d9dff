#pragma once

#include "ByteStream.h"

#include <QPointer>

class QObject;
class QSerialPort;

// One direction of a serial port seen as a stream. "Space available" means the port is
// open and fewer than writeQueueLimit bytes wait to be written, so a writer sees partial
// writes instead of an ever-growing queue.
class SerialByteStream : public ByteStream
{
public:
    enum class Direction { Input, Output };
    static constexpr qint64 writeQueueLimit = 4096;

    // context: the owner; queued events are dropped when it is destroyed.
    SerialByteStream(QSerialPort *port, Direction direction, QObject *context);

    void open() override;
    void close() override;
    bool isOpen() const override { return m_open; }

    bool hasBytesAvailable() const override;
    qint64 read(char *buffer, qint64 maxLength) override;
    bool hasSpaceAvailable() const override;
    qint64 write(const char *data, qint64 length) override;

    // Called by the owner for the port's signals.
    void portReadyRead();
    void portBytesWritten();
    void portFailed();

private:
    void postEvent(int eventCode);

    QSerialPort *m_port;
    Direction m_direction;
    QObject *m_context;
    bool m_open = false;
};
