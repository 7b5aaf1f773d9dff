// The wall clock with the time-zone offset asked once a minute, not once a reading.
#include "LocalClock.h"

#include <gtest/gtest.h>

TEST(LocalClock, AsksTheOffsetOncePerMinuteAndFollowsAChangeFromItsFirstSecond)
{
    // 2026-03-29 00:59:50 UTC; the offset goes from +1 h to +2 h at 01:00:00 UTC.
    const qint64 change = QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC).toMSecsSinceEpoch();
    qint64 msecs = change - 10'000;
    int asked = 0;
    LocalClock clock([&] { return msecs; },
                     [&](qint64 at) {
                         ++asked;
                         return at < change ? 3600 : 7200;
                     });
    // Ten readings a second for the last ten seconds before the change: one lookup.
    for (int i = 0; i < 100; ++i, msecs += 100) {
        const QDateTime now = clock.now();
        EXPECT_EQ(now.toMSecsSinceEpoch(), msecs);
        EXPECT_EQ(now.offsetFromUtc(), 3600);
    }
    EXPECT_EQ(asked, 1);
    // The first reading of the new minute sees the new offset.
    const QDateTime after = clock.now();
    EXPECT_EQ(after.offsetFromUtc(), 7200);
    EXPECT_EQ(after.time(), QTime(3, 0));
    EXPECT_EQ(after.date(), QDate(2026, 3, 29));
    EXPECT_EQ(asked, 2);
    // A clock set back is asked again at once.
    msecs -= 3'600'000;
    EXPECT_EQ(clock.now().offsetFromUtc(), 3600);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(clock.offsetLookups(), 3);
}

TEST(LocalClock, SystemClockShowsTheLocalWallTime)
{
    const QDateTime local = QDateTime::currentDateTime();
    const QDateTime ours = LocalClock::currentDateTime();
    EXPECT_LT(std::llabs(ours.toMSecsSinceEpoch() - local.toMSecsSinceEpoch()), 5'000);
    EXPECT_EQ(ours.offsetFromUtc(), local.offsetFromUtc());
    // Texts and differences need no time zone: the same wall time as local time shows.
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
    EXPECT_EQ(ours.toString(format),
              QDateTime::fromMSecsSinceEpoch(ours.toMSecsSinceEpoch(), Qt::LocalTime).toString(format));
    EXPECT_EQ(ours.msecsTo(ours.addSecs(90)), 90'000);
}
