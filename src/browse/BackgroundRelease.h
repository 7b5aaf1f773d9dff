#pragma once

#include <QThreadPool>

#include <memory>

// Freeing a million loaded readings takes longer than a frame, so a screen that goes away
// hands its last reference to a pool thread instead of freeing them on the main thread.
class BackgroundRelease
{
public:
    template<typename T>
    static void release(std::shared_ptr<T> &held)
    {
        std::shared_ptr<T> last = std::move(held);
        if (!last || last.use_count() > 1)
            return;
        QThreadPool::globalInstance()->start([last = std::move(last)]() mutable { last.reset(); });
    }
};
