#pragma once

#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Files and folders made unchangeable while alive, as on a file system turned read-only:
// writes through handles already open fail, nothing is created in or removed from the
// folders. Needs the right to set the flag (root on ext4, xfs, btrfs); ok() says whether
// it took.
class ImmutableFiles
{
public:
    explicit ImmutableFiles(const QStringList &paths)
    {
        for (const QString &path : paths) {
            if (!set(path, true)) {
                m_ok = false;
                break;
            }
            m_set << path;
        }
    }
    ~ImmutableFiles()
    {
        for (const QString &path : m_set)
            set(path, false);
    }
    ImmutableFiles(const ImmutableFiles &) = delete;
    ImmutableFiles &operator=(const ImmutableFiles &) = delete;
    bool ok() const { return m_ok; }

private:
    static bool set(const QString &path, bool on)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }
    QStringList m_set;
    bool m_ok = true;
};
