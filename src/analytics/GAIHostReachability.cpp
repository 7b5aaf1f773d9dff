/*
 * Watches whether one host can be reached and reports flags to a callback, behind a table of plain
 * functions. schedule starts the change notices and queues a first evaluation; each evaluation
 * ends in report, directly or after a name lookup. m_scheduled gates both ends, so work still
 * queued when unschedule runs reports nothing. The callback should be set before schedule, as a
 * report without one is dropped.
 */
#include "GAIHostReachability.h"

#include "PlatformReachabilitySource.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTimer>

namespace {

// The platform's flags in the classic bits this library speaks.
quint32 toGAIFlags(ReachabilityFlags flags)
{
    // Without Reachable the cellular bit is dropped too, so unreachable is always exactly 0.
    if (!(flags & ReachabilityFlag::Reachable))
        return 0;
    quint32 gai = kGAIReachabilityFlagsReachable;
    if (flags & ReachabilityFlag::IsWWAN)
        gai |= kGAIReachabilityFlagsIsWWAN;
    return gai;
}

} // namespace

GAIHostReachability::GAIHostReachability(const QString &host) : m_host(host) {}

GAIHostReachability::~GAIHostReachability() = default;

void GAIHostReachability::setCallback(GAIReachabilityCallback callback, void *info)
{
    m_callback = callback;
    m_info = info;
}

quint32 GAIHostReachability::networkFlags()
{
    if (PlatformReachabilitySource::forcedOffline())
        return 0;
    return toGAIFlags(PlatformReachabilitySource::networkFlags());
}

bool GAIHostReachability::schedule()
{
    if (m_scheduled)
        return true;
    m_scheduled = true;
    m_source.startWatching([this] { evaluate(); });
    // The first report comes from the event loop, so the callback does not run inside schedule.
    // With this object as context, the timer does nothing once the object is destroyed.
    QTimer::singleShot(0, this, &GAIHostReachability::evaluate);
    return true;
}

void GAIHostReachability::unschedule()
{
    m_scheduled = false;
    m_source.stopWatching();
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
    m_lookupId = -1;
}

// Forced offline wins over everything, then flags known from the address itself, and only then a
// lookup. The first test is needed because the queued first call can arrive after unschedule.
void GAIHostReachability::evaluate()
{
    if (!m_scheduled)
        return;
    if (PlatformReachabilitySource::forcedOffline()) {
        report(0);
        return;
    }
    if (const auto flags = PlatformReachabilitySource::addressFlags(QHostAddress(m_host))) {
        report(toGAIFlags(*flags));
        return;
    }
    // The lookup runs without holding the main thread; its answer goes through the same
    // rules as the bounded one sharing uses.
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
    // The id is kept so that unschedule or a newer evaluation can abort this lookup, which leaves
    // at most one answer pending. A failed or empty lookup leaves the addresses at their default.
    m_lookupId = QHostInfo::lookupHost(m_host, this, [this](const QHostInfo &result) {
        // Cleared before report, since the receiver may unschedule from inside the callback and
        // would otherwise abort a finished lookup.
        m_lookupId = -1;
        HostLookup::Addresses addresses;
        if (result.error() == QHostInfo::NoError && !result.addresses().isEmpty())
            addresses = result.addresses();
        report(toGAIFlags(PlatformReachabilitySource::flagsForAddresses(addresses)));
    });
}

void GAIHostReachability::report(quint32 flags)
{
    // The receiver may unschedule and release this reference; nothing of it is used after.
    if (m_scheduled && m_callback)
        m_callback(this, flags, m_info);
}

namespace {

// The caller owns the reference and gives it back through release. The other functions cast
// without a check, so they must be given only references made here.
GAIReachabilityRef create(const char *host)
{
    return new GAIHostReachability(QString::fromUtf8(host));
}

bool setCallback(GAIReachabilityRef ref, GAIReachabilityCallback callback, void *info)
{
    static_cast<GAIHostReachability *>(ref)->setCallback(callback, info);
    return true;
}

bool schedule(GAIReachabilityRef ref)
{
    return static_cast<GAIHostReachability *>(ref)->schedule();
}

bool unschedule(GAIReachabilityRef ref)
{
    static_cast<GAIHostReachability *>(ref)->unschedule();
    return true;
}

void release(GAIReachabilityRef ref)
{
    auto *reachability = static_cast<GAIHostReachability *>(ref);
    // Deletion waits for the event loop, so the watch is stopped first to prevent reports in
    // between.
    reachability->unschedule();
    reachability->deleteLater(); // may be inside its own report
}

} // namespace

const GAIReachabilityApi &GAIDefaultReachabilityApi()
{
    static const GAIReachabilityApi api{create, setCallback, schedule, unschedule, release};
    return api;
}
