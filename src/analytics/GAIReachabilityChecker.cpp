/*
 * Turns the raw flag reports for one host into a status and passes on only changes of it. A start
 * creates a reference, hooks up the callback and schedules it; the callback finds its checker
 * through the info pointer. A stop undoes this and resets the status, which is why the first
 * report after a new start counts as a change.
 */
#include "GAIReachabilityChecker.h"

#include "GAILog.h"

namespace {

// Not owned, and read only when a checker is constructed; existing checkers keep the record they
// have.
const GAIReachabilityApi *defaultApi = nullptr;

void flagsChanged(GAIReachabilityRef, quint32 flags, void *info)
{
    static_cast<GAIReachabilityChecker *>(info)->reachabilityFlagsChanged(flags);
}

} // namespace

void GAIReachabilityChecker::setDefaultApi(const GAIReachabilityApi *api)
{
    defaultApi = api;
}

std::unique_ptr<GAIReachabilityChecker> GAIReachabilityChecker::create(GAIReachabilityDelegate *delegate, const QString &host)
{
    if (host.isEmpty()) {
        GAI_ERROR(QStringLiteral("Invalid host specified."));
        return nullptr;
    }
    return std::unique_ptr<GAIReachabilityChecker>(new GAIReachabilityChecker(delegate, host));
}

GAIReachabilityChecker::GAIReachabilityChecker(GAIReachabilityDelegate *delegate, const QString &host)
    : m_api(defaultApi ? defaultApi : &GAIDefaultReachabilityApi()), m_host(host), m_delegate(delegate)
{
}

GAIReachabilityChecker::~GAIReachabilityChecker()
{
    // The scheduled callback holds a plain pointer to this object, so it must be unscheduled
    // before the object goes.
    stop();
}

void GAIReachabilityChecker::setReachabilityApi(const GAIReachabilityApi *api)
{
    // A reference has to be released through the same record that created it.
    if (isActive()) {
        GAI_ERROR(QStringLiteral("Cannot change reachability API while reachability running; call stop first."));
        return;
    }
    m_api = api ? api : &GAIDefaultReachabilityApi();
}

bool GAIReachabilityChecker::start()
{
    if (m_reachability)
        return true;
    GAIReachabilityRef ref = m_api->createWithName(m_host.toUtf8().constData());
    if (!ref)
        return false;
    // If either step fails the reference is given back and the checker stays inactive, so start
    // can be tried again.
    if (!m_api->setCallback(ref, flagsChanged, this) || !m_api->scheduleWithRunLoop(ref)) {
        m_api->release(ref);
        return false;
    }
    m_reachability = ref;
    return true;
}

void GAIReachabilityChecker::stop()
{
    if (!m_reachability)
        return;
    m_status = Undetermined;
    GAIReachabilityRef ref = m_reachability;
    m_reachability = nullptr;
    m_api->unscheduleFromRunLoop(ref);
    m_api->release(ref);
}

int GAIReachabilityChecker::statusForFlags(quint32 flags)
{
    if (!(flags & kGAIReachabilityFlagsReachable))
        return NotReachable;
    // A required connection is acceptable only if it comes up by itself: flags 14 (2+4+8) give
    // Reachable, while 6 (2+4) and 30 (14+16) give NotReachable.
    if ((flags & kGAIReachabilityFlagsConnectionRequired)
        && (!(flags & (kGAIReachabilityFlagsConnectionOnTraffic | kGAIReachabilityFlagsConnectionOnDemand))
            || (flags & kGAIReachabilityFlagsInterventionRequired)))
        return NotReachable;
    return (flags & kGAIReachabilityFlagsIsWWAN) ? ReachableViaCellular : Reachable;
}

void GAIReachabilityChecker::reachabilityFlagsChanged(quint32 flags)
{
    GAI_DEBUG(QStringLiteral("Reachability flags update: 0x%1").arg(flags, 6, 16, QLatin1Char('0')).toUpper());
    const int status = statusForFlags(flags);
    if (status == m_status)
        return;
    // Stored before the call, so that a delegate asking for reachabilityStatus sees the new value.
    m_status = status;
    // The delegate may destroy this checker: nothing of it is touched after the call.
    if (GAIReachabilityDelegate *delegate = m_delegate)
        delegate->reachabilityStatusChanged(this, status);
}
