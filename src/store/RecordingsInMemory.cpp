/*
 * Keeps one process-wide map from file path to bytes, guarded by a single mutex. hold() adds or
 * replaces an entry, and release() removes it and wakes waitUntilStored(), which looks again at
 * what is left.
 */
#include "RecordingsInMemory.h"

#include <QFileInfo>
#include <QHash>

#include <condition_variable>
#include <mutex>

namespace {

struct Held
{
    std::mutex mutex;
    std::condition_variable released;
    QHash<QString, QByteArray> files;
};

Held &held()
{
    static Held h;
    return h;
}

// Those of `folder` whose file is still there (a test's earlier home is gone with its files).
QStringList heldIn(const Held &h, const QString &folder)
{
    QStringList files;
    // The caller must hold the mutex. Folders are compared as text: "/a/b/c" matches "/a/b" but
    // not "/a/b/".
    for (auto it = h.files.cbegin(); it != h.files.cend(); ++it)
        if (QFileInfo(it.key()).path() == folder && QFileInfo::exists(it.key()))
            files << it.key();
    files.sort();
    return files;
}

} // namespace

void RecordingsInMemory::hold(const QString &file, QByteArray bytes)
{
    std::lock_guard lock(held().mutex);
    held().files.insert(file, std::move(bytes));
}

std::optional<QByteArray> RecordingsInMemory::bytesOf(const QString &file)
{
    std::lock_guard lock(held().mutex);
    const auto it = held().files.constFind(file);
    return it == held().files.cend() ? std::nullopt : std::optional<QByteArray>(*it);
}

void RecordingsInMemory::release(const QString &file)
{
    {
        std::lock_guard lock(held().mutex);
        if (!held().files.remove(file))
            return;
    }
    held().released.notify_all();
}

QStringList RecordingsInMemory::waitUntilStored(const QString &folder, const QDeadlineTimer &deadline)
{
    Held &h = held();
    std::unique_lock lock(h.mutex);
    QStringList left = heldIn(h, folder);
    while (!left.isEmpty() && !deadline.hasExpired()) {
        // The wait gives up the mutex, without which release() could not remove anything. At least
        // 1 ms is asked for, since remainingTime() may be 0 by now, or -1 for a deadline that
        // never expires.
        h.released.wait_for(lock, std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime())));
        left = heldIn(h, folder);
    }
    return left;
}
