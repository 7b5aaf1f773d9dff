#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <vector>

// Rejected frames on a noisy line come by the thousand a minute. The first of each kind is a
// warning; the rest are counted and told in one summary warning at most once a minute. Every
// one is also a debug line (zova.frames), for whoever needs them all.
class RejectTally
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::seconds SummaryEvery{60};

    // Without a clock, the steady clock.
    explicit RejectTally(Clock clock = {});

    // A frame of `kind` (the text naming it) was rejected; `bytes` shows it in the log.
    void reject(const QString &kind, const QString &bytes);
    // Tells the summary when one is due; called as bytes come in, so the last count of a
    // noisy spell is told after it too.
    void tick();

private:
    struct Kind
    {
        QString name;
        long long since = 0; // rejections not yet told
    };

    Clock m_clock;
    std::vector<Kind> m_kinds; // in the order they first came
    std::chrono::steady_clock::time_point m_spellStart{};
    bool m_counting = false; // a rejection waits for the summary
};
