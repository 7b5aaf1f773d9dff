/*
 * Checks the state kept for the meter link: the model code found from accessory names, whether
 * keys are shown, the stored status, and a notice that removes itself after a while. Names come
 * from a callback, time from a ManualTimerService. Link up and link lost each change the state and
 * start a removal timer, 2.0 s for success and 3.0 s for failure. The model code also lands in the
 * global devicetype and the status in UserDefaults, both of which outlive a single model.
 */
#include "DeviceType.h"
#include "LinkStateModel.h"
#include "ManualTimerService.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

namespace {
std::optional<QString> status()
{
    return UserDefaults::standardUserDefaults().string("bluetoothStatus");
}
} // namespace

TEST(LinkStateModelTest, ModelDetectionForEveryAccessoryName)
{
    struct Case { QStringList names; int code; bool keys; };
    // Names match whole and in either case: "vk-7260bt" is 7260, but "VK-7370X" falls back to
    // 1000, as does an empty list. In both two-name lists the second name decides the code.
    const Case cases[] = {
        {{"VK-7370"}, 7370, true},     {{"VK-7380"}, 7380, true},   {{"VK-7140B"}, 7140, false},
        {{"TL6052"}, 6052, false},      {{"VK-7260BT"}, 7260, false}, {{"VK-715"}, 715, true},
        {{"VK-7390"}, 7390, true},      {{"vk-7260bt"}, 7260, false}, {{"VK-7370X"}, 1000, true},
        {{"Some Meter"}, 1000, true},   {{}, 1000, true},             {{""}, 1000, true},
        {{"VK-7140B", "VK-7370"}, 7370, true}, {{"VK-7370", "tl6052"}, 6052, false},
    };
    ManualTimerService timers;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.names.join(',').toStdString());
        LinkStateModel link(timers, [&] { return c.names; });
        // The global still holds the previous case's code; clearing it shows that this check wrote
        // the new one.
        devicetype = 0;
        const LinkStateModel::Detection d = link.checkBluetoothDevAndChangeView();
        EXPECT_EQ(d.code, c.code);
        EXPECT_EQ(devicetype.load(), c.code);
        EXPECT_EQ(link.keysShown(), c.keys);
    }
}

TEST(LinkStateModelTest, LinkUpAndLostWithTheirNotices)
{
    ManualTimerService timers;
    QStringList names = {"VK-7260BT"};
    LinkStateModel link(timers, [&] { return names; });
    int changes = 0;
    link.setChangedHandler([&] { ++changes; });
    int restarts = 0;
    link.setRestartHandler([&] { ++restarts; });

    struct Step
    {
        const char *id;
        std::function<void()> action;
        bool connected;
        std::optional<QString> status;
        bool notice;
        QString key;
        bool keys;
    };
    // The steps build on each other, sharing one model and one clock, so their order matters. The
    // first needs bluetoothStatus still unset in the store. Link up hides the keys because the
    // name given is a 7260, and the loss shows them again. A reading only sets the link and
    // status, leaving the notice key and keys as they were.
    const std::vector<Step> steps = {
        {"start", [] {}, false, std::nullopt, false, "", true},
        {"link button while down restarts", [&] { EXPECT_TRUE(link.bluetoothBtnAction()); }, false, std::nullopt, false,
         "", true},
        {"link up", [&] { link.setBluetoothButtonHL(); }, true, "1", true, "BLUETOOTH_SUCCESS", false},
        {"1.9 s later", [&] { timers.advance(1900); }, true, "1", true, "BLUETOOTH_SUCCESS", false},
        {"2.0 s: notice removed", [&] { timers.advance(100); }, true, "1", false, "BLUETOOTH_SUCCESS", false},
        {"link button while up does nothing", [&] { EXPECT_FALSE(link.bluetoothBtnAction()); }, true, "1", false,
         "BLUETOOTH_SUCCESS", false},
        {"link lost", [&] { link.setBluetoothButtonUnHL(); }, false, "0", true, "BLUETOOTH_FAIL", true},
        {"2.9 s later", [&] { timers.advance(2900); }, false, "0", true, "BLUETOOTH_FAIL", true},
        {"3.0 s: removed", [&] { timers.advance(100); }, false, "0", false, "BLUETOOTH_FAIL", true},
        {"a reading marks it up quietly", [&] { link.markUpByReading(); }, true, "1", false, "BLUETOOTH_FAIL", true},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.id);
        s.action();
        EXPECT_EQ(link.bluetoothConnect(), s.connected);
        EXPECT_EQ(status(), s.status);
        EXPECT_EQ(link.noticeVisible(), s.notice);
        EXPECT_EQ(link.noticeKey(), s.key);
        EXPECT_EQ(link.keysShown(), s.keys);
    }
    // Only the press while the link was down restarts; the one while it was up must not add a
    // second.
    EXPECT_EQ(restarts, 1);
    // A lower bound, so further change notifications are allowed.
    EXPECT_GE(changes, 4);
    // The model code survives the loss.
    EXPECT_EQ(devicetype.load(), 7260);
}

TEST(LinkStateModelTest, EveryPendingRemovalRemovesTheNotice)
{
    ManualTimerService timers;
    LinkStateModel link(timers, [] { return QStringList{"VK-7370"}; });
    link.setBluetoothButtonHL();   // removal at 2.0 s
    timers.advance(1500);
    link.setBluetoothButtonUnHL(); // removal at 4.5 s
    // A new notice cancels no earlier removal. Three are now pending, at 2.0, 3.5 and 4.5 s, and
    // whichever comes first takes away the notice showing then.
    link.setBluetoothButtonHL();   // removal at 3.5 s
    timers.advance(500);           // 2.0 s: the first removal takes the newer notice away
    EXPECT_FALSE(link.noticeVisible());
    link.setBluetoothButtonHL();   // removal at 4.0 s
    // The notice shown at 2.0 s would last until 4.0 s, but the removal pending for 3.5 s ends it
    // early.
    timers.advance(1500);          // 3.5 s
    EXPECT_FALSE(link.noticeVisible());
}

TEST(LinkStateModelTest, PendingRemovalsEndWithTheModel)
{
    ManualTimerService timers;
    {
        LinkStateModel link(timers, [] { return QStringList{}; });
        link.setBluetoothButtonHL();
    }
    // The model must take its removal with it when destroyed; left pending, it would run on a dead
    // object in the advance below.
    EXPECT_EQ(timers.pendingCount(), 0);
    timers.advance(5000);
}

TEST(LinkStateModelTest, LossRunsTheScreensWorkAfterTheStatusAndBeforeTheNotice)
{
    ManualTimerService timers;
    LinkStateModel link(timers, [] { return QStringList{"VK-7370"}; });
    link.setBluetoothButtonHL();
    // Lets the success notice go first, so that a notice seen inside the callback could only be
    // the one for the loss.
    timers.advance(2000);
    bool ran = false;
    link.setBluetoothButtonUnHL([&] {
        ran = true;
        EXPECT_EQ(status(), "0");
        EXPECT_FALSE(link.bluetoothConnect());
        EXPECT_FALSE(link.noticeVisible());
    });
    // The clock has not moved, so the work ran within the call itself. Without this flag, a
    // callback never run would skip its checks unnoticed.
    EXPECT_TRUE(ran);
    EXPECT_TRUE(link.noticeVisible());
}
