#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QObject;

// Rejected frames on a noisy line come by the thousand a minute. The first of each kind is a
// warning; the rest are counted and told in one summary warning at most once a minute. Every
// one is also a debug line (zova.frames), for whoever needs them all.
class RejectTally
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Calls `then` once, about `after` from now, on the caller's thread.
    using Alarm = std::function<void(std::chrono::milliseconds after, std::function<void()> then)>;
    static constexpr std::chrono::seconds SummaryEvery{60};

    // Without a clock, the steady clock; without an alarm, a timer on this thread's event loop.
    explicit RejectTally(Clock clock = {}, Alarm alarm = {});
    ~RejectTally();
    RejectTally(const RejectTally &) = delete;
    RejectTally &operator=(const RejectTally &) = delete;

    // A frame of `kind` (the text naming it) was rejected; `bytes` shows it in the log.
    void reject(const QString &kind, const QString &bytes);
    // Tells the summary when one is due. The alarm calls it when the summary falls due, so
    // the last count before a line goes quiet is told too; it is also called as bytes come.
    void tick();

private:
    struct Kind
    {
        QString name;
        long long since = 0; // rejections not yet told
    };

    void arm(std::chrono::steady_clock::duration after);

    Clock m_clock;
    Alarm m_alarm;
    std::unique_ptr<QObject> m_timers; // owns the default alarm's timers: none outlives the tally
    std::vector<Kind> m_kinds; // in the order they first came
    std::chrono::steady_clock::time_point m_spellStart{};
    bool m_counting = false; // a rejection waits for the summary
    bool m_armed = false;    // the alarm is set
};
