/*
 * Exercises the scheduling, firing and cancelling of local notifications, first on a clock the
 * test moves by hand and last on the real timer. Each notification carries its key in userInfo, so
 * the receiver can record which ones fired and in what order. With the hand-moved clock, nothing
 * is due until the test changes the time and calls fireDue().
 */
#include "LocalNotificationCenter.h"
#include "EventWait.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {
LocalNotification keyed(const QDateTime &at, const QString &key)
{
    LocalNotification n;
    n.fireDate = at;
    n.alertBody = key;
    n.userInfo.insert("key", key);
    return n;
}
} // namespace

TEST(LocalNotificationCenterTest, FiresDueNotificationsOnceInDateOrder)
{
    LocalNotificationCenter center;
    QDateTime now(QDate(2026, 1, 1), QTime(8, 0));
    center.setClock([&] { return now; });
    QStringList fired;
    center.setReceiver([&](const LocalNotification &n) { fired << n.userInfo.value("key").toString(); });
    center.scheduleLocalNotification(keyed(now.addSecs(30), "b"));
    center.scheduleLocalNotification(keyed(now.addSecs(10), "a"));
    center.scheduleLocalNotification(keyed(now.addSecs(60), "c"));

    // One second short of "b": at 29 s only the 10 s notification is due.
    now = now.addSecs(29);
    center.fireDue();
    EXPECT_EQ(fired, QStringList({"a"}));
    // At exactly 30 s "b" counts as due. The second fireDue() at the same time shows that a fired
    // notification has left the schedule.
    now = now.addSecs(1);
    center.fireDue();
    center.fireDue();
    EXPECT_EQ(fired, QStringList({"a", "b"}));
    ASSERT_EQ(center.scheduledLocalNotifications().size(), 1);
    EXPECT_EQ(center.scheduledLocalNotifications().first().userInfo.value("key"), "c");
}

TEST(LocalNotificationCenterTest, CancelRemovesOnlyThatNotification)
{
    LocalNotificationCenter center;
    const QDateTime now = QDateTime::currentDateTime();
    center.setClock([&] { return now; });
    // Both have the same date and key, so only the returned id tells them apart.
    const quint64 first = center.scheduleLocalNotification(keyed(now.addSecs(5), "tolv"));
    center.scheduleLocalNotification(keyed(now.addSecs(5), "tolv"));
    center.cancelLocalNotification(first);
    ASSERT_EQ(center.scheduledLocalNotifications().size(), 1);
    EXPECT_NE(center.scheduledLocalNotifications().first().id, first);
    center.cancelLocalNotification(9999); // unknown: nothing happens
    EXPECT_EQ(center.scheduledLocalNotifications().size(), 1);
    center.cancelAllLocalNotifications();
    EXPECT_TRUE(center.scheduledLocalNotifications().isEmpty());
}

TEST(LocalNotificationCenterTest, RealTimerFiresWhileTheAppRuns)
{
    LocalNotificationCenter center;
    int fired = 0;
    QObject::connect(&center, &LocalNotificationCenter::notificationFired, [&] { ++fired; });
    center.scheduleLocalNotification(keyed(QDateTime::currentDateTime().addMSecs(20), "tolv"));
    // The wait runs the event loop, which the timer needs to fire.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired > 0; }, kEventWaitMs));
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(center.scheduledLocalNotifications().isEmpty());
}
