#include "StoreFileHeader.h"

#include <QFile>

#include <sqlite3.h>

#include <memory>

QByteArray StoreFileHeader::read(const QString &path, int bytes, qint64 *size)
{
    if (size)
        *size = -1;
    sqlite3_vfs *vfs = sqlite3_initialize() == SQLITE_OK ? sqlite3_vfs_find(nullptr) : nullptr;
    if (!vfs || bytes <= 0)
        return QByteArray();
    // SQLite keeps the name until the file is closed.
    const QByteArray name = QFile::encodeName(path);
    const std::unique_ptr<char[]> storage(new char[size_t(vfs->szOsFile)]());
    auto *file = reinterpret_cast<sqlite3_file *>(storage.get());
    int flags = 0;
    const int opened = vfs->xOpen(vfs, name.constData(), file, SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READONLY, &flags);
    QByteArray header;
    sqlite3_int64 length = -1;
    if (opened == SQLITE_OK && file->pMethods->xFileSize(file, &length) == SQLITE_OK) {
        header.resize(int(std::min<sqlite3_int64>(bytes, length)));
        if (!header.isEmpty() && file->pMethods->xRead(file, header.data(), int(header.size()), 0) != SQLITE_OK)
            header.clear();
        if (size)
            *size = length;
    }
    // Where this process holds locks on the file, SQLite keeps the descriptor open until
    // they go, instead of closing it and dropping them.
    if (file->pMethods)
        file->pMethods->xClose(file);
    return header;
}
