#include "SerialDeviceCheck.h"

#include <QFile>
#include <QFileInfo>
#include <QSerialPort>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

std::optional<SerialDeviceCheck::Failure> SerialDeviceCheck::probe(const QString &devicePath)
{
    const QFileInfo info(devicePath);
    if (!info.exists())
        return Failure{Reason::Missing, QStringLiteral("no such file")};
    if (info.isDir())
        return Failure{Reason::Folder, QStringLiteral("is a directory")};

    // The plain open tells permission from other failures, which the serial port reports
    // alike; non-blocking, so a modem line without carrier cannot hold the poll up.
    const QByteArray path = QFile::encodeName(devicePath);
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        const QString detail = QString::fromLocal8Bit(std::strerror(error));
        switch (error) {
        case EACCES:
        case EPERM:
        case EROFS:
            return Failure{Reason::NoPermission, detail};
        case EBUSY:
            return Failure{Reason::Busy, detail};
        case ENOENT:
        case ENXIO:
        case ENODEV:
            return Failure{Reason::Missing, detail};
        case EISDIR:
            return Failure{Reason::Folder, detail};
        default:
            return Failure{Reason::Other, detail};
        }
    }
    const bool terminal = ::isatty(fd) == 1;
    ::close(fd);
    if (!terminal)
        return Failure{Reason::NotSerial, QStringLiteral("not a terminal")};

    // Another program's serial port holds the device's lock file (or its exclusive mode).
    // The lock is named after the path it was opened by: ask under both names of a link.
    QStringList names{devicePath};
    if (portName(devicePath) != devicePath)
        names << portName(devicePath);
    for (const QString &name : std::as_const(names)) {
        QSerialPort port(name);
        if (!port.open(QIODevice::ReadWrite)) {
            const Reason reason = port.error() == QSerialPort::PermissionError ? Reason::Busy : Reason::Other;
            return Failure{reason, port.errorString()};
        }
        port.close();
    }
    return std::nullopt;
}

QString SerialDeviceCheck::portName(const QString &devicePath)
{
    // The lock file is named after the port: a link to the device must lock the same one.
    const QString target = QFileInfo(devicePath).canonicalFilePath();
    return target.isEmpty() ? devicePath : target;
}

QString SerialDeviceCheck::reasonName(Reason reason)
{
    switch (reason) {
    case Reason::Missing:
        return QStringLiteral("not found");
    case Reason::Folder:
        return QStringLiteral("a folder, not a device");
    case Reason::NotSerial:
        return QStringLiteral("not a serial device");
    case Reason::NoPermission:
        return QStringLiteral("no permission");
    case Reason::Busy:
        return QStringLiteral("busy in another program");
    case Reason::Other:
        break;
    }
    return QStringLiteral("cannot be opened");
}
