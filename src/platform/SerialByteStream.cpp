/*
 * Presents one direction of a serial port as a stream that reports events to a delegate. Two
 * streams can share a port, so opening or closing a stream changes only its own flag. open()
 * queues the first events, while later ones are passed on directly when the port's owner calls
 * portReadyRead(), portBytesWritten() or portFailed().
 */
#include "SerialByteStream.h"

#include <QMetaObject>
#include <QObject>
#include <QSerialPort>

SerialByteStream::SerialByteStream(QSerialPort *port, Direction direction, QObject *context)
    : m_port(port), m_direction(direction), m_context(context)
{
}

void SerialByteStream::open()
{
    if (m_open)
        return;
    m_open = true;
    // Stream events always come from the event loop, never from inside open().
    postEvent(OpenCompleted);
    // Data that arrived before this point, or a queue that already has room, triggers no new port
    // signal, so the first readiness event is queued here.
    if (m_direction == Direction::Output)
        postEvent(HasSpaceAvailable);
    else
        postEvent(HasBytesAvailable);
}

void SerialByteStream::close()
{
    m_open = false;
}

bool SerialByteStream::hasBytesAvailable() const
{
    return m_open && m_direction == Direction::Input && m_port->isOpen() && m_port->bytesAvailable() > 0;
}

qint64 SerialByteStream::read(char *buffer, qint64 maxLength)
{
    if (!m_open || m_direction != Direction::Input || !m_port->isOpen())
        return -1;
    return m_port->read(buffer, maxLength);
}

bool SerialByteStream::hasSpaceAvailable() const
{
    return m_open && m_direction == Direction::Output && m_port->isOpen()
           && m_port->bytesToWrite() < writeQueueLimit;
}

qint64 SerialByteStream::write(const char *data, qint64 length)
{
    if (!m_open || m_direction != Direction::Output || !m_port->isOpen())
        return -1;
    const qint64 room = writeQueueLimit - m_port->bytesToWrite();
    if (room <= 0 || length <= 0)
        return 0;
    // May take only part of the data: with 10 bytes of room, at most 10 of 25 are queued, and the
    // caller must send the rest later.
    return m_port->write(data, qMin(length, room));
}

void SerialByteStream::portReadyRead()
{
    if (m_open && m_direction == Direction::Input)
        notifyDelegate(HasBytesAvailable);
}

void SerialByteStream::portBytesWritten()
{
    if (m_open && m_direction == Direction::Output && hasSpaceAvailable())
        notifyDelegate(HasSpaceAvailable);
}

void SerialByteStream::portFailed()
{
    // The port may already be closed here, so only the stream's own flag is tested.
    if (m_open)
        notifyDelegate(ErrorOccurred);
}

void SerialByteStream::postEvent(int eventCode)
{
    QMetaObject::invokeMethod(
        m_context,
        [this, eventCode, context = QPointer<QObject>(m_context)] {
            if (!context || !m_open)
                return;
            // The state may have changed since the event was queued, for example when the delegate
            // already read everything on OpenCompleted.
            if (eventCode == HasBytesAvailable && !hasBytesAvailable())
                return;
            if (eventCode == HasSpaceAvailable && !hasSpaceAvailable())
                return;
            notifyDelegate(eventCode);
        },
        Qt::QueuedConnection);
}
