#pragma once

#include <QFile>
#include <QList>

#include <unistd.h>

// The process's resident set in bytes (Linux /proc), or -1 where it cannot be read: tests
// compare it before and after a flood to show that nothing large stayed behind.
inline qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    bool ok = false;
    const qint64 pages = fields.value(1).toLongLong(&ok);
    return ok ? pages * ::sysconf(_SC_PAGESIZE) : -1;
}
