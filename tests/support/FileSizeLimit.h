#pragma once

#include <csignal>
#include <sys/resource.h>

// A full disk for this process while alive: writes that would make a regular file larger
// than `bytes` fail (EFBIG) as they do with no room left, while creating an empty file still
// works, which is the difference a start-up write check has to notice. Needs no root and
// touches no other process; the signal such a write raises is ignored meanwhile.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        m_ok = ::getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        if (m_ok) {
            rlimit lowered = m_saved;
            lowered.rlim_cur = bytes;
            m_ok = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
        }
    }
    ~FileSizeLimit()
    {
        if (m_ok)
            ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool ok() const { return m_ok; }

private:
    rlimit m_saved{};
    bool m_ok = false;
    void (*m_oldHandler)(int) = nullptr;
};
