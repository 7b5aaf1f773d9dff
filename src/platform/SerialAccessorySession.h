#pragma once

#include "AccessorySession.h"
#include "SerialByteStream.h"

#include <QSerialPort>

// A meter session over a serial device (/dev/rfcommN, /dev/ttyUSBN, a pty).
class SerialAccessorySession : public AccessorySession
{
    Q_OBJECT
public:
    // Opens the accessory's device; nullptr, with the reason in *error, when it is missing,
    // busy or not permitted.
    static SerialAccessorySession *open(Accessory *accessory, const QString &protocolString, QString *error,
                                        QObject *parent = nullptr);
    ~SerialAccessorySession() override;

    ByteStream *inputStream() override { return &m_input; }
    ByteStream *outputStream() override { return &m_output; }
    void close() override;

    static constexpr qint32 baudRate = 9600;

private:
    SerialAccessorySession(Accessory *accessory, const QString &protocolString, QObject *parent);
    void handleError(QSerialPort::SerialPortError error);

    QSerialPort m_port;
    SerialByteStream m_input;
    SerialByteStream m_output;
};
