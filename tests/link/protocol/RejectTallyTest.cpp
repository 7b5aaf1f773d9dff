// Rejected frames: the first of each kind a warning, the rest debug lines and one summary a
// minute with their count, on a clock the test moves.
#include "LogCapture.h"
#include "RejectTally.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

struct Step
{
    std::chrono::seconds at;      // time since the start
    const char *kind;             // nullptr: a tick without a rejection
    QStringList warnings;         // warnings this step adds (as parts of the text)
    int debugLines;               // debug lines this step adds
};

struct Case
{
    const char *what;
    std::vector<Step> steps;
};

TEST(RejectTally, WarnsOncePerKindThenCountsAndSumsUpOnceAMinute)
{
    const QString a = QStringLiteral("==指令有误=");
    const QString b = QStringLiteral("7140 frame fails its check, no reading:");
    const QString counted = QStringLiteral("more such frames are counted");
    const Case cases[] = {
        {"no rejections, no lines", {{0s, nullptr, {}, 0}, {61s, nullptr, {}, 0}, {3600s, nullptr, {}, 0}}},
        {"the first is a warning, the next ones debug lines only",
         {{0s, "a", {a, counted}, 0}, {1s, "a", {}, 1}, {2s, "a", {}, 1}, {59s, nullptr, {}, 0}}},
        {"each kind has its own first warning",
         {{0s, "a", {a}, 0}, {1s, "b", {b}, 0}, {2s, "a", {}, 1}, {3s, "b", {}, 1}}},
        {"a minute after the first counted one, a summary with the count",
         {{0s, "a", {a}, 0},
          {1s, "a", {}, 1},
          {2s, "a", {}, 1},
          {30s, "b", {b}, 0},
          {31s, "b", {}, 1},
          {60s, nullptr, {}, 0},
          {61s, nullptr, {QStringLiteral("3 more frames rejected in the last 60 s (%1: 2; %2: 1)").arg(a, b)}, 0},
          {200s, nullptr, {}, 0}}},
        {"the summary comes with the next rejection too, then once a minute at most",
         {{0s, "a", {a}, 0},
          {1s, "a", {}, 1},
          {70s, "a", {QStringLiteral("1 more frames rejected in the last 69 s (%1: 1)").arg(a)}, 1},
          {71s, "a", {}, 1},
          {129s, nullptr, {}, 0},
          {130s, nullptr, {QStringLiteral("2 more frames rejected in the last 60 s (%1: 2)").arg(a)}, 0}}},
        {"a lone first warning leaves nothing to sum up", {{0s, "a", {a}, 0}, {120s, nullptr, {}, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto now = std::chrono::steady_clock::time_point(1000h);
        const auto start = now;
        RejectTally tally([&] { return now; });
        LogCapture log;
        for (const Step &step : c.steps) {
            SCOPED_TRACE(step.at.count());
            log.clear();
            now = start + step.at;
            if (step.kind)
                tally.reject(QString::fromLatin1(step.kind) == QLatin1String("a") ? a : b, QStringLiteral("a0 80 22"));
            else
                tally.tick();
            const QStringList warnings = log.linesOfType(QtWarningMsg);
            ASSERT_EQ(warnings.size(), step.warnings.isEmpty() ? 0 : 1) << warnings.join('\n').toStdString();
            for (const QString &part : step.warnings)
                EXPECT_TRUE(warnings.first().contains(part)) << warnings.first().toStdString();
            EXPECT_EQ(log.countOfType(QtDebugMsg), step.debugLines);
        }
    }
}

} // namespace
