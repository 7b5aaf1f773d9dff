#pragma once

#include <QSerialPort>
#include <QString>

// Whether a serial port's lock file for `path` is held. A pty's number is free again once its
// master closes, while a link elsewhere (a test program beside this one, its simulator
// killed) may still hold the lock named after it: a new pty of that number then looks busy.
inline bool serialLockHeldElsewhere(const QString &path)
{
    QSerialPort port(path);
    if (port.open(QIODevice::ReadWrite)) {
        port.close();
        return false;
    }
    return port.error() == QSerialPort::PermissionError;
}
