/*
 * Checks how reachability flags become a status, how NetWorkManager reports that status, and how
 * the desktop's own flag source answers. The rule test passes flags straight to the static
 * functions. The manager tests install a table as flag source, so a host name maps to chosen flags
 * and calling source->changed() plays a network change. The platform tests install the real source
 * and steer it with ZOVA_OFFLINE. The flag source is set for the whole process, so both fixtures
 * set it back to null in TearDown().
 */
#include "NetWorkManager.h"
#include "PlatformReachabilitySource.h"
#include "Reachability.h"

#include "TestHome.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

namespace {

using namespace ReachabilityFlag;

TEST(Reachability, FlagRules)
{
    // Without Reachable nothing else counts. ConnectionRequired blocks Wi-Fi unless the connection
    // comes up on traffic or on demand, and InterventionRequired blocks it again. IsWWAN wins even
    // over ConnectionRequired. The local Wi-Fi rule looks for Reachable together with IsDirect.
    const struct
    {
        ReachabilityFlags flags;
        ReachabilityStatus network;
        ReachabilityStatus localWiFi;
    } cases[] = {
        {0, NotReachable, NotReachable},
        {IsWWAN | IsDirect, NotReachable, NotReachable},                      // not reachable at all
        {Reachable, ReachableViaWiFi, NotReachable},                          // local Wi-Fi needs IsDirect
        {Reachable | IsDirect, ReachableViaWiFi, ReachableViaWiFi},
        {Reachable | ConnectionRequired, NotReachable, NotReachable},
        {Reachable | ConnectionRequired | ConnectionOnTraffic, ReachableViaWiFi, NotReachable},
        {Reachable | ConnectionRequired | ConnectionOnDemand, ReachableViaWiFi, NotReachable},
        {Reachable | ConnectionRequired | ConnectionOnDemand | InterventionRequired, NotReachable, NotReachable},
        {Reachable | ConnectionRequired | IsWWAN, ReachableViaWWAN, NotReachable},
        {Reachable | IsWWAN, ReachableViaWWAN, NotReachable},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Reachability::networkStatusForFlags(c.flags), c.network) << c.flags;
        EXPECT_EQ(Reachability::localWiFiStatusForFlags(c.flags), c.localWiFi) << c.flags;
    }
}

// Answers per host from a table; counts how often it was asked.
struct TableSource : ReachabilityFlagsSource
{
    // An entry of nullopt and a host not in the table both mean that no flags could be had, which
    // is a different answer from flags of 0.
    QHash<QString, std::optional<ReachabilityFlags>> hosts;
    int asked = 0;
    // Filled while a watch runs and emptied when it stops, so a test can both trigger a change and
    // see whether the watch is on.
    std::function<void()> changed;
    std::optional<ReachabilityFlags> flagsForHost(const QString &host) override
    {
        ++asked;
        return hosts.value(host, std::nullopt);
    }
    std::optional<ReachabilityFlags> flagsForAddress(const QHostAddress &) override { return std::nullopt; }
    bool startWatching(std::function<void()> c) override
    {
        changed = std::move(c);
        return true;
    }
    void stopWatching() override { changed = {}; }
};

class NetWorkManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The two hosts serve different questions: the first is asked for the status and by the
        // watch, the second by checkNowNetWork() and checkNetWorkType().
        UserDefaults::standardUserDefaults().setString(QStringLiteral("probe_host_1"), QStringLiteral("first.test"));
        UserDefaults::standardUserDefaults().setString(QStringLiteral("probe_host_2"), QStringLiteral("second.test"));
        Reachability::setFlagsSource(source);
    }
    void TearDown() override { Reachability::setFlagsSource(nullptr); }
    // A member, so it exists before SetUp() writes the defaults and lasts until after TearDown().
    TestHome home;
    std::shared_ptr<TableSource> source = std::make_shared<TableSource>();
};

TEST_F(NetWorkManagerTest, ChecksAskTheirProbeHostAfreshEachTime)
{
    // The type is coded 0 for no network, 1 for WWAN and 2 for Wi-Fi. No flags at all give the
    // same result as flags that do not reach.
    const struct
    {
        std::optional<ReachabilityFlags> second;
        bool now;
        int type;
    } cases[] = {
        {std::nullopt, false, 0},
        {ReachabilityFlags(0), false, 0},
        {Reachable | ConnectionRequired, false, 0},
        {ReachabilityFlags(Reachable), true, 2},
        {Reachable | IsWWAN, true, 1},
    };
    NetWorkManager *manager = NetWorkManager::sharedManager();
    for (const auto &c : cases) {
        source->hosts[QStringLiteral("second.test")] = c.second;
        // The first host stays reachable over WWAN throughout. A check that asked it by mistake
        // would answer true and 1 even in the rows that expect false and 0.
        source->hosts[QStringLiteral("first.test")] = Reachable | IsWWAN;
        const int before = source->asked;
        EXPECT_EQ(manager->checkNowNetWork(), c.now);
        EXPECT_EQ(manager->checkNetWorkType(), c.type);
        // Two checks, two questions to the source. The status call below comes after this count
        // and is not part of it.
        EXPECT_EQ(source->asked - before, 2); // nothing cached
        EXPECT_EQ(manager->checkNowNetWorkStatus(), ReachableViaWWAN);
    }
}

// Notes each call together with what the manager says at that very moment. The manager must be set
// before the first change, since three of the four methods read from it.
struct RecordingNetDelegate : NetWorkManagerDelegate
{
    QStringList calls;
    NetWorkManager *manager = nullptr;
    void netWorkStatusWillChange(int s) override { calls << QStringLiteral("change %1").arg(s); }
    void netWorkStatusWillEnabledViaWWAN() override { calls << QStringLiteral("wwan %1").arg(manager->witchNetWorkerEnabled()); }
    void netWorkStatusWillEnabledViaWifi() override { calls << QStringLiteral("wifi %1").arg(manager->witchNetWorkerEnabled()); }
    void netWorkStatusWillDisconnection() override { calls << QStringLiteral("off %1").arg(manager->netWorkIsEnabled()); }
};

TEST_F(NetWorkManagerTest, WatchSetsTheFieldsBeforeTellingTheDelegate)
{
    NetWorkManager *manager = NetWorkManager::sharedManager();
    auto delegate = std::make_shared<RecordingNetDelegate>();
    delegate->manager = manager;
    manager->setDelegate(delegate);
    source->hosts[QStringLiteral("first.test")] = Reachable | IsWWAN;
    ASSERT_TRUE(manager->startNetWorkWatch());
    // Starting the watch has handed the source a callback; without it the calls below would have
    // nothing to run.
    ASSERT_TRUE(source->changed);
    source->changed();
    EXPECT_TRUE(manager->netWorkIsEnabled());
    EXPECT_EQ(manager->witchNetWorkerEnabled(), 2); // the status coding, not checkNetWorkType's
    source->hosts[QStringLiteral("first.test")] = ReachabilityFlags(Reachable);
    source->changed();
    source->hosts[QStringLiteral("first.test")] = ReachabilityFlags(0);
    source->changed();
    // Each change brings two calls, the general one with the new status and then the one for its
    // kind. The second number is read from the manager during the call: if the field were set only
    // afterwards, "wifi 1" would read "wifi 2", the value left by the change before.
    EXPECT_EQ(delegate->calls, (QStringList{"change 2", "wwan 2", "change 1", "wifi 1", "change 0", "off 0"}));
    manager->stopNetWorkWatch();
    EXPECT_FALSE(source->changed);
    EXPECT_NE(NetWorkManager::sharedManager(), manager); // a new one after the watch ended
}

class PlatformCheck : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The variable belongs to the process and would keep later tests offline.
        qunsetenv("ZOVA_OFFLINE");
        Reachability::setFlagsSource(nullptr);
    }
    TestHome home;
};

TEST_F(PlatformCheck, CheckNowNetWorkOnTheDesktopSource)
{
    // The names under .invalid are reserved and do not resolve. A ZOVA_OFFLINE of "0" counts as
    // not offline, the same as leaving it unset.
    const struct
    {
        const char *host;
        const char *offline;
        bool expected;
    } cases[] = {
        {"localhost", nullptr, true},
        {"127.0.0.1", nullptr, true},
        {"probe.invalid", nullptr, false},
        {"localhost", "1", false},
        {"localhost", "0", true},
    };
    for (const auto &c : cases) {
        UserDefaults::standardUserDefaults().setString(QStringLiteral("probe_host_2"), QString::fromLatin1(c.host));
        if (c.offline)
            qputenv("ZOVA_OFFLINE", c.offline);
        else
            qunsetenv("ZOVA_OFFLINE");
        Reachability::setFlagsSource(std::make_shared<PlatformReachabilitySource>());
        EXPECT_EQ(NetWorkManager::sharedManager()->checkNowNetWork(), c.expected)
            << c.host << " offline=" << (c.offline ? c.offline : "unset");
    }
}

TEST_F(PlatformCheck, LoopbackAddressesAreReachableUnlessForcedOffline)
{
    Reachability::setFlagsSource(std::make_shared<PlatformReachabilitySource>());
    auto r = Reachability::reachabilityWithAddress(QHostAddress::LocalHost);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->currentReachabilityStatus(), ReachableViaWiFi);
    // The same object now gives another answer, so the variable is looked up at each query and not
    // when the object or its source is made.
    qputenv("ZOVA_OFFLINE", "1");
    EXPECT_EQ(r->currentReachabilityStatus(), NotReachable);
    // A blank host name and a null address give no object at all, so callers have to test the
    // result before using it.
    EXPECT_FALSE(Reachability::reachabilityWithHostName(QStringLiteral("  ")));
    EXPECT_FALSE(Reachability::reachabilityWithAddress(QHostAddress()));
    EXPECT_TRUE(Reachability::reachabilityForLocalWiFi()->isLocalWiFi());
}

} // namespace
