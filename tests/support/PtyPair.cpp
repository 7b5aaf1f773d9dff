#include "PtyPair.h"
#include "SerialLock.h"

#include <cerrno>
#include <vector>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair()
{
    // A number another program's lock claims is kept open while the next is taken, so that
    // the next is another number.
    std::vector<std::pair<int, int>> claimed;
    for (int attempt = 0; attempt < 32; ++attempt) {
        char name[256] = {};
        struct termios raw = {};
        cfmakeraw(&raw);
        if (::openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
            m_master = m_slave = -1;
            break;
        }
        m_slavePath = QString::fromLocal8Bit(name);
        if (!serialLockHeldElsewhere(m_slavePath))
            break;
        claimed.emplace_back(m_master, m_slave);
        m_master = m_slave = -1;
        m_slavePath.clear();
    }
    for (const auto &[master, slave] : claimed) {
        ::close(slave);
        ::close(master);
    }
    if (m_master < 0)
        return;
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
}

namespace {
std::vector<int> &retiredMasters()
{
    static std::vector<int> fds;
    return fds;
}
} // namespace

// A pty's number is free for another process once its master closes, while the link here may
// still hold the device and its lock file until the fixture tears it down: a test program
// running beside this one would then find its new pty "busy". The master stays open until
// releaseRetired() runs after the link is gone.
PtyPair::~PtyPair()
{
    if (m_master >= 0)
        retiredMasters().push_back(m_master);
    m_master = -1;
    if (m_slave >= 0)
        ::close(m_slave);
}

void PtyPair::releaseRetired()
{
    for (int fd : retiredMasters())
        ::close(fd);
    retiredMasters().clear();
}

bool PtyPair::write(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (m_master >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return done == bytes.size();
}

QByteArray PtyPair::readAvailable()
{
    QByteArray bytes;
    char buffer[512];
    while (m_master >= 0) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        bytes.append(buffer, n);
    }
    return bytes;
}

void PtyPair::closeMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}
