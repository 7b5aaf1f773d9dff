#pragma once

#include <QString>

#include <functional>

// Work the start-up must finish before the window (an older store's first index build),
// run off the main thread. A progress display appears only once it has taken longer than
// `delayMs`, so the usual quick run shows nothing.
class StartupProgress
{
public:
    static constexpr int DefaultDelayMs = 1000;

    // Returns once `work` has finished; answers whether the display was shown. Without a
    // widget application the work simply runs on the calling thread.
    static bool run(const QString &label, const std::function<void()> &work, int delayMs = DefaultDelayMs);
};
