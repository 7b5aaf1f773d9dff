/*
 * Checks a notification center from the observer's side: callbacks registered under a name run
 * inside post, in registration order, and stop once their token is removed, even halfway through a
 * post. The expectations count callback runs. Two tests use a center of their own, the last the
 * shared one.
 */
#include "NotificationCenter.h"

#include <gtest/gtest.h>

#include <QStringList>

TEST(NotificationCenter, DeliversSynchronouslyInOrderWithObject)
{
    NotificationCenter center;
    QStringList seen;
    center.addObserver("a", [&](const std::any &o) { seen << "first:" + QString::number(std::any_cast<int>(o)); });
    center.addObserver("b", [&](const std::any &) { seen << "other"; });
    center.addObserver("a", [&](const std::any &) { seen << "second"; });
    center.post("a", 7);
    EXPECT_EQ(seen, QStringList({"first:7", "second"}));
}

TEST(NotificationCenter, RemovalDuringDeliveryStopsLaterObservers)
{
    NotificationCenter center;
    int calls = 0;
    NotificationCenter::Token second = 0;
    center.addObserver("x", [&](const std::any &) {
        ++calls;
        center.removeObserver(second);
    });
    // Adds 100, not 1, so a wrong run shows at once: with removal working calls goes 1, then 2,
    // while a late delivery would give 101.
    second = center.addObserver("x", [&](const std::any &) { calls += 100; });
    center.post("x");
    EXPECT_EQ(calls, 1);
    center.post("x");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(center.observerCount("x"), 1);
}

TEST(NotificationCenter, ObserverMayRemoveItselfAndTokenCleansUp)
{
    auto &center = NotificationCenter::defaultCenter();
    int calls = 0;
    {
        ObserverToken token(center.addObserver("scoped", [&](const std::any &) { ++calls; }));
        center.post("scoped");
    }
    center.post("scoped");
    EXPECT_EQ(calls, 1);

    NotificationCenter::Token self = 0;
    self = center.addObserver("self", [&](const std::any &) {
        ++calls;
        center.removeObserver(self);
    });
    center.post("self");
    center.post("self");
    EXPECT_EQ(calls, 2);
}
