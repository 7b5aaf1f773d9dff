/*
 * Keeps a process-wide list of folders under one mutex, with paths made absolute and cleaned
 * before they are stored or compared.
 */
#include "UnwritableFolders.h"

#include <QDir>
#include <QStringList>

#include <mutex>

namespace {
std::mutex &guard()
{
    static std::mutex m;
    return m;
}

QStringList &folders()
{
    static QStringList list;
    return list;
}
} // namespace

void UnwritableFolders::told(const QString &folder)
{
    // QDir would take an empty path for the current directory.
    if (folder.isEmpty())
        return;
    std::lock_guard lock(guard());
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    if (!folders().contains(clean))
        folders() << clean;
}

bool UnwritableFolders::covers(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    std::lock_guard lock(guard());
    for (const QString &folder : std::as_const(folders())) {
        // The added slash keeps "/data/Library2" from counting as a path under "/data/Library".
        if (clean == folder || clean.startsWith(folder + QLatin1Char('/')))
            return true;
    }
    return false;
}

void UnwritableFolders::clear()
{
    std::lock_guard lock(guard());
    folders().clear();
}
