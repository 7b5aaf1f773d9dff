/*
 * Turns the raw flags of a host or address into a ReachabilityStatus and announces changes through
 * NotificationCenter. The factories reject empty targets and give each object the flags source
 * installed at that moment. Status queries then read fresh flags from that source and pass them to
 * one of two static rules, picked by localWiFiRef.
 */
#include "Reachability.h"

#include "NotificationCenter.h"
#include "PlatformReachabilitySource.h"

const QString kNetworkReachabilityChangedNotification = QStringLiteral("kNetworkReachabilityChangedNotification");

namespace {
std::shared_ptr<ReachabilityFlagsSource> &installedSource()
{
    static std::shared_ptr<ReachabilityFlagsSource> source;
    return source;
}
} // namespace

std::shared_ptr<ReachabilityFlagsSource> Reachability::flagsSource()
{
    // The platform source is made on first need, so a source set earlier keeps it from being
    // built; setting null brings it back on the next call.
    if (!installedSource())
        installedSource() = std::make_shared<PlatformReachabilitySource>();
    return installedSource();
}

void Reachability::setFlagsSource(std::shared_ptr<ReachabilityFlagsSource> source)
{
    // Objects made earlier keep the source they hold; only later ones see the new one.
    installedSource() = std::move(source);
}

std::unique_ptr<Reachability> Reachability::reachabilityWithHostName(const QString &hostName)
{
    if (hostName.trimmed().isEmpty())
        return nullptr;
    std::unique_ptr<Reachability> r(new Reachability);
    r->m_host = hostName.trimmed();
    r->m_source = flagsSource();
    return r;
}

std::unique_ptr<Reachability> Reachability::reachabilityWithAddress(const QHostAddress &address)
{
    if (address.isNull())
        return nullptr;
    std::unique_ptr<Reachability> r(new Reachability);
    r->m_address = address;
    r->m_source = flagsSource();
    return r;
}

std::unique_ptr<Reachability> Reachability::reachabilityForInternetConnection()
{
    return reachabilityWithAddress(QHostAddress(QHostAddress::AnyIPv4));
}

std::unique_ptr<Reachability> Reachability::reachabilityForLocalWiFi()
{
    auto r = reachabilityWithAddress(QHostAddress(QStringLiteral("169.254.0.0")));
    if (r)
        r->localWiFiRef = true;
    return r;
}

Reachability::~Reachability()
{
    // The watch callback captures a raw this, so it has to end before the object does.
    stopNotifier();
}

std::optional<ReachabilityFlags> Reachability::flags() const
{
    // The factories set either a non-empty host or an address, so an empty host means the address
    // is the target.
    return m_host.isEmpty() ? m_source->flagsForAddress(m_address) : m_source->flagsForHost(m_host);
}

bool Reachability::startNotifier()
{
    m_notifying = m_source->startWatching(
        [this] { NotificationCenter::defaultCenter().post(kNetworkReachabilityChangedNotification, this); });
    return m_notifying;
}

void Reachability::stopNotifier()
{
    // stopWatching runs only if this object's own start succeeded, so a repeated stop, or the
    // destructor after one, does nothing more.
    if (m_notifying)
        m_source->stopWatching();
    m_notifying = false;
}

ReachabilityStatus Reachability::currentReachabilityStatus() const
{
    const auto f = flags();
    // No answer from the source counts as not reachable.
    if (!f)
        return NotReachable;
    return localWiFiRef ? localWiFiStatusForFlags(*f) : networkStatusForFlags(*f);
}

bool Reachability::connectionRequired() const
{
    const auto f = flags();
    return f && (*f & ReachabilityFlag::ConnectionRequired);
}

ReachabilityStatus Reachability::localWiFiStatusForFlags(ReachabilityFlags flags)
{
    return (flags & ReachabilityFlag::Reachable) && (flags & ReachabilityFlag::IsDirect) ? ReachableViaWiFi
                                                                                          : NotReachable;
}

ReachabilityStatus Reachability::networkStatusForFlags(ReachabilityFlags flags)
{
    if (!(flags & ReachabilityFlag::Reachable))
        return NotReachable;
    ReachabilityStatus status = NotReachable;
    if (!(flags & ReachabilityFlag::ConnectionRequired))
        status = ReachableViaWiFi;
    // A connection that comes up by itself on demand counts as present: Reachable +
    // ConnectionRequired + ConnectionOnDemand gives ReachableViaWiFi, but adding
    // InterventionRequired leaves NotReachable.
    if ((flags & (ReachabilityFlag::ConnectionOnDemand | ReachabilityFlag::ConnectionOnTraffic))
        && !(flags & ReachabilityFlag::InterventionRequired))
        status = ReachableViaWiFi;
    // Tested last so that it overrides the Wi-Fi result: Reachable + IsWWAN is first set to Wi-Fi,
    // then ends as ReachableViaWWAN.
    if (flags & ReachabilityFlag::IsWWAN)
        status = ReachableViaWWAN;
    return status;
}
