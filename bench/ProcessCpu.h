#pragma once
// What the CPU benchmark and its plain baseline program both measure, the same way in each.
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

namespace processcpu {

// CPU seconds of every thread of this process so far.
inline double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the event loop for `ms`, as the app does: asleep until something comes.
inline void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace processcpu
