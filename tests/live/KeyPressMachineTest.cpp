/*
 * Checks how touches on one key become requests of key code and long-press flag: a release inside
 * before 2.0 s is a tap, and holding for 2.0 s sends a long press at that moment. Each case plays
 * its steps on a ManualTimerService, so waiting is only advance() and the limits can be hit to the
 * millisecond. A Recorder collects the requests in order for comparison.
 */
#include "KeyPressMachine.h"
#include "ManualTimerService.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
using Requests = QList<QPair<int, bool>>;

struct Recorder
{
    explicit Recorder(KeyPressMachine &m)
    {
        // The lambda keeps a bare this and the connection has no context object, so the recorder
        // must not move or go away while the machine can still send.
        QObject::connect(&m, &KeyPressMachine::request, [this](int code, bool longPress) { got.append({code, longPress}); });
    }
    Requests got;
};
} // namespace

TEST(KeyPressMachineTest, TouchSequencesOnVirtualTime)
{
    // Steps: 'd' touch-down, 'u' release inside, 'o' release outside, 'c' cancel, digits = ms to wait.
    struct Case { const char *name; QList<QVariant> steps; Requests expected; };
    // In the last case 1500 + 600 = 2100 ms pass from the first touch-down. Had the second one
    // restarted the count, only 600 ms would have run and the release would send a tap.
    const Case cases[] = {
        {"tap", {"d", 300, "u"}, {{2, false}}},
        {"release just before the long press", {"d", 1999, "u", 5000}, {{2, false}}},
        {"long press fires once at 2.0 s", {"d", 2000}, {{2, true}}},
        {"release after a long press sends nothing", {"d", 2500, "u", 5000}, {{2, true}}},
        {"release outside sends nothing and cancels the long press", {"d", 500, "o", 5000}, {}},
        {"cancel sends nothing", {"d", 100, "c", 5000}, {}},
        {"next tap after an outside release is a plain tap", {"d", 2500, "o", "d", 100, "u", 5000}, {{2, true}, {2, false}}},
        {"held key fires only once", {"d", 10000}, {{2, true}}},
        {"touch-down during a touch is the same touch", {"d", 2500, "d", 100, "u", 5000}, {{2, true}}},
        {"touch-down during a touch keeps its long-press time", {"d", 1500, "d", 600, "u", 5000}, {{2, true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ManualTimerService timers;
        KeyPressMachine key(2, timers);
        Recorder rec(key);
        for (const QVariant &s : c.steps) {
            if (s.typeId() == QMetaType::Int) {
                timers.advance(s.toInt());
                continue;
            }
            const QString step = s.toString();
            if (step == "d") key.touchDown();
            else if (step == "u") key.touchUpInside();
            else if (step == "o") key.touchUpOutside();
            else if (step == "c") key.touchCancel();
        }
        EXPECT_EQ(rec.got, c.expected);
        // The flag must be down once the touch has ended. The cases ending on a wait of 2000 or
        // 10000 still hold the key, so they are exempt.
        EXPECT_FALSE(key.isLongPress() && !c.steps.isEmpty() && c.steps.last() != QVariant(10000)
                     && c.steps.last() != QVariant(2000));
    }
}

TEST(KeyPressMachineTest, TwoKeysAreIndependent)
{
    ManualTimerService timers;
    KeyPressMachine mode(1, timers), hold(6, timers);
    Recorder a(mode), b(hold);
    mode.touchDown();
    timers.advance(1000);
    hold.touchDown();
    timers.advance(1000); // MODE reaches 2.0 s, HOLD is at 1.0 s
    EXPECT_TRUE(mode.isLongPress());
    EXPECT_FALSE(hold.isLongPress());
    hold.touchUpInside();
    mode.touchUpInside();
    // HOLD's long press would have been due at 3.0 s; waiting past it shows that the release at
    // 2.0 s cancelled it.
    timers.advance(5000);
    EXPECT_EQ(a.got, Requests({{1, true}}));
    EXPECT_EQ(b.got, Requests({{6, false}}));
    EXPECT_FALSE(mode.isLongPress());
}
