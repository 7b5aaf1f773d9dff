#pragma once

#include <QByteArray>
#include <QString>

// The first bytes of a store file, read through SQLite's own file layer. A plain open and
// close of the file would drop every POSIX lock this process holds on it (the store's
// connections' locks included): another program could then delete the live log under them.
class StoreFileHeader
{
public:
    // Up to `bytes` from the file's start (fewer for a shorter file, empty when it cannot be
    // opened). `size`, when given, gets the file's size (-1 when it cannot be opened).
    static QByteArray read(const QString &path, int bytes, qint64 *size = nullptr);
};
