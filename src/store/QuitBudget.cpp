/*
 * Times a quit from its first request and ends the process when the limit passes. begin() stores
 * the start time and wakes the thread armLimit() started, which sleeps until the limit and exits
 * with a status chosen by storeClosed(). The quit's steps take their waiting time from deadline(),
 * measured from that same start.
 */
#include "QuitBudget.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <semaphore.h>
#include <time.h>
#include <unistd.h>

namespace {

// Set from a signal handler too: lock-free atomics and sem_post only.
std::atomic<int64_t> begunNs{0};
std::atomic<bool> closed{false};
static_assert(std::atomic<int64_t>::is_always_lock_free);
sem_t asked;
// Set only after sem_init(), so begin() never posts to a semaphore that is not ready.
std::atomic<bool> armed{false};

int64_t monotonicNs()
{
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void say(const char *text)
{
    const ssize_t n = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)n;
}

// Only calls that are safe however the rest of the process is: it may be in its exit.
void endAtLimit()
{
    while (::sem_wait(&asked) != 0 && errno == EINTR) {}
    // A quit begun at 5.0 s gives 6.75 s on the monotonic clock. The time is absolute, so a late
    // wake-up or a sleep restarted after a signal does not push the limit back.
    const int64_t at = begunNs.load() + int64_t(QuitBudget::LimitMs) * 1000000;
    const timespec until = {time_t(at / 1000000000), long(at % 1000000000)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {}
    if (closed.load()) {
        say("zova: the quit's time ran out after the record store was closed; the app ends now\n");
        ::_exit(0);
    }
    say("zova: the quit's time ran out before the record store was closed; the app ends now, and the next "
        "start finishes what was left\n");
    ::_exit(1);
}

} // namespace

void QuitBudget::begin()
{
    int64_t none = 0;
    // Only the call that replaces 0 posts; later calls leave the start time alone.
    if (begunNs.compare_exchange_strong(none, monotonicNs()) && armed.load())
        ::sem_post(&asked);
}

bool QuitBudget::begun()
{
    return begunNs.load() != 0;
}

int64_t QuitBudget::elapsedMs()
{
    const int64_t at = begunNs.load();
    return at == 0 ? 0 : (monotonicNs() - at) / 1000000;
}

QDeadlineTimer QuitBudget::deadline(int reserveMs)
{
    // With 1000 ms reserved and 150 ms gone, 1400 - 1000 - 150 leaves 250 ms. An overrun is cut to
    // 0, since QDeadlineTimer takes -1 as never expiring.
    const int64_t left = int64_t(StepsMs - reserveMs) - elapsedMs();
    return QDeadlineTimer(std::max<int64_t>(left, 0));
}

void QuitBudget::armLimit()
{
    static std::atomic<bool> once{false};
    if (once.exchange(true))
        return;
    ::sem_init(&asked, 0, 0);
    // begin() sets its time and then reads this flag; here the flag is set and then the time is
    // read. Whichever comes second sees the other, so the wake-up is not lost. If both post, the
    // extra one does nothing, as the thread waits once.
    armed = true;
    std::thread(endAtLimit).detach();
    // Asked before the thread was there.
    if (begun())
        ::sem_post(&asked);
}

void QuitBudget::storeClosed()
{
    closed = true;
}

void QuitBudget::reset()
{
    begunNs = 0;
    closed = false;
}
