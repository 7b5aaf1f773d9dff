// Rejected frames: the first of each kind a warning, the rest debug lines and one summary a
// minute with their count, on a clock and an alarm the test moves.
#include "LogCapture.h"
#include "RejectTally.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::steady_clock::time_point;

// What happens at a step besides the clock moving on.
enum class Event {
    A,     // a rejected frame of kind a
    B,     // a rejected frame of kind b
    Tick,  // bytes without a rejection; alarms that are due have not rung yet
    Quiet, // nothing comes: the alarms due by then ring
    Early, // every alarm set rings now, due or not
};

struct Step
{
    std::chrono::seconds at; // time since the start
    Event event;
    QStringList warnings; // warnings this step adds (as parts of the text)
    int debugLines;       // debug lines this step adds
};

struct Case
{
    const char *what;
    std::vector<Step> steps;
};

// Alarms on the test's clock: they ring only when a step lets them.
struct ManualAlarm
{
    struct Set
    {
        TimePoint due;
        std::function<void()> then;
    };
    TimePoint *now;
    std::vector<Set> set;

    RejectTally::Alarm alarm()
    {
        return [this](std::chrono::milliseconds after, std::function<void()> then) {
            set.push_back({*now + after, std::move(then)});
        };
    }
    // Rings, in the order they fall due, the alarms due by `until`; `early`: those set so far
    // ring at once, due or not.
    void ring(TimePoint until, bool early)
    {
        if (early) {
            *now = until;
            for (Set &s : std::exchange(set, {}))
                s.then();
            return;
        }
        for (;;) {
            const auto next = std::min_element(set.begin(), set.end(), [](const Set &x, const Set &y) { return x.due < y.due; });
            if (next == set.end() || next->due > until)
                break;
            const Set ringing = std::move(*next);
            set.erase(next);
            *now = std::max(*now, ringing.due);
            ringing.then();
        }
        *now = until;
    }
};

TEST(RejectTally, WarnsOncePerKindThenCountsAndSumsUpOnceAMinute)
{
    const QString a = QStringLiteral("==指令有误=");
    const QString b = QStringLiteral("7140 frame fails its check, no reading:");
    const QString counted = QStringLiteral("more such frames are counted");
    const auto summary = [](int n, int seconds, const QString &parts) {
        return QStringLiteral("%1 more frames rejected in the last %2 s (%3)").arg(n).arg(seconds).arg(parts);
    };
    const Case cases[] = {
        {"no rejections, no lines",
         {{0s, Event::Tick, {}, 0}, {61s, Event::Tick, {}, 0}, {3600s, Event::Quiet, {}, 0}}},
        {"the first is a warning, the next ones debug lines only",
         {{0s, Event::A, {a, counted}, 0}, {1s, Event::A, {}, 1}, {2s, Event::A, {}, 1}, {59s, Event::Tick, {}, 0}}},
        {"each kind has its own first warning",
         {{0s, Event::A, {a}, 0}, {1s, Event::B, {b}, 0}, {2s, Event::A, {}, 1}, {3s, Event::B, {}, 1}}},
        {"a minute after the first counted one, a summary with the count",
         {{0s, Event::A, {a}, 0},
          {1s, Event::A, {}, 1},
          {2s, Event::A, {}, 1},
          {30s, Event::B, {b}, 0},
          {31s, Event::B, {}, 1},
          {60s, Event::Tick, {}, 0},
          {61s, Event::Tick, {summary(3, 60, a + QStringLiteral(": 2; ") + b + QStringLiteral(": 1"))}, 0},
          {200s, Event::Quiet, {}, 0}}},
        {"the summary comes with the next rejection too, then once a minute at most",
         {{0s, Event::A, {a}, 0},
          {1s, Event::A, {}, 1},
          {70s, Event::A, {summary(1, 69, a + QStringLiteral(": 1"))}, 1},
          {71s, Event::A, {}, 1},
          {129s, Event::Tick, {}, 0},
          {130s, Event::Tick, {summary(2, 60, a + QStringLiteral(": 2"))}, 0}}},
        {"a lone first warning leaves nothing to sum up",
         {{0s, Event::A, {a}, 0}, {120s, Event::Tick, {}, 0}, {600s, Event::Quiet, {}, 0}}},
        {"a line that goes quiet: its last count is told a minute after the spell began",
         {{0s, Event::A, {a}, 0},
          {1s, Event::A, {}, 1},
          {2s, Event::B, {b}, 0},
          {3s, Event::B, {}, 1},
          {50s, Event::Quiet, {}, 0},
          {300s, Event::Quiet, {summary(2, 60, a + QStringLiteral(": 1; ") + b + QStringLiteral(": 1"))}, 0},
          {900s, Event::Quiet, {}, 0}}},
        {"a second quiet spell is told on its own",
         {{0s, Event::A, {a}, 0},
          {1s, Event::A, {}, 1},
          {100s, Event::Quiet, {summary(1, 60, a + QStringLiteral(": 1"))}, 0},
          {110s, Event::A, {}, 1},
          {111s, Event::A, {}, 1},
          {400s, Event::Quiet, {summary(2, 60, a + QStringLiteral(": 2"))}, 0}}},
        {"an alarm that rings early tells nothing and rings again when due",
         {{0s, Event::A, {a}, 0},
          {1s, Event::A, {}, 1},
          {30s, Event::Early, {}, 0},
          {60s, Event::Quiet, {}, 0},
          {61s, Event::Quiet, {summary(1, 60, a + QStringLiteral(": 1"))}, 0}}},
        {"a summary told by bytes leaves the alarm nothing to tell",
         {{0s, Event::A, {a}, 0},
          {1s, Event::A, {}, 1},
          {62s, Event::Tick, {summary(1, 61, a + QStringLiteral(": 1"))}, 0},
          {63s, Event::A, {}, 1},
          {100s, Event::Quiet, {}, 0},
          {123s, Event::Quiet, {summary(1, 60, a + QStringLiteral(": 1"))}, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TimePoint now(1000h);
        const TimePoint start = now;
        ManualAlarm alarms{&now, {}};
        RejectTally tally([&] { return now; }, alarms.alarm());
        LogCapture log;
        for (const Step &step : c.steps) {
            SCOPED_TRACE(step.at.count());
            log.clear();
            switch (step.event) {
            case Event::A:
            case Event::B:
                now = start + step.at;
                tally.reject(step.event == Event::A ? a : b, QStringLiteral("a0 80 22"));
                break;
            case Event::Tick:
                now = start + step.at;
                tally.tick();
                break;
            case Event::Quiet:
            case Event::Early:
                alarms.ring(start + step.at, step.event == Event::Early);
                break;
            }
            const QStringList warnings = log.linesOfType(QtWarningMsg);
            ASSERT_EQ(warnings.size(), step.warnings.isEmpty() ? 0 : 1) << warnings.join('\n').toStdString();
            for (const QString &part : step.warnings)
                EXPECT_TRUE(warnings.first().contains(part)) << warnings.first().toStdString();
            EXPECT_EQ(log.countOfType(QtDebugMsg), step.debugLines);
        }
    }
}

} // namespace
