/*
 * Turns a host or address into reachability flags without contacting it: loopback counts as
 * reachable, and other addresses get the state of the device's network as a whole. That state
 * comes from Qt's network information, or from the interfaces when Qt cannot tell. A host name is
 * looked up first, and a failed lookup gives no flags. Setting ZOVA_OFFLINE to 1 overrides the
 * network and loopback alike. Changes are reported through a single connection to Qt's signal,
 * which the destructor drops.
 */
#include "PlatformReachabilitySource.h"

#include "Logging.h"

#include <QNetworkInformation>
#include <QNetworkInterface>

#include <algorithm>

namespace {

QNetworkInformation *information()
{
    // The load is tried once per process, so a failure is logged once and not repeated on every
    // query.
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
            qCInfo(lcShare) << "no network information backend: reachability reads the interfaces";
    }
    return QNetworkInformation::instance();
}

bool isLinkLocal(const QHostAddress &address)
{
    return address.isInSubnet(QHostAddress(QStringLiteral("169.254.0.0")), 16) || address.isLinkLocal();
}

} // namespace

PlatformReachabilitySource::PlatformReachabilitySource(HostLookup lookup) : m_lookup(std::move(lookup)) {}

PlatformReachabilitySource::~PlatformReachabilitySource()
{
    stopWatching();
}

bool PlatformReachabilitySource::forcedOffline()
{
    return qEnvironmentVariable("ZOVA_OFFLINE") == QLatin1String("1");
}

bool PlatformReachabilitySource::interfaceUp(bool linkLocalOnly)
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    return std::any_of(interfaces.begin(), interfaces.end(), [&](const QNetworkInterface &iface) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)
            || (flags & QNetworkInterface::IsLoopBack))
            return false;
        const auto entries = iface.addressEntries();
        return std::any_of(entries.begin(), entries.end(), [&](const QNetworkAddressEntry &e) {
            return !e.ip().isNull() && !e.ip().isLoopback() && (!linkLocalOnly || isLinkLocal(e.ip()));
        });
    });
}

ReachabilityFlags PlatformReachabilitySource::networkFlags()
{
    ReachabilityFlags flags = 0;
    QNetworkInformation *info = information();
    const auto reach = info ? info->reachability() : QNetworkInformation::Reachability::Unknown;
    switch (reach) {
    case QNetworkInformation::Reachability::Online:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Local:
        flags |= ReachabilityFlag::Reachable;
        break;
    case QNetworkInformation::Reachability::Disconnected:
        break;
    // Also the case when there is no backend. Passing false accepts an interface with any
    // non-loopback address, link-local ones included.
    case QNetworkInformation::Reachability::Unknown:
        if (interfaceUp(false))
            flags |= ReachabilityFlag::Reachable;
        break;
    }
    // Set independently of the switch above, so IsWWAN can appear without Reachable: test the bit,
    // not for a nonzero value.
    if (info && info->supports(QNetworkInformation::Feature::TransportMedium)
        && info->transportMedium() == QNetworkInformation::TransportMedium::Cellular)
        flags |= ReachabilityFlag::IsWWAN;
    return flags;
}

std::optional<ReachabilityFlags> PlatformReachabilitySource::flagsForHost(const QString &host)
{
    // Asked before the lookup, so forced offline does not wait for a name to resolve.
    if (forcedOffline())
        return ReachabilityFlags(0);
    return flagsForAddresses(m_lookup.lookup(host));
}

ReachabilityFlags PlatformReachabilitySource::flagsForAddresses(const HostLookup::Addresses &addresses)
{
    if (forcedOffline() || !addresses)
        return ReachabilityFlags(0);
    if (std::all_of(addresses->begin(), addresses->end(), [](const QHostAddress &a) { return a.isLoopback(); }))
        return ReachabilityFlags(ReachabilityFlag::Reachable);
    return networkFlags();
}

std::optional<ReachabilityFlags> PlatformReachabilitySource::flagsForAddress(const QHostAddress &address)
{
    return addressFlags(address);
}

std::optional<ReachabilityFlags> PlatformReachabilitySource::addressFlags(const QHostAddress &address)
{
    // No value means there is no address to judge, unlike 0, which means not reachable; this holds
    // even when forced offline.
    if (address.isNull())
        return std::nullopt;
    if (forcedOffline())
        return ReachabilityFlags(0);
    if (address.isLoopback())
        return ReachabilityFlags(ReachabilityFlag::Reachable);
    ReachabilityFlags flags = networkFlags();
    if (isLinkLocal(address) && interfaceUp(true))
        flags |= ReachabilityFlag::Reachable | ReachabilityFlag::IsDirect;
    return flags;
}

bool PlatformReachabilitySource::startWatching(std::function<void()> changed)
{
    // A second start replaces the first; otherwise the old callback would keep firing with its
    // handle lost.
    stopWatching();
    QNetworkInformation *info = information();
    if (!info)
        return false;
    // The context is info, not this object, so the connection outlives the source unless
    // stopWatching() cuts it.
    m_watch = QObject::connect(info, &QNetworkInformation::reachabilityChanged, info,
                               [changed = std::move(changed)] { changed(); });
    return true;
}

void PlatformReachabilitySource::stopWatching()
{
    if (m_watch)
        QObject::disconnect(m_watch);
    m_watch = {};
}
