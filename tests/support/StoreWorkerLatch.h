#pragma once

#include "ZOVADBManager.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

// Holds the store worker busy with one task until open() (or half a minute), as a long
// export would: a call made meanwhile must return at once, and its answer comes only after.
class StoreWorkerLatch
{
public:
    StoreWorkerLatch()
    {
        ZOVADBManager::defaultManager().enqueue([state = m_state] {
            std::unique_lock lock(state->mutex);
            state->running = true;
            state->changed.notify_all();
            state->changed.wait_for(lock, std::chrono::seconds(30), [&] { return state->opened; });
        });
        std::unique_lock lock(m_state->mutex);
        m_state->changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_state->running; });
    }
    ~StoreWorkerLatch()
    {
        open();
        ZOVADBManager::defaultManager().waitForPendingWork();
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
        bool running = false;
        bool opened = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
