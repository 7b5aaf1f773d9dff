#pragma once

#include "StoreService.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

// Holds the store service busy until open() (or half a minute): its writer with one task, as
// a long save would, and every snapshot reader with one, as long exports would. A call made
// meanwhile must return at once, and its answer comes only after.
class StoreWorkerLatch
{
public:
    StoreWorkerLatch()
    {
        const auto hold = [state = m_state](ZOVADBManager &) {
            std::unique_lock lock(state->mutex);
            ++state->running;
            state->changed.notify_all();
            state->changed.wait_for(lock, std::chrono::seconds(30), [&] { return state->opened; });
        };
        StoreService &service = StoreService::instance();
        // The reads first: a read waits a while for the writes asked before it.
        for (int i = 0; i < StoreService::ReaderCount; ++i)
            service.read(nullptr, hold, {}, [](const QString &) {});
        service.write(nullptr, hold, {});
        std::unique_lock lock(m_state->mutex);
        m_state->changed.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return m_state->running == StoreService::ReaderCount + 1; });
    }
    ~StoreWorkerLatch()
    {
        open();
        StoreService::instance().waitForPendingWork();
    }
    StoreWorkerLatch(const StoreWorkerLatch &) = delete;
    StoreWorkerLatch &operator=(const StoreWorkerLatch &) = delete;

    void open()
    {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->opened = true;
        }
        m_state->changed.notify_all();
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        int running = 0;
        bool opened = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
