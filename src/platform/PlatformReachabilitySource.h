#pragma once

#include "HostLookup.h"
#include "ReachabilityFlagsSource.h"

#include <QMetaObject>

// The desktop's reachability: a bounded host lookup plus QNetworkInformation. With
// ZOVA_OFFLINE=1 nothing is reachable. A target that resolves to loopback is reachable
// as it is; without a QNetworkInformation backend (or while it says Unknown), the network
// counts as up when a non-loopback interface is up with an address. Sharing and analytics
// both read the network through these rules, so they never disagree.
class PlatformReachabilitySource : public ReachabilityFlagsSource
{
public:
    explicit PlatformReachabilitySource(HostLookup lookup = HostLookup());
    ~PlatformReachabilitySource() override;

    std::optional<ReachabilityFlags> flagsForHost(const QString &host) override;
    std::optional<ReachabilityFlags> flagsForAddress(const QHostAddress &address) override;
    bool startWatching(std::function<void()> changed) override;
    void stopWatching() override;

    static bool forcedOffline();
    // The rules on their own, for callers that look the host up themselves (without
    // blocking): flags for a lookup's result (nullopt: the name did not resolve) and for
    // a numeric address (nullopt for a null one).
    static ReachabilityFlags flagsForAddresses(const HostLookup::Addresses &addresses);
    static std::optional<ReachabilityFlags> addressFlags(const QHostAddress &address);
    // The network's state alone, without a target.
    static ReachabilityFlags networkFlags();

private:
    static bool interfaceUp(bool linkLocalOnly);

    HostLookup m_lookup;
    QMetaObject::Connection m_watch;
};
