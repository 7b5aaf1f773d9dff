/*
 * Tests how a host name turns into reachability flags. HostLookup takes its resolver and its wait
 * as functions, so the first test replaces both and plays a stalled lookup without spending the
 * time-out. The later tests call the static rules directly, with names that must not resolve and
 * addresses made by hand. ZOVA_OFFLINE belongs to the whole process, so the rules test clears it
 * when it is done.
 */
#include "HostLookup.h"
#include "PlatformReachabilitySource.h"

#include <gtest/gtest.h>

#include <future>

namespace {

TEST(HostLookup, AStalledResolverCountsAsUnreachableAfterThreeSeconds)
{
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    std::chrono::milliseconds asked{0};
    HostLookup lookup(
        [released](const QString &) -> HostLookup::Addresses {
            released.wait(); // a resolver that never answers in time
            return QList<QHostAddress>{QHostAddress::LocalHost};
        },
        [&asked](const std::shared_future<HostLookup::Addresses> &f, std::chrono::milliseconds timeout) {
            asked = timeout; // virtual time: the whole time-out passes at once
            // A zero wait only polls. The resolver is still held by the unset promise, so this
            // returns false, just as a time-out that ran its full length would.
            return f.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
        });
    PlatformReachabilitySource source(lookup);
    EXPECT_EQ(source.flagsForHost(QStringLiteral("stalled.test")), ReachabilityFlags(0));
    // The value started at 0, so this also proves that the wait function was called.
    EXPECT_EQ(asked, std::chrono::milliseconds(3000));
    // Lets the resolver return before lookup is destroyed; the promise was declared first and
    // would itself go only after it.
    release->set_value();
}

TEST(HostLookup, SystemResolverRefusesReservedInvalidNamesWithoutAsking)
{
    // The reserved ending is tried alone, after other labels, in capitals and with the closing
    // root dot; empty and blank names are refused too.
    for (const char *name : {"invalid", "x.invalid", "probe.INVALID", "a.b.invalid.", "", "  "})
        EXPECT_FALSE(HostLookup::systemResolve(QString::fromLatin1(name))) << name;
}

// The rules sharing and analytics both read: forced offline wins, loopback needs no network,
// a name that does not resolve is unreachable.
TEST(PlatformReachabilitySource, RulesForLookupResultsAndAddresses)
{
    const ReachabilityFlags loopbackOnly = ReachabilityFlag::Reachable;
    const HostLookup::Addresses loopback = QList<QHostAddress>{QHostAddress::LocalHost, QHostAddress::LocalHostIPv6};
    for (const bool offline : {false, true}) {
        if (offline)
            qputenv("ZOVA_OFFLINE", "1");
        else
            qunsetenv("ZOVA_OFFLINE");
        // The answer has to flip within one process, so the variable must be read afresh and not
        // remembered from the first call.
        EXPECT_EQ(PlatformReachabilitySource::forcedOffline(), offline);
        EXPECT_EQ(PlatformReachabilitySource::flagsForAddresses(loopback), offline ? 0 : loopbackOnly);
        // No value means the lookup failed, which gives no flags whether or not offline is forced.
        EXPECT_EQ(PlatformReachabilitySource::flagsForAddresses(std::nullopt), ReachabilityFlags(0));
        EXPECT_EQ(PlatformReachabilitySource::addressFlags(QHostAddress::LocalHost),
                  offline ? ReachabilityFlags(0) : loopbackOnly);
        EXPECT_FALSE(PlatformReachabilitySource::addressFlags(QHostAddress()));
    }
    qputenv("ZOVA_OFFLINE", "0"); // only "1" forces
    EXPECT_FALSE(PlatformReachabilitySource::forcedOffline());
    qunsetenv("ZOVA_OFFLINE");
}

} // namespace
